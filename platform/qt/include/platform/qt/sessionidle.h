// SPDX-License-Identifier: MIT
// The time since the user's last keyboard or mouse input as the desktop session knows it,
// for sessions where the X server cannot tell (XWayland has no MIT-SCREEN-SAVER) or where
// there is no X server at all. Each source is a small class; chooseIdleSource() keeps the
// first of an ordered list of candidates that is available.
#pragma once

#include "platform/winapi.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class WENLO_PLATFORM_EXPORT SessionIdle {
public:
    virtual ~SessionIdle();
    // For the user: which source this is.
    virtual const char* name() const = 0;
    // Whether the source can answer in this session; asked once, when it is chosen.
    virtual bool isAvailable() const { return true; }
    // Milliseconds since the last input; false when the source did not answer.
    virtual bool msSinceInput(std::uint64_t* ms) = 0;

    // The tick of the last input on a counter that reads `now`. When the source does not
    // answer, the last input it reported stands (the idle time goes on growing from it);
    // false only before it has answered once.
    virtual bool lastInputTick(DWORD now, DWORD* tick);

    // The answer the source gave when it was looked for. Should its first call fail, this
    // one stands, with the time since added, rather than no answer at all.
    void keepFirstAnswer(std::uint64_t ms);

private:
    bool m_answered = false;
    DWORD m_lastTick = 0;
    bool m_hasFirst = false;
    std::uint64_t m_firstMs = 0;
    std::chrono::steady_clock::time_point m_firstAt;
};

// What the last-input tick of a 32-bit millisecond counter becomes for an idle time of
// `idleMs`: idle times past the counter's range are held at its largest value, so a very
// long absence never wraps round to a short one.
WENLO_PLATFORM_EXPORT DWORD lastInputTickFor(DWORD now, std::uint64_t idleMs);

// Mutter's org.gnome.Mutter.IdleMonitor on the session bus (GetIdletime, in ms).
WENLO_PLATFORM_EXPORT std::unique_ptr<SessionIdle> mutterIdleMonitor();

// The Wayland protocol ext_idle_notifier_v1 (KWin), on a connection of its own; null when
// built without Wayland or when the session's compositor lacks it.
WENLO_PLATFORM_EXPORT std::unique_ptr<SessionIdle> extIdleNotifier();

// A source to try: its name for the log, and what makes it (null when it cannot be made).
struct IdleCandidate {
    const char* name;
    std::function<std::unique_ptr<SessionIdle>()> make;
};

// The session's own sources, in the order they are preferred: mutter's, then the Wayland
// protocol.
WENLO_PLATFORM_EXPORT std::vector<IdleCandidate> sessionIdleCandidates();

// The first candidate, in order, that is made and available; each is made only when the
// ones before it are not. Null when none is. The choice goes to the log (platformlog.h).
WENLO_PLATFORM_EXPORT std::unique_ptr<SessionIdle>
chooseIdleSource(const std::vector<IdleCandidate>& candidates);

// The first source this session offers (sessionIdleCandidates()), or null.
WENLO_PLATFORM_EXPORT std::unique_ptr<SessionIdle> sessionIdle();

} // namespace platform
