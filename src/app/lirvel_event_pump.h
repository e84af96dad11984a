#pragma once

#include <chrono>
#include <functional>

// Lets the toolkit process pending events during the load, which runs before the event loop: at
// most once per frame of the screen, so that the windows repaint at screen rate while a hundred
// thousand scanned entries or merged books do not cost a hundred thousand passes (those passes
// alone would cost more than the whole rest of a warm start). The scan and the splash window's
// progress share one pump, so that their passes together keep to that rate.
class TEventPump
{
  public:
    using TClock = std::function<std::chrono::milliseconds()>;
    // A frame at 60 frames a second.
    static constexpr std::chrono::milliseconds Interval{16};

    // Processes the pending events when Interval has passed since the last pass (or there was
    // none yet), or when forced; true when it did.
    bool Pump(bool force = false);
    // Whether the next unforced Pump would process the events: what is to be shown can be set
    // only then.
    bool Due() const;
    // The clock that times the passes; an empty one restores the steady clock. The next call
    // passes as if none had been made before.
    void SetClock(TClock clock);

  private:
    std::chrono::milliseconds Now() const;

    TClock FClock;
    bool FPassed = false;
    std::chrono::milliseconds FLastPass{0};
};

// The application's one pump.
TEventPump& EventPump();
