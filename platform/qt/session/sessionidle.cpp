// SPDX-License-Identifier: MIT
#include "platform/qt/sessionidle.h"

namespace win {

SessionIdle::~SessionIdle() = default;

DWORD lastInputTickFor(DWORD now, std::uint64_t idleMs)
{
    const DWORD idle = idleMs > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(idleMs);
    return now - idle; // wraps like the counter itself
}

bool SessionIdle::lastInputTick(DWORD now, DWORD* tick)
{
    std::uint64_t ms = 0;
    if (msSinceInput(&ms)) {
        m_lastTick = lastInputTickFor(now, ms);
        m_answered = true;
    } else if (!m_answered && m_hasFirst) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_firstAt);
        m_lastTick = lastInputTickFor(now, m_firstMs + std::uint64_t(since.count()));
        m_answered = true;
    }
    m_hasFirst = false;
    if (!m_answered)
        return false;
    *tick = m_lastTick;
    return true;
}

void SessionIdle::keepFirstAnswer(std::uint64_t ms)
{
    m_hasFirst = true;
    m_firstMs = ms;
    m_firstAt = std::chrono::steady_clock::now();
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
