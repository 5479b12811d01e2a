// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "pluginoptions.h"

#include "platform/qt/backendfactory.h"
#include "wenlocore/fetch.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Wenlo {

namespace {

// wenlo's own options. Qt's help option, for its --help-all; wenlo's --help is its own (it
// also lists what the plug-ins ask about, known only once they have been loaded).
void addOptions(QCommandLineParser* parser)
{
    parser->setApplicationDescription(QStringLiteral("Wenlo instant messenger host"));
    parser->addHelpOption();
    parser->addVersionOption();
    const auto add
        = [parser](const char* name, const char* description, const char* value = nullptr) {
              parser->addOption(QCommandLineOption(QLatin1String(name), QLatin1String(description),
                                                   value ? QLatin1String(value) : QString()));
          };
    add("update-host", "Ask the update service at <host[:port]> for newer releases.",
        "host[:port]");
    add("lang", "Show the texts in <language> (for example ru) instead of the locale's.",
        "language");
    add("list-plugins", "List the plug-ins that load, then quit.");
    add("about-desktop", "Show what this desktop offers the plug-ins, then quit.");
    add("autosave",
        "Save the configuration every <seconds> (0.001 to 2147483) as well as soon after each "
        "change and at exit.",
        "seconds");
    add("plugins", "Load the plug-ins from <dir> instead of the installed ones.", "dir");
    // Not "--plugin": Qt's own -plugin option would take it first.
    add("load", "Load only the plug-in <file> (may be repeated).", "file");
    add("no-plugins", "Start without plug-ins.");
    add("desktop",
        "Desktop to run on: x11, or toolkit (the toolkit's own windows, without desktop "
        "effects). Default: x11 where Qt runs on an X11 display, else toolkit.",
        "name");
    add("config", "Keep the configuration in <file>.", "file");
}

// Options that plug-ins ask the host about ("-b:DIR") are not Qt-style options.
void split(const QStringList& arguments, QStringList* qtArgs, QStringList* pluginArgs)
{
    for (const QString& a : arguments) {
        if (PluginOptions::isPluginOption(a))
            *pluginArgs << a;
        else
            *qtArgs << a;
    }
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

// Arguments that would otherwise be dropped without a word: why, or empty.
QString strayArgument(const QStringList& stray, const QStringList& arguments)
{
    if (stray.isEmpty())
        return {};
    const QString& first = stray.first();
    // "-b: DIR": the value of a plug-in option is joined to it.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (option.size() == 3 && PluginOptions::isPluginOption(option)
            && arguments.at(i + 1) == first)
            return QStringLiteral("%1 takes its value joined to it (%1%2), not after a space")
                .arg(option, first);
    }
    return QStringLiteral("unexpected argument \"%1\" (see --help)").arg(first);
}

bool knownDesktop(const QString& name)
{
    const std::vector<std::string> names = platform::desktopNames();
    return std::find(names.begin(), names.end(), name.toStdString()) != names.end();
}

// "x11 or toolkit", "x11, toolkit or sim".
QString desktopChoices()
{
    QStringList names;
    for (const std::string& n : platform::desktopNames())
        names << QString::fromStdString(n);
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The first thing wrong with the options read, or empty.
QString checkValues(const QCommandLineParser& parser, CommandLine* line)
{
    HostOptions& options = line->options;
    if (!options.desktop.isEmpty() && !knownDesktop(options.desktop))
        return QStringLiteral("--desktop wants %1, not \"%2\"")
            .arg(desktopChoices(), options.desktop);
    if (!line->updateHost.isEmpty() && !isHostAndPort(line->updateHost.toStdString()))
        return QStringLiteral("--update-host wants a host name with an optional :port, not "
                              "\"%1\"")
            .arg(line->updateHost);
    if (parser.isSet(QStringLiteral("autosave"))
        && !autosaveInterval(parser.value(QStringLiteral("autosave")), &line->autosaveMs))
        return QStringLiteral("--autosave wants a number of seconds from 0.001 to 2147483, not "
                              "\"%1\"")
            .arg(parser.value(QStringLiteral("autosave")));
    return {};
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    QCommandLineParser parser;
    addOptions(&parser);
    QStringList qtArgs;
    split(arguments, &qtArgs, &line.options.arguments);
    if (!parser.parse(qtArgs)) {
        line.error = parseError(parser.errorText());
        return line;
    }
    line.error = strayArgument(parser.positionalArguments(), arguments);
    if (!line.ok())
        return line;

    HostOptions& options = line.options;
    options.pluginDir = parser.value(QStringLiteral("plugins"));
    options.pluginFiles = parser.values(QStringLiteral("load"));
    options.loadPlugins = !parser.isSet(QStringLiteral("no-plugins"));
    options.desktop = parser.value(QStringLiteral("desktop"));
    options.configPath = parser.value(QStringLiteral("config"));
    options.language = parser.value(QStringLiteral("lang"));
    line.updateHost = parser.value(QStringLiteral("update-host"));
    line.error = checkValues(parser, &line);
    if (!line.ok())
        return line;

    line.helpText = parser.helpText();
    if (parser.isSet(QStringLiteral("version")))
        line.action = CommandLine::Action::Version;
    else if (parser.isSet(QStringLiteral("help")))
        line.action = CommandLine::Action::Help;
    else if (parser.isSet(QStringLiteral("help-all")))
        line.action = CommandLine::Action::HelpAll;
    else if (parser.isSet(QStringLiteral("list-plugins")))
        line.action = CommandLine::Action::ListPlugins;
    else if (parser.isSet(QStringLiteral("about-desktop")))
        line.action = CommandLine::Action::AboutDesktop;
    return line;
}

void showHelpWithQtOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    addOptions(&parser);
    QStringList qtArgs;
    QStringList pluginArgs;
    split(arguments, &qtArgs, &pluginArgs);
    parser.process(qtArgs);
    // process() ends the process at --help-all; it is only called with it.
    std::exit(0);
}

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

} // namespace Wenlo
