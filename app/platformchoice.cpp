// SPDX-License-Identifier: MIT
#include "platformchoice.h"

#include "platform/qt/backendfactory.h"

#include <QList>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Wenlo {

// Works out from a snapshot of the environment and command line whether Qt should start on xcb,
// and words the reason when no display answers. The two deciding functions see only the snapshot
// and the probes passed in; the functions below them supply the real ones. applyPlatformChoice()
// must run before the application object is created, because Qt reads QT_QPA_PLATFORM at that
// point.
QByteArray chooseQtPlatform(const SessionEnvironment& env, const DisplayProbe& xReachable)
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

QByteArray missingDisplay(const SessionEnvironment& env, const DisplayProbe& xReachable,
                          const DisplayProbe& waylandReachable)
{
    // The platforms Qt will try, in the user's words; by default it takes what the
    // session offers.
    const QByteArray named = env.platformArgument ? env.platformName : env.qpaPlatform;
    // With no platform named, either display will do. A -platform argument outranks the variable,
    // even when its value is empty.
    bool tryX = named.isEmpty();
    bool tryWayland = named.isEmpty();
    // Qt takes a list of platforms with options after a colon: "wayland-egl;xcb:opt" sets both
    // flags.
    for (const QByteArray& entry : named.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (name.isEmpty())
            continue;
        if (name == "xcb")
            tryX = true;
        else if (name.startsWith("wayland"))
            tryWayland = true;
        else
            return {}; // offscreen, vnc, eglfs...: no display server, or one Qt cannot check
    }
    // Checked after the loop, so that a platform such as offscreen has already returned and needs
    // neither variable.
    if (env.display.isEmpty() && env.waylandDisplay.isEmpty() && !env.waylandSocket)
        return QByteArrayLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    // A socket handed over is already a connection, so there is no name to probe.
    if (tryWayland && env.waylandSocket)
        return {};
    // Collects the displays that were tried without an answer; the first one that answers ends the
    // search.
    QList<QByteArray> silent;
    if (tryX && !env.display.isEmpty()) {
        if (xReachable(env.display))
            return {};
        silent << "DISPLAY \"" + env.display + '"';
    }
    if (tryWayland && !env.waylandDisplay.isEmpty()) {
        if (waylandReachable(env.waylandDisplay))
            return {};
        silent << "WAYLAND_DISPLAY \"" + env.waylandDisplay + '"';
    }
    // Reached when the named platform lacks its own variable, for example xcb with only
    // WAYLAND_DISPLAY set.
    if (silent.isEmpty())
        return "the platform \"" + named + "\" has no display named for it";
    return "nothing answers at " + silent.join(" or ");
}

SessionEnvironment sessionEnvironment(int argc, char** argv)
{
    SessionEnvironment env;
    env.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
    env.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    env.display = qgetenv("DISPLAY");
    env.sessionType = qgetenv("XDG_SESSION_TYPE");
    env.waylandSocket = !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
    for (int i = 1; i < argc; ++i) {
        // The forms QGuiApplication itself takes; the last one given counts.
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            env.platformArgument = true;
            // A trailing -platform without a value still counts as given, with an empty name.
            env.platformName = i + 1 < argc ? QByteArray(argv[i + 1]) : QByteArray();
        }
    }
    return env;
}

bool xServerReachable(const QByteArray& display)
{
    return platform::xServerReachable(display.constData());
}

bool waylandReachable(const QByteArray& display)
{
    QByteArray path = display;
    // A relative name is looked up in XDG_RUNTIME_DIR; without that directory there is nowhere to
    // look.
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + display;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating zero, which the zeroed struct provides. Linux has
    // 108 bytes here, so a path may be 107 long.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A successful connect is the whole test; nothing is sent, and the descriptor is closed either
    // way.
    const bool answered
        = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

QByteArray applyPlatformChoice(int argc, char** argv)
{
    // The variable is written only for a choice made here. A snapshot taken afterwards shows it as
    // if the user had set it.
    const QByteArray platform = chooseQtPlatform(sessionEnvironment(argc, argv), xServerReachable);
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    return platform;
}

} // namespace Wenlo
