#include "app/lirvel_event_pump.h"

#include <QApplication>

#include <utility>

bool TEventPump::Due() const
{
    return !FPassed || Now() - FLastPass >= Interval;
}

bool TEventPump::Pump(bool force)
{
    if (!force && !Due())
        return false;
    const std::chrono::milliseconds now = Now();
    // Timed from the start of the pass, so that a long paint does not stretch the rate.
    FPassed = true;
    FLastPass = now;
    QApplication::processEvents();
    return true;
}

void TEventPump::SetClock(TClock clock)
{
    FClock = std::move(clock);
    FPassed = false;
}

std::chrono::milliseconds TEventPump::Now() const
{
    if (FClock)
        return FClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

TEventPump& EventPump()
{
    static TEventPump pump;
    return pump;
}
