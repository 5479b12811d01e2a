// SPDX-License-Identifier: MIT
// The path rules of both platforms, on plain strings.
#include "pathrules.h"

#include <QTest>

using StoreRoot::PathRules;

// Runs the four string functions of PathRules through tables of cases, some under the backslash
// rules and some under the slash rules. Each _data slot fills a table whose columns the slot of
// the same name fetches by name, so a column's name and type must agree in both. The "windows"
// column picks the rule set through rulesFor, which lets both sets be checked on either platform.
// Only nativeRules depends on the platform of the build.
class TestPathRules : public QObject {
    Q_OBJECT

private slots:
    void checkForm_data();
    void checkForm();
    void stripped_data();
    void stripped();
    void fullPath_data();
    void fullPath();
    void withSeparator_data();
    void withSeparator();
    void nativeRules();
};

namespace {

// Picks a set by the row's flag and never through native(), so a row expects the same result
// wherever the test is built.
const PathRules& rulesFor(bool windows)
{
    return windows ? PathRules::windows() : PathRules::posix();
}

} // namespace

// The result is the form with at most one trailing separator taken off, where a drive or the posix
// root keeps its own.
void TestPathRules::checkForm_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("win: bare drive is its root") << true << "C:"
                                                 << "C:\\";
    QTest::newRow("win: drive root stays") << true << "C:\\"
                                           << "C:\\";
    // The slash has to be turned into a backslash before the root is recognised; otherwise the
    // ending would be cut and "C:" left.
    QTest::newRow("win: drive root with slash") << true << "C:/"
                                                << "C:\\";
    QTest::newRow("win: slashes and trailing one") << true << "C:/Users/me/"
                                                   << "C:\\Users\\me";
    // The input ends in two backslashes and the result in one: the ending is cut once, not in a
    // loop.
    QTest::newRow("win: only one trailing removed") << true << "D:\\a\\\\"
                                                    << "D:\\a\\";
    QTest::newRow("win: network share") << true << "\\\\srv\\share\\"
                                        << "\\\\srv\\share";
    // There is no root without a drive here, so cutting the one backslash leaves an empty string.
    // The posix "/" below is kept instead.
    QTest::newRow("win: lone backslash") << true << "\\"
                                         << "";
    QTest::newRow("win: empty") << true << ""
                                << "";
    QTest::newRow("win: plain") << true << "C:\\x"
                                << "C:\\x";

    QTest::newRow("posix: root stays root") << false << "/"
                                            << "/";
    // One slash is cut from the two, and what remains is the root.
    QTest::newRow("posix: double root") << false << "//"
                                        << "/";
    QTest::newRow("posix: trailing slash") << false << "/home/me/"
                                           << "/home/me";
    QTest::newRow("posix: only one trailing removed") << false << "/a//"
                                                      << "/a/";
    QTest::newRow("posix: no drive rule") << false << "c:"
                                          << "c:";
    // Neither the inner nor the last backslash is a separator under these rules, so nothing is
    // converted or cut.
    QTest::newRow("posix: backslash is a name character") << false << "/a\\b\\"
                                                          << "/a\\b\\";
    QTest::newRow("posix: empty") << false << ""
                                  << "";
    QTest::newRow("posix: relative") << false << "conf/"
                                     << "conf";
}

void TestPathRules::checkForm()
{
    QFETCH(bool, windows);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(rulesFor(windows).checkForm(path), expected);
}

// Differs from checkForm in the treatment of a drive: the root backslash is not added and not
// spared.
void TestPathRules::stripped_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("win: slashes become backslashes") << true << "C:/x/y/"
                                                     << "C:\\x\\y";
    QTest::newRow("win: bare drive kept as it is") << true << "C:"
                                                   << "C:";
    // checkForm keeps "C:\" for the same input. Here the bare "C:" is wanted, to which fullPath
    // can add a separator without doubling it.
    QTest::newRow("win: drive root loses its backslash") << true << "C:\\"
                                                         << "C:";
    QTest::newRow("win: mixed") << true << "C:\\a/b\\"
                                << "C:\\a\\b";
    QTest::newRow("posix: trailing slash") << false << "/tmp/x/"
                                           << "/tmp/x";
    // The posix root is spared here too, since cutting it would leave an empty string.
    QTest::newRow("posix: root") << false << "/"
                                 << "/";
    QTest::newRow("posix: untouched") << false << "/tmp/x"
                                      << "/tmp/x";
}

void TestPathRules::stripped()
{
    QFETCH(bool, windows);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(rulesFor(windows).stripped(path), expected);
}

// A name counts as absolute by its first characters alone; any other name is appended to home
// after one separator, with no cleaning of the result.
void TestPathRules::fullPath_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("win: drive name unchanged") << true << "C:\\home"
                                               << "D:\\x.conf"
                                               << "D:\\x.conf";
    // The colon in second place decides, even with no separator after it, so "x:y" is not put
    // below home.
    QTest::newRow("win: any second-place colon") << true << "C:\\home"
                                                 << "x:y"
                                                 << "x:y";
    QTest::newRow("win: network name unchanged") << true << "C:\\home"
                                                 << "\\\\srv\\x.conf"
                                                 << "\\\\srv\\x.conf";
    // Too short to have a second character, so the look at the second place must allow for a name
    // of length one.
    QTest::newRow("win: one character") << true << "C:\\home"
                                        << "a"
                                        << "C:\\home\\a";
    QTest::newRow("win: plain name") << true << "C:\\home"
                                     << "wenlo.conf"
                                     << "C:\\home\\wenlo.conf";
    // One leading backslash does not make a network name; two do. The name is joined as it stands,
    // which gives two backslashes in a row.
    QTest::newRow("win: single leading backslash joined") << true << "C:\\home"
                                                          << "\\x"
                                                          << "C:\\home\\\\x";
    // The separator is added without a look at the end of home, so a drive root yields a double
    // one. The next row shows the bare drive giving "C:\a.conf".
    QTest::newRow("win: home ending in backslash") << true << "C:\\"
                                                   << "a"
                                                   << "C:\\\\a";
    QTest::newRow("win: bare drive home") << true << "C:"
                                          << "a.conf"
                                          << "C:\\a.conf";
    // An empty name is joined like any other, and the result is home with a separator at its end.
    QTest::newRow("win: empty name") << true << "C:\\home"
                                     << ""
                                     << "C:\\home\\";

    QTest::newRow("posix: absolute unchanged") << false << "/home/me"
                                               << "/etc/x"
                                               << "/etc/x";
    QTest::newRow("posix: relative joined") << false << "/home/me"
                                            << "wenlo.conf"
                                            << "/home/me/wenlo.conf";
    QTest::newRow("posix: one character") << false << "/home/me"
                                          << "a"
                                          << "/home/me/a";
    QTest::newRow("posix: drive-like name is relative") << false << "/home/me"
                                                        << "C:\\x"
                                                        << "/home/me/C:\\x";
    // The same doubling as with a Windows drive root: "/" plus "/" plus "a".
    QTest::newRow("posix: root home") << false << "/"
                                      << "a"
                                      << "//a";
    QTest::newRow("posix: sub-folder") << false << "/h"
                                       << "d/f"
                                       << "/h/d/f";
}

void TestPathRules::fullPath()
{
    QFETCH(bool, windows);
    QFETCH(QString, home);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(rulesFor(windows).fullPath(home, name), expected);
}

// Unlike fullPath, this looks at the last character first and adds a separator only when it is
// missing.
void TestPathRules::withSeparator_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("expected");

    QTest::newRow("win: appended") << true << "C:\\AppData"
                                   << "C:\\AppData\\";
    QTest::newRow("win: already there") << true << "C:\\"
                                        << "C:\\";
    // Only the rule set's own separator counts as present, and the slashes already in the string
    // are not converted.
    QTest::newRow("win: slash is not a backslash") << true << "C:/a/"
                                                   << "C:/a/\\";
    QTest::newRow("posix: appended") << false << "/home/me/.config"
                                     << "/home/me/.config/";
    QTest::newRow("posix: root") << false << "/"
                                 << "/";
}

void TestPathRules::withSeparator()
{
    QFETCH(bool, windows);
    QFETCH(QString, dir);
    QFETCH(QString, expected);
    QCOMPARE(rulesFor(windows).withSeparator(dir), expected);
}

// Addresses are compared, not contents: native() must hand out the very object that windows() or
// posix() returns, not an equal copy.
void TestPathRules::nativeRules()
{
#ifdef Q_OS_WIN
    QCOMPARE(&PathRules::native(), &PathRules::windows());
#else
    QCOMPARE(&PathRules::native(), &PathRules::posix());
    QCOMPARE(PathRules::native().separator, QLatin1Char('/'));
#endif
}

// Plain strings need no application object, so none is created.
QTEST_APPLESS_MAIN(TestPathRules)
#include "tst_pathrules.moc"
