// SPDX-License-Identifier: MIT
#include "sessionend.h"

#include "host.h"

#include "platform/backend.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace Wenlo {

namespace {

// Turns two abrupt endings into orderly ones. A termination signal only writes a byte to a socket
// pair; a notifier in the event loop reads it and quits from there, so no Qt code runs inside the
// signal handler. A lost display is noticed in a message handler, which passes the message on and
// then saves the configuration once.
int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    // write() is among the few calls allowed in a signal handler.
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

Host* g_host = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    if (type == QtDebugMsg || type == QtInfoMsg || !g_host)
        return;
    // Only the GUI thread may ask the plug-ins for their settings; Qt ends the process
    // there too.
    if (!QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    const platform::Backend* desktop = g_host->desktop();
    if (!desktop || !desktop->displayLost())
        return;
    // Once: the save itself may warn.
    Host* host = g_host;
    g_host = nullptr;
    const bool saved = host->saveConfig();
    std::fprintf(stderr,
                 saved ? "wenlo: the display went away; the configuration was saved in %s\n"
                       : "wenlo: the display went away; the configuration could not be saved "
                         "in %s\n",
                 qPrintable(host->configPath()));
    std::fflush(stderr);
}

} // namespace

void quitOnSignals(QCoreApplication* app)
{
    std::signal(SIGPIPE, SIG_IGN);
    // On failure the handlers are not installed, so the three signals keep their previous effect;
    // SIGPIPE is already ignored by then.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &sa, nullptr);
}

void saveWhenDisplayIsLost(Host* host)
{
    // Installed once: a second installation would return onMessage itself as the previous handler,
    // and it would then call itself without end. Later calls only exchange the host.
    if (host && !g_previousHandler)
        g_previousHandler = qInstallMessageHandler(onMessage);
    g_host = host;
}

} // namespace Wenlo
