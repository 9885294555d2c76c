// Which process holds a port, read from the process table: a process that merely has it open is
// found, and one that locked it is named before an older one that only has it open.
#include "platform/port_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/serial_device.h"
#include "testkit/temp_dir.h"

namespace vantel::platform {
namespace {

std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A pseudo-terminal whose port side nobody has open; this process keeps only the other side.
class FreePort {
  public:
    FreePort() : controller_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (controller_ >= 0 && ::grantpt(controller_) == 0 && ::unlockpt(controller_) == 0) {
            path_ = ::ptsname(controller_);
        }
    }
    ~FreePort() {
        if (controller_ >= 0) {
            ::close(controller_);
        }
    }
    FreePort(const FreePort&) = delete;
    FreePort& operator=(const FreePort&) = delete;
    const std::string& Path() const { return path_; }

  private:
    int controller_;
    std::string path_;
};

// A child process that opens the port (locked as Vantel opens it, or plainly) and waits to be
// ended; destroying this ends it.
class ChildHolder {
  public:
    ChildHolder(const std::string& port, bool locked) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const auto handle = locked ? SystemSerial().Open(port) : nullptr;
            const bool held =
                locked ? handle != nullptr : ::open(port.c_str(), O_RDWR | O_NOCTTY) >= 0;
            const char byte = held ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        char byte = 0;
        opened_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ChildHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildHolder(const ChildHolder&) = delete;
    ChildHolder& operator=(const ChildHolder&) = delete;
    bool Opened() const { return opened_; }
    int Pid() const { return static_cast<int>(pid_); }

  private:
    pid_t pid_ = -1;
    bool opened_ = false;
};

TEST(PortHolder, NamesTheProcessThatHasThePortOpen) {
    const FreePort port;
    ASSERT_FALSE(port.Path().empty()) << "no pseudo-terminal";
    EXPECT_EQ(PortHolderOf(port.Path()), std::nullopt);

    const ChildHolder child(port.Path(), false);
    ASSERT_TRUE(child.Opened());
    const std::optional<PortHolder> holder = PortHolderOf(port.Path());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->processId, child.Pid());
    EXPECT_EQ(holder->programName, OwnProgramName());  // a fork keeps the name
}

TEST(PortHolder, PrefersTheProcessThatLockedThePort) {
    const FreePort port;
    ASSERT_FALSE(port.Path().empty()) << "no pseudo-terminal";
    // This process, older than the child, has the port open first without a lock.
    const int plain = ::open(port.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    {
        const ChildHolder child(port.Path(), true);
        ASSERT_TRUE(child.Opened());
        const std::optional<PortHolder> holder = PortHolderOf(port.Path());
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->processId, child.Pid());
    }
    ::close(plain);
}

TEST(PortHolder, NothingForWhatIsNoDevice) {
    testing::TempDir dir;
    EXPECT_EQ(PortHolderOf(dir.Write("file", {1})), std::nullopt);
    EXPECT_EQ(PortHolderOf((dir.Path() / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace vantel::platform
