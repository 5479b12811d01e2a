// SPDX-License-Identifier: MIT
// The home directory inside the host: the "-b:" option, the configuration file it names,
// and the help text.
#include "hostharness.h"
#include "instance.h"
#include "pluginoptions.h"

#include "platform/qt/backendfactory.h"
#include "platform/qt/notice.h"
#include "platform/sim/simdesktop.h"
#include "platform/win.h"
#include "wenlocore/wenlocore.h"
#include "wenlowidgets/editfile.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Wenlo;

namespace {

// Checks the home-directory plug-in at three depths: PluginOptions alone, a Host on the simulated
// desktop in this process, and the built executables run as child processes. init() gives each
// case a new temporary directory and points the user's folders into it, so what a run leaves
// behind can be looked for there. The child processes go through runWenlo() or a QProcess of the
// case's own, and are ended by SIGTERM only once they catch it. The cases about files of another
// owner need root and skip themselves otherwise.
const QString kPlugin = TestHarness::pluginPath(QStringLiteral("__storeroot"));

// A missing or unreadable file gives the same empty array as an empty one, so checks on its text
// fail instead of needing a separate test for the file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the process has a handler for SIGTERM (its SigCgt mask in /proc).
bool catchesTerminate(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has already gone has no status file and counts as not catching the signal.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The mask is hexadecimal and signal n is bit n - 1. SIGTERM is 15, so a mask of
        // 0000000000004000 shifted right by 14 leaves 1. The 7 skips the label "SigCgt:".
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

// Everything below `dir` that root owns, links included (not followed).
QStringList ownedByRoot(const QString& dir)
{
    QStringList found;
    // Hidden is needed for names such as .lock, and System for links whose target does not exist.
    // Without FollowSymlinks the walk does not leave the folder through a link. The folder itself
    // is not part of the result.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        struct stat st = {};
        // With stat() a user's link to a file of root's would be reported as root's, because the
        // target's owner would be read. An entry that vanishes during the walk is passed over.
        if (::lstat(QFile::encodeName(entry).constData(), &st) == 0 && st.st_uid == 0)
            found << entry;
    }
    return found;
}

// An exit code of -1 stands for a process that did not start, did not end in time or was ended by
// a signal. In the first two cases the error text stays empty as well.
struct Run {
    int exitCode = -1;
    QString errors;
};

// wenlo (its test build, which has it) with the home-directory plug-in on the simulated
// desktop, ended by SIGTERM once it takes it as a request to quit; with `asNobody` (root
// only) as the user nobody.
Run runWenlo(const QProcessEnvironment& env, const QStringList& arguments, bool asNobody = false)
{
    QProcess run;
    run.setProcessEnvironment(env);
    QStringList command{QStringLiteral(WENLO_BIN_DIR "/wenlo-sim"), QStringLiteral("--desktop"),
                        QStringLiteral("sim"), QStringLiteral("--load"), kPlugin};
    // setpriv changes the user and then executes wenlo in its own place, so the process id of the
    // QProcess is that of wenlo, and both the look into /proc and the signal reach the right
    // process. Clearing the groups keeps root's supplementary groups from still opening files to
    // it.
    if (asNobody)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                              QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")}
            + command;
    // Whatever comes first is the program: wenlo-sim as a rule, or setpriv with wenlo-sim among
    // its arguments.
    const QString program = command.takeFirst();
    run.start(program, command + arguments);
    Run result;
    if (!run.waitForStarted(10000))
        return result;
    // Terminated either way: a host that never caught the signal is killed by it, and that
    // shows in the exit code.
    static_cast<void>(QTest::qWaitFor([&] { return catchesTerminate(run.processId()); }, 10000));
    run.terminate();
    if (!run.waitForFinished(20000)) {
        // Waiting again after the kill collects the process before the QProcess object is
        // destroyed.
        run.kill();
        run.waitForFinished();
        return result;
    }
    // exitCode() means something only after a normal exit, so an end by signal is mapped to -1.
    result.exitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    result.errors = QString::fromLocal8Bit(run.readAllStandardError());
    return result;
}

} // namespace

// The cases share nothing but m_dir, which is new for each case and each data row.
class TestStoreRootHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pluginOption_data();
    void pluginOption();
    void isPluginOption_data();
    void isPluginOption();
    void helpListsTheOption();
    void optionKeepsTheConfiguration();
    void withoutOptionTheDefaultFolder();
    void folderChosenOnThePage();
    void executable();
    void executableWithoutHome_data();
    void executableWithoutHome();
    void executableAsRootInAUsersHome();
    void executableWithUnusableFolder_data();
    void executableWithUnusableFolder();
    void rootsRegistryInAUsersFolder_data();
    void rootsRegistryInAUsersFolder();

private:
    HostOptions hostOptions(const QStringList& arguments) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStoreRootHost::initTestCase()
{
    // Without the plug-in file the later cases would fail in less obvious ways, so the run stops
    // here.
    QVERIFY(QFileInfo::exists(kPlugin));
}

void TestStoreRootHost::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Everything of the user's goes below the test's own folder.
    TestHarness::useConfigHomeIn(*m_dir);
    // Only the name is set and the folder is not created; helpListsTheOption() relies on that when
    // it checks that nothing has appeared there.
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("user"))));
}

void TestStoreRootHost::cleanup()
{
    m_dir.reset();
}

// The options name the plug-in by its module name and leave the main window out. The arguments are
// the command line as the plug-in will get it through its "-b:" request.
HostOptions TestStoreRootHost::hostOptions(const QStringList& arguments) const
{
    HostOptions options = TestHarness::simHostOptions(QString(), {QStringLiteral("__storeroot")});
    options.showMainWindow = false;
    options.arguments = arguments;
    return options;
}

// "given" says whether the request is answered at all, which keeps an option with an empty
// argument apart from one that is absent.
void TestStoreRootHost::pluginOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("value");

    QTest::newRow("not given") << QStringList{} << false << QString();
    QTest::newRow("other option") << QStringList{QStringLiteral("-c:x")} << false << QString();
    QTest::newRow("argument") << QStringList{QStringLiteral("-b:/tmp/x")} << true << "/tmp/x";
    QTest::newRow("empty argument") << QStringList{QStringLiteral("-b:")} << true << QString();
    // With "-b:/a" and "-b:/b" the later one wins and the value is "/b".
    QTest::newRow("the last one counts")
        << QStringList{QStringLiteral("-b:/a"), QStringLiteral("-b:/b")} << true << "/b";
    // Only the prefix "-b:" is cut off; a colon further on belongs to the argument.
    QTest::newRow("argument with colon and spaces")
        << QStringList{QStringLiteral("-b:/a b:c")} << true << "/a b:c";
    QTest::newRow("non-ASCII argument")
        << QStringList{QStringLiteral("-b:/tmp/Überall")} << true << "/tmp/Überall";
    QTest::newRow("case matters") << QStringList{QStringLiteral("-B:/x")} << false << QString();
}

void TestStoreRootHost::pluginOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, given);
    QFETCH(QString, value);

    PluginOptions options(arguments);
    // A marker text shows whether the value was written: for an option that is not given it has to
    // come back unchanged.
    std::string received = "untouched";
    CommandLineOption request{"-b:", "Set home directory", &received};
    // Sent the way a plug-in asks for its option: the request travels as the payload, and the
    // answer is written through its pointer to received.
    Event event(EventCommandLineOption, &request);
    void* result = event.process();
    QCOMPARE(result != nullptr, given);
    if (given)
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(received)), value);
    else
        QCOMPARE(received, std::string("untouched"));

    // Asked again: listed once.
    event.process();
    QCOMPARE(options.asked().size(), std::size_t(1));
    QCOMPARE(options.asked().front().option, std::string("-b:"));
    QCOMPARE(options.asked().front().descr, std::string("Set home directory"));
}

// A plug-in option is a dash, a letter and a colon, with or without an argument behind it. "-b"
// lacks the colon, "-1:" has a digit and "b:dir" lacks the dash.
void TestStoreRootHost::isPluginOption_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("expected");

    QTest::newRow("-b:dir") << "-b:dir" << true;
    QTest::newRow("-b:") << "-b:" << true;
    QTest::newRow("--plugins") << "--plugins" << false;
    QTest::newRow("-b") << "-b" << false;
    QTest::newRow("-1:") << "-1:" << false;
    QTest::newRow("file name") << "b:dir" << false;
}

void TestStoreRootHost::isPluginOption()
{
    QFETCH(QString, argument);
    QFETCH(bool, expected);
    QCOMPARE(PluginOptions::isPluginOption(argument), expected);
}

void TestStoreRootHost::helpListsTheOption()
{
    const QString help = PluginOptions::probeHelpText(hostOptions({}));
    // The pattern asks for a line of its own, indented by two spaces. The \S* lets a placeholder
    // for the argument stand directly after "-b:".
    QVERIFY2(
        help.contains(QRegularExpression(QStringLiteral("\\n  -b:\\S*\\s+Set home directory\\n"))),
        qPrintable(help));
    // Finding out touched nothing of the user's.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("xdg"))));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("user"))));

    // With no plug-in loaded nobody asks for an option, so there is no help text to show.
    HostOptions none = hostOptions({});
    none.loadPlugins = false;
    QCOMPARE(PluginOptions::probeHelpText(none), QString());
}

void TestStoreRootHost::optionKeepsTheConfiguration()
{
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const QStringList arguments{QStringLiteral("-b:") + home};
    {
        // The block ends the first host before the second one starts on the same folder, so the
        // second has to take the status from the file.
        Host host(hostOptions(arguments));
        QVERIFY(host.start());
        QCOMPARE(host.configPath(), home + QStringLiteral("/wenlo.conf"));
        host.setStatus(StatusAway);
        host.stop();
    }
    // Status=30 is how StatusAway is written in the file. The file's text is given as the failure
    // message.
    QVERIFY2(readFile(home + QStringLiteral("/wenlo.conf")).contains("Status=30"),
             readFile(home + QStringLiteral("/wenlo.conf")).constData());
    // An existing folder named on the command line needs no default one.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("xdg/wenlo"))));
    {
        Host host(hostOptions(arguments));
        QVERIFY(host.start());
        QCOMPARE(host.core()->globalStatus, unsigned(StatusAway));
        host.stop();
    }
}

void TestStoreRootHost::withoutOptionTheDefaultFolder()
{
    Host host(hostOptions({}));
    QVERIFY(host.start());
    const QString defaultDir = m_dir->filePath(QStringLiteral("xdg/wenlo"));
    QCOMPARE(host.configPath(), defaultDir + QStringLiteral("/wenlo.conf"));
    host.stop();
    // The file is looked for after stop(), which saves the configuration.
    QVERIFY(QFileInfo(defaultDir + QStringLiteral("/wenlo.conf")).isFile());
}

// Choosing a folder on the page and accepting the dialog saves the configuration there and
// the folder in the per-user store.
void TestStoreRootHost::folderChosenOnThePage()
{
    const QString chosen = m_dir->filePath(QStringLiteral("chosen"));
    // The folder has to exist before OK, since the page replaces a missing one by the default.
    QVERIFY(QDir().mkpath(chosen));
    Host host(hostOptions({}));
    QVERIFY(host.start());
    host.setStatus(StatusDND);
    QDialog* dialog = host.createSettingsDialog();
    QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("Form1"));
    // The class is checked by name because the page comes out of the loaded plug-in, and its
    // header is not included here.
    QVERIFY(page && page->inherits("StoreRootConfig"));
    auto* box = page->findChild<QCheckBox*>(QStringLiteral("chkDefault"));
    auto* editor = page->findChild<EditFile*>(QStringLiteral("edtPath"));
    QVERIFY(box && editor);
    QVERIFY(box->isChecked());
    box->setChecked(false);
    // The separator at the end is typed on purpose: the paths checked below must come out with a
    // single one.
    editor->setText(chosen + QLatin1Char('/'));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();

    // Saved within a second of the status change before it.
    QTRY_COMPARE(host.configPath(), chosen + QStringLiteral("/wenlo.conf"));
    QTRY_VERIFY(readFile(chosen + QStringLiteral("/wenlo.conf")).contains("Status=20"));
    win::DWORD type = 0;
    std::string data;
    // Read from the simulated desktop of this host, where the plug-in has written the folder. The
    // data ends in the null of a REG_SZ, hence the extra character in the comparison.
    QVERIFY(TestHarness::simDesktopOf(host)->getValue("Software\\Wenlo", "Path", &type, &data));
    QCOMPARE(type, win::REG_SZ);
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(data)), chosen + QChar(0));
    // The event replaces a bare name in place by its full path, so "history" becomes
    // "<chosen>/history" while the host is still running.
    std::string name = "history";
    Event homePath(EventHomePath, &name);
    QVERIFY(homePath.process());
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(name)),
             chosen + QStringLiteral("/history"));
    // A later start finds this host in the folder chosen, and none in the one before.
    InstanceLock later;
    QString why;
    // Busy shows that the running host took the lock of its new folder, and Owned for the old
    // folder shows that it let go of the former one. Holding on to the old lock would block a
    // start there for no reason.
    QCOMPARE(later.claim(chosen + QStringLiteral("/wenlo.conf"), &why, false),
             InstanceLock::Claim::Busy);
    QCOMPARE(later.claim(m_dir->filePath(QStringLiteral("xdg/wenlo/wenlo.conf")), &why, false),
             InstanceLock::Claim::Owned);
    // The lock on the old folder is given back before the host stops.
    later.release();
    host.stop();
}

void TestStoreRootHost::executable()
{
    const QString wenlo = QStringLiteral(WENLO_BIN_DIR "/wenlo");
    // Its test build, with the simulated desktop.
    const QString wenloSim = QStringLiteral(WENLO_BIN_DIR "/wenlo-sim");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("user")));
    // Qt draws into memory with this platform, so the child processes need no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess help;
    help.setProcessEnvironment(env);
    // The options come from plug-ins, so the help can list "-b:" only when the plug-in is loaded
    // for this run too.
    help.start(wenlo, {QStringLiteral("--help"), QStringLiteral("--load"), kPlugin});
    QVERIFY(help.waitForFinished(20000));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("--plugins <dir>")), qPrintable(text));
    QVERIFY2(
        text.contains(QRegularExpression(QStringLiteral("\\n  -b:\\S*\\s+Set home directory"))),
        qPrintable(text));

    // The space in the name shows that the argument reaches the plug-in whole; QProcess passes its
    // list on without a shell that would split it.
    const QString home = m_dir->filePath(QStringLiteral("home dir"));
    QVERIFY(QDir().mkpath(home));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(wenloSim,
              {QStringLiteral("-b:") + home, QStringLiteral("--desktop"), QStringLiteral("sim"),
               QStringLiteral("--load"), kPlugin});
    QVERIFY(run.waitForStarted(10000));
    // End it the way a session ends it, once it takes SIGTERM as a request to quit.
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(run.processId()), 10000);
    run.terminate();
    QVERIFY(run.waitForFinished(20000));
    // A process killed by the signal would report a crash exit, so this check tells a proper quit
    // from a sudden end.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QVERIFY2(readFile(home + QStringLiteral("/wenlo.conf")).startsWith("# wenlo configuration"),
             run.readAllStandardError().constData());
    // With an existing folder named on the command line, the default one is not created even in a
    // full run.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("xdg/wenlo"))));
}

void TestStoreRootHost::executableWithoutHome_data()
{
    // "said" is text expected among the errors, where empty means that no word about memory may
    // appear. "savedIn" is the folder that must hold the configuration afterwards, where empty
    // means that it was written nowhere.
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("savedIn");

    // "-" leaves the variable unset; <file> is an existing file, <folder> an empty folder.
    const QString memory = QStringLiteral("kept in memory only");
    QTest::newRow("HOME unset") << "-"
                                << "-" << QStringList() << "HOME is not set" << QString();
    QTest::newRow("HOME empty") << ""
                                << "-" << QStringList() << "HOME is empty" << QString();
    QTest::newRow("HOME a file") << "<file>"
                                 << "-" << QStringList() << "HOME (<file>) cannot be used"
                                 << QString();
    QTest::newRow("XDG_CONFIG_HOME a file")
        << "<folder>"
        << "<file>" << QStringList() << "XDG_CONFIG_HOME (<file>) is not a folder" << QString();
    // The lock file's place is taken by a folder that the test creates, so the lock cannot be
    // opened and the settings beside it are not read.
    QTest::newRow("default folder unusable")
        << "<folder>"
        << "<folder>/xdg" << QStringList()
        << "The configuration folder <folder>/xdg/wenlo cannot be used: <folder>/xdg/wenlo/.lock "
           "is not a regular file. The settings in it were not read."
        << QString();
    QTest::newRow("HOME unset, -b: names a folder")
        << "-"
        << "-" << QStringList{QStringLiteral("-b:<folder>")} << QString() << "<folder>";
    QTest::newRow("HOME unset, --config names a file")
        << "-"
        << "-" << QStringList{QStringLiteral("--config"), QStringLiteral("<folder>/wenlo.conf")}
        << QString() << "<folder>";
    // A wrong folder given by hand is not replaced by another one; the run goes on in memory and
    // names the option in its message.
    QTest::newRow("HOME unset, -b: names a file")
        << "-"
        << "-" << QStringList{QStringLiteral("-b:<file>")}
        << "the folder <file> given with -b: cannot be used: it is not a folder" << QString();
}

// No usable home: the run says why and writes nothing, neither into the file system's root
// nor into the installed data folder that every user shares; a folder or file named on the
// command line still takes the configuration.
void TestStoreRootHost::executableWithoutHome()
{
    QFETCH(QString, home);
    QFETCH(QString, configHome);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QFETCH(QString, savedIn);
    const QString file = m_dir->filePath(QStringLiteral("a file"));
    const QString folder = m_dir->filePath(QStringLiteral("folder"));
    // One call makes two fixtures: the folder itself, and in it a default folder whose .lock is a
    // directory and not a regular file.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/xdg/wenlo/.lock")));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Takes the text by value because replace() changes it in place.
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("<file>"), file)
            .replace(QLatin1String("<folder>"), folder);
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An unset variable and an empty one are different rows, so "-" removes the name from the
    // environment while an empty text is inserted as it is.
    for (const auto& [name, value] : {std::pair{QStringLiteral("HOME"), home},
                                      std::pair{QStringLiteral("XDG_CONFIG_HOME"), configHome}}) {
        if (value == QLatin1String("-"))
            env.remove(name);
        else
            env.insert(name, expand(value));
    }
    for (QString& a : arguments)
        a = expand(a);
    const QString sharedData = QStringLiteral(WENLO_BIN_DIR "/../share/wenlo/wenlo.conf");
    // The machine may already have this folder, so only its appearance during the run counts
    // against wenlo.
    const bool rootConfigBefore = QFileInfo::exists(QStringLiteral("/.config/wenlo"));

    const Run run = runWenlo(env, arguments);
    // Keeping the settings in memory is no failure: also the rows without a usable folder end with
    // 0.
    QCOMPARE(run.exitCode, 0);
    if (said.isEmpty()) {
        QVERIFY2(!run.errors.contains(QLatin1String("memory only")), qPrintable(run.errors));
    } else {
        QVERIFY2(run.errors.contains(expand(said)), qPrintable(run.errors));
        QVERIFY2(run.errors.contains(QLatin1String("kept in memory only")), qPrintable(run.errors));
    }
    QVERIFY(!QFileInfo::exists(sharedData));
    if (!rootConfigBefore)
        QVERIFY(!QFileInfo::exists(QStringLiteral("/.config/wenlo")));
    if (savedIn.isEmpty()) {
        // Both places below the folder are checked, the one a "-b:" would use and the default one
        // below xdg.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/wenlo.conf")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/xdg/wenlo/wenlo.conf")));
    } else {
        QVERIFY2(readFile(expand(savedIn) + QStringLiteral("/wenlo.conf"))
                     .startsWith("# wenlo configuration"),
                 qPrintable(run.errors));
    }
}

// Root with a user's HOME (sudo keeping it): the user planted a link to a file of root's as
// the lock file and a link to a file yet to be made as the configuration. Root changes
// neither, makes no file, leaves nothing of its own in the user's home and says why.
void TestStoreRootHost::executableAsRootInAUsersHome()
{
    if (::geteuid() != 0)
        QSKIP("needs root: the rule holds for root only");
    const QString home = m_dir->filePath(QStringLiteral("user"));
    const QString wenloDir = home + QStringLiteral("/.config/wenlo");
    QVERIFY(QDir().mkpath(wenloDir));
    const QString rootsFile = m_dir->filePath(QStringLiteral("root-only"));
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QFile secret(rootsFile);
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    // Opening the lock through this link for writing would reach a file that only root may change.
    QVERIFY(QFile::link(rootsFile, wenloDir + QStringLiteral("/.lock")));
    // The target does not exist, so a save that followed the link would create it as root, and
    // that is checked below.
    QVERIFY(QFile::link(elsewhere, wenloDir + QStringLiteral("/wenlo.conf")));
    QProcess chown;
    // With -h the links themselves change owner. Their target keeps root as its owner, which is
    // what makes the link worth testing.
    chown.start(QStringLiteral("chown"),
                {QStringLiteral("-R"), QStringLiteral("-h"), QStringLiteral("nobody"), home});
    QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
    // Confirms the starting point: nothing below the home is root's, so whatever the same check
    // finds after the run was made by it.
    QCOMPARE(ownedByRoot(home), QStringList());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    // Removed because init() has set it for this process; without it the configuration folder is
    // found through HOME, as .config/wenlo below it.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // What Qt and the font library keep for themselves stays out of the picture.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir->filePath(QStringLiteral("cache")));
    const Run run = runWenlo(env, {});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(readFile(rootsFile), QByteArray("secret"));
    QVERIFY(!QFileInfo::exists(elsewhere));
    QCOMPARE(ownedByRoot(home), QStringList());
    QVERIFY2(run.errors.contains(QStringLiteral("%1 belongs to user nobody").arg(wenloDir)),
             qPrintable(run.errors));
    QVERIFY2(run.errors.contains(QLatin1String("kept in memory only")), qPrintable(run.errors));

    // The user's folder named with -b: is read, and said at start to take no changes.
    const QString given = m_dir->filePath(QStringLiteral("given"));
    QVERIFY(QDir().mkpath(given));
    // A small valid configuration with a status that is not the default. It is compared byte for
    // byte after the run.
    const QByteArray saved = "# wenlo configuration\n[_core]\nStatus=30\n";
    QFile conf(given + QStringLiteral("/wenlo.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly) && conf.write(saved) == saved.size());
    conf.close();
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody"), given});
    QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
    const Run named = runWenlo(env, {QStringLiteral("-b:") + given});
    // The save at the end fails, and says so.
    QCOMPARE(named.exitCode, 1);
    QVERIFY2(named.errors.contains(QStringLiteral("The configuration in %1 was read, but the "
                                                  "changes of this run cannot be saved there: "
                                                  "%1 belongs to user nobody")
                                       .arg(given)),
             qPrintable(named.errors));
    QCOMPARE(readFile(given + QStringLiteral("/wenlo.conf")), saved);
    QCOMPARE(ownedByRoot(given), QStringList());
}

void TestStoreRootHost::executableWithUnusableFolder_data()
{
    // "lock" says whose .lock lies in the folder: "root's", "user's" or "none". With "readOnly"
    // the folder itself loses its write permission. In "said", <dir> stands for the folder's path.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("exitCode");

    // The user's own folder with a saved status in it; what stands in the way.
    QTest::newRow("lock file left by root")
        << "root's" << false
        << "The configuration folder <dir> cannot be used: cannot open <dir>/.lock: "
           "Permission denied. The settings in it were not read. The changes of this run are "
           "kept in memory only"
        << 0;
    // The folder's permissions forbid new files, so the lock cannot be made and the settings are
    // left unread, although the file that holds them could be opened.
    QTest::newRow("read-only folder without a lock file")
        << "none" << true
        << "The configuration folder <dir> cannot be used: cannot open <dir>/.lock: "
           "Permission denied. The settings in it were not read."
        << 0;
    // The lock file opens, so the folder counts as usable: its settings are read, and the
    // save at the end fails (and says so).
    QTest::newRow("read-only folder with its lock file")
        << "user's" << true
        << "The configuration folder <dir> is read-only: its settings were read, but the "
           "changes of this run cannot be saved there."
        << 1;
}

// A user whose default folder cannot be used hears at start why, whether its settings were
// read, and where the run's changes go; nothing of the folder is changed.
void TestStoreRootHost::executableWithUnusableFolder()
{
    QFETCH(QString, lock);
    QFETCH(bool, readOnly);
    const bool rootsLock = lock == QLatin1String("root's");
    QFETCH(QString, said);
    QFETCH(int, exitCode);
    // Only root can give files to another user and then start wenlo as that user.
    if (::geteuid() != 0)
        QSKIP("needs root, to run wenlo as another user with a file of root's in its folder");
    const QString home = m_dir->filePath(QStringLiteral("user"));
    const QString dir = home + QStringLiteral("/.config/wenlo");
    QVERIFY(QDir().mkpath(dir));
    const QByteArray saved = "# wenlo configuration\n[_core]\nStatus=30\n";
    QFile conf(dir + QStringLiteral("/wenlo.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly) && conf.write(saved) == saved.size());
    conf.close();
    // An empty lock file is enough. The QFile closes it at the end of the block, before its owner
    // is changed.
    if (lock != QLatin1String("none")) {
        QFile file(dir + QStringLiteral("/.lock"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QProcess chown;
    chown.start(QStringLiteral("chown"),
                {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), home});
    QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
    // Has to follow the recursive chown, which would hand the lock to the user again. Mode 0644
    // lets the user read the file but not write to it, so opening it for writing is denied.
    if (rootsLock) {
        QVERIFY(::chown(QFile::encodeName(dir + QStringLiteral("/.lock")).constData(), 0, 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir + QStringLiteral("/.lock")).constData(), 0644) == 0);
    }
    // Mode 0555 allows listing and entering but no new entries. A lock file already there can
    // still be opened, and that separates the last two rows.
    if (readOnly)
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0555) == 0);
    // The user must reach its home below the test's folder.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // Points to a folder that belongs to the user, where an inherited value could name one that
    // only root may enter.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    const Run run = runWenlo(env, {}, true);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(QString(said).replace(QLatin1String("<dir>"), dir)),
             qPrintable(run.errors));
    // Whether the settings were read or not, the saved file has to be the same byte for byte.
    QCOMPARE(readFile(dir + QStringLiteral("/wenlo.conf")), saved);
    QVERIFY(!QFileInfo::exists(QStringLiteral(WENLO_BIN_DIR "/../share/wenlo/wenlo.conf")));
}

void TestStoreRootHost::rootsRegistryInAUsersFolder_data()
{
    // Exactly one flag is set in each row: either the whole configuration folder is the user's, or
    // it is root's and only the link in it is the user's.
    QTest::addColumn<bool>("userFolder");
    QTest::addColumn<bool>("userLink");
    QTest::newRow("the user's folder") << true << false;
    QTest::newRow("a user's link in root's folder") << false << true;
}

// The per-user store that keeps the chosen folder, as root with a user's configuration
// folder: nothing is written into it or through the user's link, and the store says why.
void TestStoreRootHost::rootsRegistryInAUsersFolder()
{
    QFETCH(bool, userFolder);
    QFETCH(bool, userLink);
    if (::geteuid() != 0)
        QSKIP("needs root: the rule holds for root only");
    const QString config = m_dir->filePath(QStringLiteral("xdg"));
    const QString store = config + QStringLiteral("/wenlo");
    QVERIFY(QDir().mkpath(store));
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    // The link points to a file that does not exist, so writing through it would show as a new
    // file.
    if (userLink)
        QVERIFY(QFile::link(elsewhere, store + QStringLiteral("/registry.ini")));
    QProcess chown;
    chown.start(QStringLiteral("chown"),
                {QStringLiteral("-R"), QStringLiteral("-h"), QStringLiteral("nobody"),
                 userFolder ? config : store + QStringLiteral("/registry.ini")});
    QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);

    QStringList told;
    // The handler is a lambda without captures and cannot reach a local variable by itself. The
    // static pointer leads it to the list of this call.
    static QStringList* g_told = nullptr;
    g_told = &told;
    platform::setNoticeHandler([](const QString& text) { *g_told << text; });
    std::unique_ptr<platform::Backend> desktop = platform::createBackend("toolkit");
    QVERIFY(desktop);
    // The registry calls of win:: go to the backend set here, so it has to be in place before the
    // key is created.
    platform::setBackend(desktop.get());
    win::HKEY key = nullptr;
    const auto result = win::RegCreateKeyExA(win::HKEY_CURRENT_USER, "Software\\Wenlo", 0, nullptr,
                                             0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // Taken back before the checks, because a failing QVERIFY leaves the function at once.
    // Otherwise the global backend and the handler would go on pointing at objects that no longer
    // exist.
    platform::setBackend(nullptr);
    platform::setNoticeHandler(nullptr);
    g_told = nullptr;
    // Creating the key fails outright, so the caller learns that nothing was kept instead of
    // losing it silently.
    QVERIFY(result != win::ERROR_SUCCESS);
    QVERIFY(!QFileInfo::exists(elsewhere));
    // Nothing of root's below the user's folder, nor beside the user's link.
    QCOMPARE(ownedByRoot(userFolder ? config : store), QStringList());
    // The message has to name the owner of the folder or link, which is the reason for the
    // refusal.
    QVERIFY2(!told.filter(QStringLiteral("nobody")).isEmpty(), qPrintable(told.join('\n')));
}

QTEST_MAIN(TestStoreRootHost)
#include "tst_storeroothost.moc"
