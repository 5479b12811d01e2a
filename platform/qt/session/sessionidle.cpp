// SPDX-License-Identifier: MIT
#include "sessionidle.h"

namespace win {

// Turns a source's idle time into a last-input tick, reusing the previous tick when the source is
// silent, and tries mutter before the Wayland notifier.
SessionIdle::~SessionIdle() = default;

DWORD lastInputTickFor(DWORD now, std::uint64_t idleMs)
{
    const DWORD idle = idleMs > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(idleMs);
    // With now = 1000 and idleMs = 5000 this gives 4294963296, 5000 ticks before now.
    return now - idle; // wraps like the counter itself
}

bool SessionIdle::lastInputTick(DWORD now, DWORD* tick)
{
    std::uint64_t ms = 0;
    if (msSinceInput(&ms)) {
        m_lastTick = lastInputTickFor(now, ms);
        m_answered = true;
    }
    if (!m_answered)
        return false;
    *tick = m_lastTick;
    return true;
}

#ifndef WENLO_WITH_WAYLAND_IDLE
std::unique_ptr<SessionIdle> extIdleNotifier()
{
    return nullptr;
}
#endif

std::unique_ptr<SessionIdle> sessionIdle()
{
    if (auto idle = mutterIdleMonitor())
        return idle;
    return extIdleNotifier();
}

} // namespace win
