// SPDX-License-Identifier: MIT
// How long the user has left keyboard and mouse alone, from the MIT-SCREEN-SAVER extension.
#pragma once

#include "platform/qt/sessionidle.h"
#include "platform/winapi.h"

#include <xcb/xcb.h>

#include <cstdint>

namespace platform {

// Asks over a connection of its own, opened to the display DISPLAY names: a reply on the
// toolkit's connection would wake its event-reader thread as well. Falls back to the
// connection it is given when no connection of its own can be made.
//
// While the user stays away the answer is known without asking: after an answer of at
// least a second, an alarm of the SYNC extension on the server's IDLETIME counter is set to
// report the next input, and until it does the idle time is the last answer plus the time
// since. The server is asked again when the alarm has reported, and every five minutes to
// check the alarm; a server whose alarm missed an input is asked every time from then on.
//
// Unlike a session's source, a query that fails has no answer: the last one does not stand.
class WENLO_PLATFORM_EXPORT X11Idle : public SessionIdle {
public:
    // `checkEveryMs`: how long the alarm's silence is taken as the answer.
    X11Idle(xcb_connection_t* shared, xcb_window_t root, int checkEveryMs = 300000);
    ~X11Idle() override;
    X11Idle(const X11Idle&) = delete;
    X11Idle& operator=(const X11Idle&) = delete;

    const char* name() const override { return "MIT-SCREEN-SAVER"; }
    // False when the server lacks the extension.
    bool isAvailable() const override { return m_available; }
    bool msSinceInput(DWORD* ms) const;
    bool msSinceInput(std::uint64_t* ms) override;
    bool lastInputTick(DWORD now, DWORD* tick) override;
    // Whether the queries go over a connection of their own.
    bool hasOwnConnection() const { return m_own != nullptr; }
    // Whether the last answer came from the server rather than from the alarm's silence.
    bool lastAnswerAsked() const { return m_lastAsked; }
    // Whether answers may come from the alarm's silence.
    bool usesAlarm() const { return m_alarm && m_alarmTrusted; }

private:
    bool ask(std::uint32_t* ms) const;
    void setUpAlarm();
    bool alarmReported() const;
    void armAlarm(std::uint32_t idleMs) const;

    xcb_connection_t* m_own = nullptr;
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    std::int64_t m_checkEvery;
    bool m_available = false;

    std::uint32_t m_idleCounter = 0;
    std::uint32_t m_alarm = 0;
    std::uint8_t m_alarmEvent = 0;
    mutable bool m_alarmTrusted = false;
    // The last answer from the server while the alarm was armed, and when it came.
    mutable bool m_known = false;
    mutable std::uint32_t m_knownIdle = 0;
    mutable std::int64_t m_knownAt = 0;
    mutable bool m_lastAsked = true;
};

} // namespace platform
