// SPDX-License-Identifier: MIT
#include "commandline.h"
#include "host.h"
#include "platformchoice.h"
#include "pluginoptions.h"
#include "sessionend.h"

#include "wenloconfig.h"
#include "wenlocore/fetch.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Why there is no display to start on, as the words that end the line "wenlo: no display
// to start on (...)"; empty when there is one. Without one the application runs on the
// offscreen platform, so that options that only print something (help, version, the
// plug-in list) and usage errors can still be answered; the host itself cannot start
// there and ends with that line instead of Qt's abort.
QByteArray prepareDisplay(int argc, char** argv)
{
    const QByteArray missing = Wenlo::missingDisplay(
        Wenlo::sessionEnvironment(argc, argv), Wenlo::xServerReachable, Wenlo::waylandReachable);
    if (!missing.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return missing;
}

} // namespace

int main(int argc, char** argv)
{
    // Whether there is a display is decided before the application object (which connects
    // to it) exists. Qt's own options (-platform) are known only to that object, which
    // takes them off the command line: the arguments are read once it exists.
    const QByteArray noDisplay = prepareDisplay(argc, argv);
    Wenlo::applyPlatformChoice(argc, argv);
    // Without a display the offscreen platform stands in only to read the command line and
    // print: what it says about itself (no runtime folder) means nothing to the user.
    const QtMessageHandler messages = noDisplay.isEmpty()
        ? nullptr
        : qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    if (messages)
        qInstallMessageHandler(messages);
    QApplication::setApplicationName(QStringLiteral("wenlo"));
    QApplication::setApplicationVersion(QStringLiteral(WENLO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    Wenlo::quitOnSignals(&app);

    using Action = Wenlo::CommandLine::Action;
    const Wenlo::CommandLine line = Wenlo::parseCommandLine(app.arguments());
    if (!line.ok()) {
        std::fprintf(stderr, "wenlo: %s\n", qPrintable(line.error));
        return 2;
    }
    Wenlo::setUpdateHost(line.updateHost.toStdString());
    switch (line.action) {
    case Action::Version:
        std::printf("wenlo %s\n", WENLO_VERSION);
        return 0;
    case Action::Help:
        std::fputs(qPrintable(line.helpText + Wenlo::PluginOptions::probeHelpText(line.options)
                              + Wenlo::helpEpilogue(true)),
                   stdout);
        return 0;
    case Action::HelpAll: {
        // Qt prints the help with its own options and ends the process; what the plug-ins
        // ask about follows, as after --help.
        static QString rest;
        rest = Wenlo::PluginOptions::probeHelpText(line.options) + Wenlo::helpEpilogue(false);
        std::atexit([] { std::fputs(qPrintable(rest), stdout); });
        Wenlo::showHelpWithQtOptions(app.arguments());
    }
    case Action::ListPlugins:
        return Wenlo::Host::listPlugins(line.options);
    case Action::AboutDesktop:
    case Action::Run:
        break;
    }
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "wenlo: no display to start on (%s)\n", noDisplay.constData());
        return 1;
    }
    if (line.action == Action::AboutDesktop)
        return Wenlo::Host::aboutDesktop(line.options);

    Wenlo::Host host(line.options);
    if (!host.start())
        return host.handedOver() ? 0 : 1;
    if (line.autosaveMs > 0)
        host.setAutosave(line.autosaveMs);
    Wenlo::saveWhenDisplayIsLost(&host);
    const int rc = app.exec();
    Wenlo::saveWhenDisplayIsLost(nullptr);
    // A configuration that could not be saved at exit is a failure, not a quiet success.
    const bool saved = host.stop();
    return rc != 0 ? rc : saved ? 0 : 1;
}
