#include "host.h"
#include "pluginoptions.h"

#include "wenlocore/fetch.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop like closing the main window, so the
// configuration is saved and the plug-ins are taken down in order.
void quitOnSignals(QApplication* app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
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
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wenlo"));
    QApplication::setApplicationVersion(QStringLiteral("0.9.1"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(&app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Wenlo instant messenger host"));
    // Not addHelpOption(): the help also lists what the plug-ins ask about, which is known
    // only once they have been loaded.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
    parser.addOption(helpOption);
    parser.addVersionOption();
    const QCommandLineOption pluginsOption(
        QStringLiteral("plugins"),
        QStringLiteral("Load the plug-ins from <dir> instead of the installed ones."),
        QStringLiteral("dir"));
    // Not "--plugin": Qt's own -plugin option would take it first.
    const QCommandLineOption pluginOption(
        QStringLiteral("load"), QStringLiteral("Load only the plug-in <file> (may be repeated)."),
        QStringLiteral("file"));
    const QCommandLineOption noPluginsOption(QStringLiteral("no-plugins"),
                                             QStringLiteral("Start without plug-ins."));
    const QCommandLineOption desktopOption(
        QStringLiteral("desktop"),
        QStringLiteral("Desktop to run on: x11 or sim (default: x11 on an X11 display)."),
        QStringLiteral("name"));
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("Keep the configuration in <file>."),
                                          QStringLiteral("file"));
    const QCommandLineOption updateHostOption(
        QStringLiteral("update-host"),
        QStringLiteral("Ask the update service at <host[:port]> for newer releases."),
        QStringLiteral("host[:port]"));
    const QCommandLineOption languageOption(
        QStringLiteral("lang"),
        QStringLiteral("Show the texts in <language> (for example ru) instead of the locale's."),
        QStringLiteral("language"));
    parser.addOption(updateHostOption);
    parser.addOption(languageOption);
    const QCommandLineOption listOption(QStringLiteral("list-plugins"),
                                        QStringLiteral("List the plug-ins that load, then quit."));
    parser.addOption(listOption);
    const QCommandLineOption autosaveOption(
        QStringLiteral("autosave"),
        QStringLiteral("Save the configuration every <seconds> as well as at exit."),
        QStringLiteral("seconds"));
    parser.addOption(autosaveOption);
    parser.addOption(pluginsOption);
    parser.addOption(pluginOption);
    parser.addOption(noPluginsOption);
    parser.addOption(desktopOption);
    parser.addOption(configOption);
    // Options that plug-ins ask the host about ("-b:DIR") are not Qt-style options.
    QStringList qtArgs;
    QStringList pluginArgs;
    for (const QString& a : app.arguments()) {
        if (Wenlo::PluginOptions::isPluginOption(a))
            pluginArgs << a;
        else
            qtArgs << a;
    }
    parser.process(qtArgs);

    Wenlo::HostOptions options;
    options.pluginDir = parser.value(pluginsOption);
    options.pluginFiles = parser.values(pluginOption);
    options.loadPlugins = !parser.isSet(noPluginsOption);
    options.platform = parser.value(desktopOption);
    options.configPath = parser.value(configOption);
    options.arguments = pluginArgs;
    options.language = parser.value(languageOption);
    if (!Wenlo::setUpdateHost(parser.value(updateHostOption).toStdString())) {
        std::fprintf(stderr,
                     "wenlo: --update-host wants a host name with an optional :port, "
                     "not \"%s\"\n",
                     qPrintable(parser.value(updateHostOption)));
        return 2;
    }
    options.simFollowsClock = true;
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText() + Wenlo::PluginOptions::probeHelpText(options)),
                   stdout);
        return 0;
    }

    if (parser.isSet(listOption))
        return Wenlo::Host::listPlugins(options);

    Wenlo::Host host(options);
    if (!host.start())
        return 1;
    if (parser.isSet(autosaveOption)) {
        bool ok = false;
        const double seconds = parser.value(autosaveOption).toDouble(&ok);
        if (!ok || seconds <= 0) {
            std::fprintf(stderr, "wenlo: --autosave needs a positive number of seconds\n");
            return 2;
        }
        host.setAutosave(int(seconds * 1000));
    }
    const int rc = app.exec();
    // A configuration that could not be saved at exit is a failure, not a quiet success.
    const bool saved = host.stop();
    return rc != 0 ? rc : saved ? 0 : 1;
}
