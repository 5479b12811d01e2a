// SPDX-License-Identifier: MIT
#include "platform/qt/sessionidle.h"

#include "platform/qt/platformlog.h"

namespace platform {

// Turns a source's idle time into the tick of the last input, and chooses that source: candidates
// are tried in list order and the first one made and available wins. Once a source has answered,
// its last tick is repeated whenever a later query fails. An answer stored by keepFirstAnswer can
// serve only the next lastInputTick call.
SessionIdle::~SessionIdle() = default;

DWORD lastInputTickFor(DWORD now, std::uint64_t idleMs)
{
    // Capped, since a plain cast would turn 4294967297 ms of idling into 1 ms.
    const DWORD idle = idleMs > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(idleMs);
    // For example, now 100 and idle 300 give 4294967096.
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
        // The stored idle time has aged since it was taken: 500 ms kept 2000 ms ago counts as
        // 2500.
        m_lastTick = lastInputTickFor(now, m_firstMs + std::uint64_t(since.count()));
        m_answered = true;
    }
    // Dropped even when unused, so a stale answer can't surface later.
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

std::vector<IdleCandidate> sessionIdleCandidates()
{
    return {{"org.gnome.Mutter.IdleMonitor", &mutterIdleMonitor},
            {"ext_idle_notifier_v1", &extIdleNotifier}};
}

std::unique_ptr<SessionIdle> chooseIdleSource(const std::vector<IdleCandidate>& candidates)
{
    for (const IdleCandidate& candidate : candidates) {
        std::unique_ptr<SessionIdle> source = candidate.make();
        if (source && source->isAvailable()) {
            qCDebug(lcPlatform, "idle source: %s", candidate.name);
            return source;
        }
        qCDebug(lcPlatform, "idle source %s: not available", candidate.name);
    }
    qCDebug(lcPlatform, "idle source: none, only pointer movement counts");
    return nullptr;
}

std::unique_ptr<SessionIdle> sessionIdle()
{
    return chooseIdleSource(sessionIdleCandidates());
}

} // namespace platform
