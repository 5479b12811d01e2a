// SPDX-License-Identifier: MIT
#include "host.h"
#include "platformchoice.h"
#include "pluginoptions.h"
#include "sessionend.h"

#include "platform/qt/backendfactory.h"
#include "wenloconfig.h"
#include "wenlocore/fetch.h"

#include <QApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kUsageError = 2;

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

// A usage error: one line on stderr, and the exit status of every usage error.
int usageError(const QString& text)
{
    std::fprintf(stderr, "wenlo: %s\n", qPrintable(text));
    return kUsageError;
}

// Qt's words for a parse error ("Unknown option 'x'."), as a line of ours.
QString parseError(const QString& text)
{
    QString line = text.trimmed();
    if (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    if (!line.isEmpty())
        line[0] = line[0].toLower();
    return line + QStringLiteral(" (see --help)");
}

// The milliseconds of an --autosave value: a number of seconds that gives at least one
// millisecond and fits the timer (nan, inf and values that round to nothing do not).
bool autosaveInterval(const QString& text, int* ms)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return false;
    const double milliseconds = std::round(seconds * 1000);
    if (!(milliseconds >= 1) || milliseconds > double(std::numeric_limits<int>::max()))
        return false;
    *ms = int(milliseconds);
    return true;
}

bool knownDesktop(const QString& name)
{
    const std::vector<std::string> names = win::desktopNames();
    return std::find(names.begin(), names.end(), name.toStdString()) != names.end();
}

// "x11 or toolkit", "x11, toolkit or sim".
QString desktopChoices()
{
    QStringList names;
    for (const std::string& n : win::desktopNames())
        names << QString::fromStdString(n);
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// What --help says after the options.
QString helpEpilogue(bool pointToQtOptions)
{
    QString text;
    if (pointToQtOptions)
        text += QStringLiteral("\nQt's own options (such as -platform and -display):\n"
                               "  wenlo --help-all\n");
    text += QStringLiteral("\nExit status:\n"
                           "  0  wenlo ended normally, or handed over to the wenlo already\n"
                           "     running on the same configuration\n"
                           "  1  wenlo could not start, or could not save its configuration\n"
                           "  2  a usage error: an unknown option, a bad value, an unexpected\n"
                           "     argument\n");
    return text;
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
            usageError(QStringLiteral("%1 takes its value joined to it (%1%2), not after a space")
                           .arg(option, first));
            return false;
        }
    }
    usageError(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(first));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Wenlo instant messenger host"));
    // Qt's help option, for its --help-all; wenlo's --help is its own (it also lists
    // what the plug-ins ask about, known only once they have been loaded).
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption helpAllOption(QStringLiteral("help-all"));
    const QCommandLineOption versionOption = parser.addVersionOption();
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
        QStringLiteral("Desktop to run on: x11, or toolkit (the toolkit's own windows, without "
                       "desktop effects). Default: x11 where Qt runs on an X11 display, else "
                       "toolkit."),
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
        QStringLiteral("Save the configuration every <seconds> (0.001 to 2147483) as well as "
                       "soon after each change and at exit."),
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

    // The whole command line is checked before anything is made or written.
    QStringList qtArgs;
    QStringList pluginArgs;
    split(app.arguments(), &qtArgs, &pluginArgs);
    if (!parser.parse(qtArgs))
        return usageError(parseError(parser.errorText()));
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (!checkArguments(parser, app.arguments()))
        return kUsageError;

    Wenlo::HostOptions options;
    options.pluginDir = parser.value(pluginsOption);
    options.pluginFiles = parser.values(pluginOption);
    options.loadPlugins = !parser.isSet(noPluginsOption);
    options.platform = parser.value(desktopOption);
    if (!options.platform.isEmpty() && !knownDesktop(options.platform))
        return usageError(QStringLiteral("--desktop wants %1, not \"%2\"")
                              .arg(desktopChoices(), options.platform));
    options.configPath = parser.value(configOption);
    options.arguments = pluginArgs;
    options.language = parser.value(languageOption);
    if (!Wenlo::setUpdateHost(parser.value(updateHostOption).toStdString()))
        return usageError(QStringLiteral("--update-host wants a host name with an optional "
                                         ":port, not \"%1\"")
                              .arg(parser.value(updateHostOption)));
    int autosaveMs = 0;
    if (parser.isSet(autosaveOption)
        && !autosaveInterval(parser.value(autosaveOption), &autosaveMs))
        return usageError(QStringLiteral("--autosave wants a number of seconds from 0.001 to "
                                         "2147483, not \"%1\"")
                              .arg(parser.value(autosaveOption)));
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText() + Wenlo::PluginOptions::probeHelpText(options)
                              + helpEpilogue(true)),
                   stdout);
        return 0;
    }
    if (parser.isSet(helpAllOption)) {
        // Qt prints the help with its own options and ends the process; what the plug-ins
        // ask about follows, as after --help.
        static QString rest;
        rest = Wenlo::PluginOptions::probeHelpText(options) + helpEpilogue(false);
        std::atexit([] { std::fputs(qPrintable(rest), stdout); });
        parser.process(qtArgs);
    }

    if (!noDisplay.isEmpty() && !parser.isSet(listOption)) {
        std::fprintf(stderr, "wenlo: no display to start on (%s)\n", noDisplay.constData());
        return 1;
    }
    if (parser.isSet(listOption))
        return Wenlo::Host::listPlugins(options);
    if (parser.isSet(aboutDesktopOption))
        return Wenlo::Host::aboutDesktop(options);

    Wenlo::Host host(options);
    if (!host.start())
        return host.handedOver() ? 0 : 1;
    if (autosaveMs > 0)
        host.setAutosave(autosaveMs);
    Wenlo::saveWhenDisplayIsLost(&host);
    const int rc = app.exec();
    Wenlo::saveWhenDisplayIsLost(nullptr);
    // A configuration that could not be saved at exit is a failure, not a quiet success.
    const bool saved = host.stop();
    return rc != 0 ? rc : saved ? 0 : 1;
}
