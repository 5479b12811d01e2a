// SPDX-License-Identifier: MIT
#include "host.h"
#include "platformchoice.h"
#include "pluginoptions.h"
#include "sessionend.h"

#include "wenloconfig.h"
#include "wenlocore/fetch.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace {

// Decides how to start when there is no display to reach. Options that only print
// something (help, version, the plug-in list) run on the offscreen platform; the host
// itself cannot, and ends with one line instead of Qt's abort. False: do not start.
bool prepareDisplay(int argc, char** argv, bool displayless)
{
    const QByteArray missing = Wenlo::missingDisplay(
        Wenlo::sessionEnvironment(argc, argv), Wenlo::xServerReachable, Wenlo::waylandReachable);
    if (missing.isEmpty())
        return true;
    if (displayless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    std::fprintf(stderr, "wenlo: no display to start on (%s)\n", missing.constData());
    return false;
}

// Arguments that would otherwise be dropped without a word. False after the message.
bool checkArguments(const QCommandLineParser& parser, const QStringList& arguments)
{
    const QStringList stray = parser.positionalArguments();
    if (stray.isEmpty())
        return true;
    const QString& first = stray.first();
    // "-b: DIR": the value of a plug-in option is joined to it.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (option.size() == 3 && Wenlo::PluginOptions::isPluginOption(option)
            && arguments.at(i + 1) == first) {
            std::fprintf(stderr,
                         "wenlo: %s takes its value joined to it (%s%s), not after a "
                         "space\n",
                         qPrintable(option), qPrintable(option), qPrintable(first));
            return false;
        }
    }
    std::fprintf(stderr, "wenlo: unexpected argument \"%s\" (see --help)\n", qPrintable(first));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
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
        QStringLiteral("Desktop to run on: x11, or sim (the simulated desktop of the tests). "
                       "Default: x11 where there is an X11 display, else none."),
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
    const QCommandLineOption aboutDesktopOption(
        QStringLiteral("about-desktop"),
        QStringLiteral("Show what this desktop offers the plug-ins, then quit."));
    parser.addOption(aboutDesktopOption);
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
    const auto split
        = [](const QStringList& arguments, QStringList* qtArgs, QStringList* pluginArgs) {
              for (const QString& a : arguments) {
                  if (Wenlo::PluginOptions::isPluginOption(a))
                      *pluginArgs << a;
                  else
                      *qtArgs << a;
              }
          };

    // What is asked decides whether a display is needed, before the application object
    // (which connects to the display) exists. Qt's own options (-platform) are unknown
    // here and left to it.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QStringList qtArgs;
        QStringList pluginArgs;
        split(arguments, &qtArgs, &pluginArgs);
        parser.parse(qtArgs);
        const bool displayless = parser.isSet(helpOption) || parser.isSet(QStringLiteral("version"))
            || parser.isSet(listOption);
        if (!prepareDisplay(argc, argv, displayless))
            return 1;
    }

    Wenlo::applyPlatformChoice(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wenlo"));
    QApplication::setApplicationVersion(QStringLiteral(WENLO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    Wenlo::quitOnSignals(&app);

    QStringList qtArgs;
    QStringList pluginArgs;
    split(app.arguments(), &qtArgs, &pluginArgs);
    parser.process(qtArgs);
    if (!checkArguments(parser, app.arguments()))
        return 2;

    Wenlo::HostOptions options;
    options.pluginDir = parser.value(pluginsOption);
    options.pluginFiles = parser.values(pluginOption);
    options.loadPlugins = !parser.isSet(noPluginsOption);
    options.platform = parser.value(desktopOption);
    if (!options.platform.isEmpty() && options.platform != QLatin1String("x11")
        && options.platform != QLatin1String("sim")) {
        std::fprintf(stderr, "wenlo: --desktop wants x11 or sim, not \"%s\"\n",
                     qPrintable(options.platform));
        return 2;
    }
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
    if (parser.isSet(aboutDesktopOption))
        return Wenlo::Host::aboutDesktop(options);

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
    Wenlo::saveWhenDisplayIsLost(&host);
    const int rc = app.exec();
    Wenlo::saveWhenDisplayIsLost(nullptr);
    // A configuration that could not be saved at exit is a failure, not a quiet success.
    const bool saved = host.stop();
    return rc != 0 ? rc : saved ? 0 : 1;
}
