#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vantel {

// A version text that one thread writes while another reads: every read and write is whole.
class GuardedText {
  public:
    GuardedText() = default;
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    GuardedText& operator=(std::string_view text) {
        std::lock_guard lock(mutex_);
        text_ = std::string(text);  // not assign(): GCC 12 at -O2 warns falsely (-Wrestrict) on it
        return *this;
    }
    std::string Get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool operator==(std::string_view other) const {
        std::lock_guard lock(mutex_);
        return text_ == other;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace vantel
