#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace vantel::cli {

// An output stream that hands every whole line to a shared target with a prefix in front, one
// line at a time under the target's mutex, so the lines of several threads never mix. A line
// without its end is written when the stream goes.
class PrefixedLines : public std::ostream {
  public:
    // target and targetMutex must outlive the stream.
    PrefixedLines(std::ostream& target, std::mutex& targetMutex, std::string prefix);
    ~PrefixedLines() override;
    PrefixedLines(const PrefixedLines&) = delete;
    PrefixedLines& operator=(const PrefixedLines&) = delete;

  private:
    class Buffer : public std::streambuf {
      public:
        Buffer(std::ostream& target, std::mutex& targetMutex, std::string prefix);
        void WriteLine();

      protected:
        int_type overflow(int_type c) override;

      private:
        std::ostream& target_;
        std::mutex& targetMutex_;
        std::string prefix_;
        std::string line_;
    };

    Buffer buffer_;
};

}  // namespace vantel::cli
