#pragma once

#include "app/port_gate.h"
#include "platform/clock.h"

namespace vantel {

// What the auto-connect monitor needs of the object that starts it, beyond the state every part
// shares. The hub implements it; every call is safe from the monitor's thread.
class MonitorHost {
  public:
    // True once the host is being destroyed: the monitor ends at its next check, with no last
    // "Read Version" click.
    virtual bool Stopping() const = 0;
    // Held by the monitor for each cycle's use of the port.
    virtual PortGate& Gate() = 0;
    // The tick counter and sleep of the pauses between cycles.
    virtual platform::Clock& PauseClock() = 0;
    // From the "Start Download" click until the worker it started has ended.
    virtual bool DownloadUnderway() const = 0;
    // Called by an ending monitor as its last act: false (and the monitor goes on) when the box
    // was ticked again meanwhile and the host is not being destroyed.
    virtual bool MayEnd() = 0;

  protected:
    MonitorHost() = default;
    ~MonitorHost() = default;
    MonitorHost(const MonitorHost&) = default;
    MonitorHost& operator=(const MonitorHost&) = default;
};

}  // namespace vantel
