/*
 * Runs a child program with its standard output on a pipe and hands that output over a line at a
 * time. Start spawns the child and wraps its pid with the pipe's read end; ReadLine and Wait both
 * append to pending_, the bytes read but not yet returned. Wait reaps the child and clears pid_,
 * after which no signal is sent, and lines buffered by then can still be taken with ReadLine.
 */
#include "platform/background_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "platform/posix/file_descriptor.h"
#include "platform/posix/spawn_arguments.h"

namespace vantel::platform {

std::unique_ptr<BackgroundProcess> BackgroundProcess::Start(const std::vector<std::string>& argv,
                                                            const std::string& errorFile) {
    std::array<int, 2> pipeEnds{-1, -1};
    // O_CLOEXEC keeps both ends out of the child, where only the copy made on standard output
    // survives.
    if (argv.empty() || ::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        return nullptr;
    }
    std::vector<char*> args = SpawnArguments(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end must be closed as well: while it is open, reading the pipe never
    // reports the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return nullptr;
    }
    return std::unique_ptr<BackgroundProcess>(new BackgroundProcess(child, pipeEnds[0]));
}

BackgroundProcess::BackgroundProcess(int pid, int output) : pid_(pid), output_(output) {}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaping the killed child keeps it from staying behind as a zombie.
        posix::RetryOnInterrupt([&] { return ::waitpid(pid_, nullptr, 0); });
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

bool BackgroundProcess::ReadLine(std::string& line, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before the deadline is checked, so even a timeout of 0 returns a
        // line already read.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        // Rounded up, so 0.3 ms left still polls for 1 ms instead of giving up early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        if (ended_ || left <= 0) {
            return false;
        }
        pollfd entry{output_, POLLIN, 0};
        if (posix::RetryOnInterrupt([&] { return ::poll(&entry, 1, static_cast<int>(left)); }) <=
            0) {
            return false;
        }
        std::array<char, 4096> chunk{};
        const ssize_t got =
            posix::RetryOnInterrupt([&] { return ::read(output_, chunk.data(), chunk.size()); });
        if (got <= 0) {
            // The next round returns false; a last piece without a newline stays in pending_.
            ended_ = true;
            continue;
        }
        pending_.append(chunk.data(), static_cast<size_t>(got));
    }
}

void BackgroundProcess::Interrupt() const {
    if (pid_ > 0) {
        ::kill(pid_, SIGINT);
    }
}

int BackgroundProcess::Stop() {
    Interrupt();
    return Wait();
}

int BackgroundProcess::Wait() {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    const pid_t waited = posix::RetryOnInterrupt([&] { return ::waitpid(pid_, &status, 0); });
    // A reaped pid may be given to another process, so no later kill may use it.
    pid_ = -1;
    // The program has ended, so its output ends too: read what is left.
    std::array<uint8_t, 4096> chunk{};
    for (;;) {
        const size_t got = posix::ReadFully(output_, chunk);
        pending_.append(reinterpret_cast<const char*>(chunk.data()), got);
        // A short count means the end or an error; a full chunk may have more behind it.
        if (got < chunk.size()) {
            break;
        }
    }
    ended_ = true;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vantel::platform
