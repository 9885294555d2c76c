#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vantel::platform {

// A program left running beside the caller, such as a simulated device for a test of the
// programs that talk to it, with its standard output read line by line. Not thread-safe.
class BackgroundProcess {
  public:
    // Starts argv[0] (a path) with the arguments, empty standard input and standard error
    // passed through, or written to errorFile when one is named; null when it cannot be started.
    static std::unique_ptr<BackgroundProcess> Start(const std::vector<std::string>& argv,
                                                    const std::string& errorFile = {});
    // Kills the program if it still runs.
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line of its standard output, without the line end; false when none came within
    // timeoutMs or the output has ended.
    bool ReadLine(std::string& line, int timeoutMs);
    // True once its standard output has ended, usually because it exited; ReadLine may still
    // hand out lines that came before the end.
    bool OutputEnded() const { return ended_; }
    // Interrupts the program, as Ctrl-C at its terminal would, and returns at once.
    void Interrupt() const;
    // Waits for the program to end and reads the rest of its output (ReadLine hands it out). Its
    // exit code; -1 when it did not exit by itself (or was waited for before).
    int Wait();
    // Interrupt, then Wait.
    int Stop();

  private:
    BackgroundProcess(int pid, int output);

    int pid_ = -1;
    int output_ = -1;
    std::string pending_;
    bool ended_ = false;
};

}  // namespace vantel::platform
