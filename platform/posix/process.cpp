/*
 * Runs a program to its end and returns its exit code, CPU time and output. Both output streams go
 * to unlinked temporary files rather than pipes, so the child cannot block on a full pipe while
 * the parent sits in wait4. The files are read back only after the child has ended.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/posix/file_descriptor.h"
#include "platform/posix/spawn_arguments.h"

namespace vantel::platform {
namespace {

double SecondsOf(const timeval& time) {
    constexpr double kMicrosecondsPerSecond = 1e6;
    return static_cast<double>(time.tv_sec) +
           static_cast<double>(time.tv_usec) / kMicrosecondsPerSecond;
}

// A temporary file, unlinked at once, that keeps one output stream of the child.
class CaptureFile {
  public:
    CaptureFile() {
        std::string pattern = JoinPath(TempFolder(), "vantel-capture-XXXXXX");
        fd_.Reset(::mkstemp(pattern.data()));
        if (fd_.Valid()) {
            ::unlink(pattern.c_str());
        }
    }

    int Fd() const { return fd_.Get(); }

    std::string Contents() const {
        std::string text;
        // The child writes through a duplicate of this descriptor, and duplicates share one file
        // offset, so it stands at the end of the output until rewound.
        if (!fd_.Valid() || ::lseek(fd_.Get(), 0, SEEK_SET) < 0) {
            return text;
        }
        std::array<uint8_t, 4096> chunk{};
        for (;;) {
            const size_t got = posix::ReadFully(fd_.Get(), chunk);
            text.append(reinterpret_cast<const char*>(chunk.data()), got);
            // Output of exactly 4096 bytes fills the first chunk and takes a second round, which
            // adds nothing and ends the loop.
            if (got < chunk.size()) {
                return text;
            }
        }
    }

  private:
    posix::UniqueFd fd_;
};

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    ProcessResult result;
    CaptureFile out;
    CaptureFile err;
    if (argv.empty() || out.Fd() < 0 || err.Fd() < 0) {
        return result;
    }
    std::vector<char*> args = SpawnArguments(argv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Fd(), STDERR_FILENO);
    pid_t child = 0;
    // posix_spawn takes args[0] as a path and does not search PATH. It returns the error number
    // instead of setting errno.
    const int spawned = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    struct rusage usage {};
    if (posix::RetryOnInterrupt([&] { return ::wait4(child, &status, 0, &usage); }) < 0) {
        return result;
    }
    result.cpuSeconds = SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime);
    // A child ended by a signal has no exit code: exitCode keeps its default, while CPU time and
    // output are still filled in.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = out.Contents();
    result.err = err.Contents();
    return result;
}

}  // namespace vantel::platform
