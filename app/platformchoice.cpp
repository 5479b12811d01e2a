// SPDX-License-Identifier: MIT
#include "platformchoice.h"

#include "platform/qt/backendfactory.h"

#include <cstring>

namespace Wenlo {

QByteArray chooseQtPlatform(const SessionEnvironment& env,
                            const std::function<bool(const QByteArray& display)>& xReachable)
{
    if (!env.qpaPlatform.isEmpty() || env.platformArgument)
        return {};
    // Without a Wayland display Qt takes xcb on an X session anyway, and off any session
    // there is nothing to choose between.
    const bool wayland = !env.waylandDisplay.isEmpty() || env.sessionType == "wayland";
    if (!wayland || env.display.isEmpty())
        return {};
    return xReachable(env.display) ? QByteArrayLiteral("xcb") : QByteArray();
}

SessionEnvironment sessionEnvironment(int argc, char** argv)
{
    SessionEnvironment env;
    env.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
    env.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    env.display = qgetenv("DISPLAY");
    env.sessionType = qgetenv("XDG_SESSION_TYPE");
    for (int i = 1; i < argc; ++i) {
        // The forms QGuiApplication itself takes.
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            env.platformArgument = true;
    }
    return env;
}

bool xServerReachable(const QByteArray& display)
{
    return win::xServerReachable(display.constData());
}

QByteArray applyPlatformChoice(int argc, char** argv)
{
    const QByteArray platform = chooseQtPlatform(sessionEnvironment(argc, argv), xServerReachable);
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    return platform;
}

} // namespace Wenlo
