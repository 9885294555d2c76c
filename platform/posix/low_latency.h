#pragma once

namespace vantel::platform::posix {

// Low-latency mode of a serial driver for as long as this object lives. Many USB serial
// adapters hold a received byte for up to 16 ms before passing it on, which the host pays twice
// per acknowledged packet. Where the driver offers the mode (Linux's TIOCSSERIAL) it is switched
// on at construction and the driver's old flags are given back at destruction, since the setting
// outlives the program; where it refuses (a pseudo-terminal does) nothing changes and nothing is
// reported. The descriptor must stay open for the object's life.
class LowLatencyMode {
  public:
    explicit LowLatencyMode(int fd);
    ~LowLatencyMode();
    LowLatencyMode(const LowLatencyMode&) = delete;
    LowLatencyMode& operator=(const LowLatencyMode&) = delete;

  private:
    int fd_;
    int oldFlags_ = 0;
    bool changed_ = false;
};

}  // namespace vantel::platform::posix
