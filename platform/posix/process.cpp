#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace vantel::platform {
namespace {

// A temporary file, unlinked at once, that keeps one output stream of the child.
class CaptureFile {
  public:
    CaptureFile() {
        std::string pattern = JoinPath(TempFolder(), "vantel-capture-XXXXXX");
        fd_ = ::mkstemp(pattern.data());
        if (fd_ >= 0) {
            ::unlink(pattern.c_str());
        }
    }
    ~CaptureFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    int Fd() const { return fd_; }

    std::string Contents() const {
        std::string text;
        if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
            return text;
        }
        std::array<char, 4096> chunk{};
        for (;;) {
            const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return text;
            }
            text.append(chunk.data(), static_cast<size_t>(got));
        }
    }

  private:
    int fd_ = -1;
};

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    ProcessResult result;
    CaptureFile out;
    CaptureFile err;
    if (argv.empty() || out.Fd() < 0 || err.Fd() < 0) {
        return result;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Fd(), STDERR_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return result;
        }
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = out.Contents();
    result.err = err.Contents();
    return result;
}

}  // namespace vantel::platform
