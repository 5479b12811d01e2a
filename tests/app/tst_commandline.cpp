// SPDX-License-Identifier: MIT
// wenlo's command line as parseCommandLine() reads it: what each good line asks for, and
// the exact words of each usage error, which main() prints after "wenlo: ".
#include "commandline.h"

#include <QTest>

using namespace Wenlo;

namespace {

// What a line asks for, in a few words: the action, then what differs from the defaults.
QString describe(const CommandLine& line)
{
    // Indexed by the numeric value of the action, so the order here must follow the enumerators of
    // CommandLine's action type. A new action needs its name at the same position, or the lookup
    // below reads the wrong entry or runs past the end.
    static const char* const actions[]
        = {"run", "help", "help-all", "version", "list-plugins", "about-desktop"};
    QStringList parts{QLatin1String(actions[int(line.action)])};
    // The parts are added in this fixed order, not in the order of the command line, so an
    // expected text has to list them the same way.
    const HostOptions& o = line.options;
    if (!o.desktop.isEmpty())
        parts << QStringLiteral("desktop ") + o.desktop;
    if (!o.pluginDir.isEmpty())
        parts << QStringLiteral("plugins ") + o.pluginDir;
    if (!o.pluginFiles.isEmpty())
        parts << QStringLiteral("load ") + o.pluginFiles.join(QLatin1Char(','));
    if (!o.loadPlugins)
        parts << QStringLiteral("no plug-ins");
    if (!o.configPath.isEmpty())
        parts << QStringLiteral("config ") + o.configPath;
    if (!o.language.isEmpty())
        parts << QStringLiteral("lang ") + o.language;
    if (!o.arguments.isEmpty())
        parts << QStringLiteral("plug-in options ") + o.arguments.join(QLatin1Char(','));
    // Zero stands for no autosave given, which is why a parsed line without the option adds no
    // part here.
    if (line.autosaveMs)
        parts << QStringLiteral("autosave %1 ms").arg(line.autosaveMs);
    if (!line.updateHost.isEmpty())
        parts << QStringLiteral("update host ") + line.updateHost;
    return parts.join(QStringLiteral("; "));
}

// Puts a program name first, as argv has it, so parseCommandLine() gets the same shape of list as
// from main(). args({}) is therefore a list of one entry, not an empty one.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList out{QStringLiteral("wenlo")};
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void goodLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("asked");
        QTest::newRow("nothing") << args({}) << "run";
        QTest::newRow("plug-ins") << args({"--plugins", "/p", "--load", "a.so", "--load", "b.so"})
                                  << "run; plugins /p; load a.so,b.so";
        QTest::newRow("no plug-ins") << args({"--no-plugins"}) << "run; no plug-ins";
        QTest::newRow("desktops") << args({"--desktop", "toolkit"}) << "run; desktop toolkit";
        // A repeated --desktop replaces the earlier value, while a repeated --load adds to the
        // list, as the "plug-ins" row shows.
        QTest::newRow("the last desktop counts")
            << args({"--desktop", "toolkit", "--desktop", "x11"}) << "run; desktop x11";
        QTest::newRow("files and language")
            << args({"--config", "/c/w.conf", "--lang", "ru"}) << "run; config /c/w.conf; lang ru";
        // The space is inside one argument, so it belongs to the value. "-x:" shows that a plug-in
        // option with nothing after its colon is still accepted and passed on.
        QTest::newRow("plug-in options, joined")
            << args({"-b:/home dir", "--no-plugins", "-x:"})
            << "run; no plug-ins; plug-in options -b:/home dir,-x:";
        // Seconds become whole milliseconds: 1.5 * 1000 = 1500.
        QTest::newRow("autosave") << args({"--autosave", "1.5"}) << "run; autosave 1500 ms";
        QTest::newRow("autosave, least") << args({"--autosave", "0.001"}) << "run; autosave 1 ms";
        // The largest whole second that fits a 32-bit int of milliseconds: 2147483 * 1000 =
        // 2147483000 is below 2147483647, while one second more gives 2147484000 and would
        // overflow.
        QTest::newRow("autosave, most")
            << args({"--autosave", "2147483"}) << "run; autosave 2147483000 ms";
        QTest::newRow("update host")
            << args({"--update-host", "[::1]:8080"}) << "run; update host [::1]:8080";
        QTest::newRow("help") << args({"-h", "--plugins", "/p"}) << "help; plugins /p";
        QTest::newRow("help-all") << args({"--help-all"}) << "help-all";
        QTest::newRow("version") << args({"--version"}) << "version";
        // Version wins over help even when it comes later, so the order of the two does not matter
        // here.
        QTest::newRow("version before help") << args({"--help", "-v"}) << "version";
        QTest::newRow("list") << args({"--list-plugins", "--no-plugins"})
                              << "list-plugins; no plug-ins";
        QTest::newRow("about the desktop") << args({"--about-desktop"}) << "about-desktop";
    }
    void goodLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, asked);
        const CommandLine line = parseCommandLine(arguments);
        // Checked before the description, so that an unexpected refusal shows the parser's own
        // message instead of a mismatch in the text.
        QVERIFY2(line.ok(), qPrintable(line.error));
        QCOMPARE(describe(line), asked);
    }

    // Each found whatever else the line asks for: an action never runs past a bad value.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option")
            << args({"--bogus"}) << "unknown option 'bogus' (see --help)";
        QTest::newRow("missing value")
            << args({"--config"}) << "missing value after '--config' (see --help)";
        QTest::newRow("unknown desktop")
            << args({"--desktop", "foo"}) << "--desktop wants x11 or toolkit, not \"foo\"";
        // Nothing in this program registers the simulated desktop, so the name is refused like an
        // unknown one.
        QTest::newRow("the tests' desktop")
            << args({"--desktop", "sim"}) << "--desktop wants x11 or toolkit, not \"sim\"";
        // The message joins the two arguments into the form that would have worked: "-b:" and
        // "/tmp/home" become "-b:/tmp/home".
        QTest::newRow("plug-in option value after a space")
            << args({"-b:", "/tmp/home"})
            << "-b: takes its value joined to it (-b:/tmp/home), not after a space";
        QTest::newRow("stray argument")
            << args({"-b:/tmp/home", "extra"}) << "unexpected argument \"extra\" (see --help)";
        QTest::newRow("bad update host")
            << args({"--update-host", "a b"})
            << "--update-host wants a host name with an optional :port, not \"a b\"";
        // Text that is no number, values outside the range and the special values share one
        // message. 0.0004 is positive but only 0.4 ms, below the least step of 1 ms; nan is
        // neither below nor above a bound, so a check made only of "too small" and "too large"
        // would let it through.
        for (const char* seconds : {"abc", "-1", "0", "0.0004", "nan", "inf", "1e-300", "1e10"})
            QTest::newRow(qPrintable(QStringLiteral("--autosave %1").arg(QLatin1String(seconds))))
                << args({"--autosave", seconds})
                << "--autosave wants a number of seconds from 0.001 to 2147483, not \""
                    + QLatin1String(seconds) + "\"";
        QTest::newRow("version with a bad value")
            << args({"--version", "--autosave", "0"})
            << "--autosave wants a number of seconds from 0.001 to 2147483, not \"0\"";
        QTest::newRow("help with a stray argument")
            << args({"--help", "extra"}) << "unexpected argument \"extra\" (see --help)";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QCOMPARE(parseCommandLine(arguments).error, error);
    }

    void helpListsEveryOption()
    {
        const QString help = parseCommandLine(args({"--help"})).helpText;
        // The option doubles as the failure message, so a missing entry is named. The placeholder
        // is part of the search, so changing one in the help text means changing it here too.
        for (const char* option :
             {"--plugins <dir>", "--load <file>", "--no-plugins", "--desktop <name>",
              "--config <file>", "--update-host <host[:port]>", "--lang <language>",
              "--list-plugins", "--about-desktop", "--autosave <seconds>", "--version"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
