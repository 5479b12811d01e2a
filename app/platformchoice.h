// SPDX-License-Identifier: MIT
// The Qt platform the host asks for, decided before the application object exists.
//
// On a Wayland session with an X server to reach (XWayland), the X11 desktop can act on
// real windows (stacking, opacity, struts), which Qt's own Wayland platform cannot. So
// unless the user named a platform, the host runs on Qt's xcb platform there.
#pragma once

#include <QByteArray>

#include <functional>

namespace Wenlo {

struct SessionEnvironment {
    // QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY as the process got them.
    QByteArray qpaPlatform;
    QByteArray waylandDisplay;
    QByteArray display;
    // XDG_SESSION_TYPE: Qt prefers its Wayland platform on a "wayland" session too.
    QByteArray sessionType;
    // WAYLAND_SOCKET: a connection to the compositor handed over by whoever started us.
    bool waylandSocket = false;
    // A -platform (or --platform) argument on the command line, and its value.
    bool platformArgument = false;
    QByteArray platformName;
};

using DisplayProbe = std::function<bool(const QByteArray& display)>;

// "xcb" when the host should run on Qt's xcb platform rather than the one Qt would pick;
// empty when Qt's own choice (or the user's) stands. `xReachable` is asked only when the
// answer depends on it.
QByteArray chooseQtPlatform(const SessionEnvironment& env, const DisplayProbe& xReachable);

// Why the host has no display to start on, as the words that end the line "wenlo: no
// display to start on (...)"; empty when the Qt platform it will use needs no display
// server, or one it can use answers. Without this, Qt aborts on a display that is named
// but gone (a stale DISPLAY over ssh, a compositor that has ended).
QByteArray missingDisplay(const SessionEnvironment& env, const DisplayProbe& xReachable,
                          const DisplayProbe& waylandReachable);

// The environment of this process and its command line.
SessionEnvironment sessionEnvironment(int argc, char** argv);

// Whether an X server accepts a connection at `display` (with the user's X authority).
bool xServerReachable(const QByteArray& display);

// Whether a Wayland compositor listens at `display` (a WAYLAND_DISPLAY: a socket name in
// XDG_RUNTIME_DIR, or a path).
bool waylandReachable(const QByteArray& display);

// Sets QT_QPA_PLATFORM for the choice above; returns the platform chosen, or empty.
QByteArray applyPlatformChoice(int argc, char** argv);

} // namespace Wenlo
