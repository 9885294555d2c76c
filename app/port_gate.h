#pragma once

#include <atomic>
#include <mutex>

namespace vantel {

// Keeps the auto-connect monitor, the download and the UI thread's version query off the serial
// port at the same time. The monitor and the download hold the gate while they use the port. The
// UI thread never waits here: it tries the gate, or runs its query while a holder has lent it the
// port because that holder is itself waiting for the UI thread's "Read Version" click.
class PortGate {
  public:
    // Blocks until no one else holds the port.
    void Acquire() { mutex_.lock(); }
    // Takes the port when it is free; false at once when someone holds it.
    bool TryAcquire() { return mutex_.try_lock(); }
    // Called by the thread that acquired the gate.
    void Release() { mutex_.unlock(); }

    // The holder sets this around a wait for a UI-thread click that uses the port in its stead.
    void Lend(bool lent) { lent_ = lent; }
    bool IsLent() const { return lent_; }

  private:
    std::mutex mutex_;
    std::atomic<bool> lent_{false};
};

// Holds the gate from a successful try to the end of its scope, on every way out.
class PortHold {
  public:
    explicit PortHold(PortGate& gate) : gate_(gate), held_(gate.TryAcquire()) {}
    ~PortHold() {
        if (held_) {
            gate_.Release();
        }
    }
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

    bool Held() const { return held_; }

  private:
    PortGate& gate_;
    bool held_;
};

}  // namespace vantel
