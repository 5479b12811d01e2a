// The wenlo executable as a user runs it: options, start and stop with every plug-in,
// and a configuration that survives being killed in the middle of a save.
#include "configfile.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Wenlo;

namespace {

using TestFiles::contents;

// The directory is a string literal from the build, joined at compile time, so the search path
// plays no part in which executable runs.
const QString wenlo = QStringLiteral(WENLO_BIN_DIR "/wenlo");

// Qt's offscreen platform lets a graphical program run without a display; everything else is
// inherited from the test's environment.
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Starts wenlo, lets it run a moment, ends it with SIGTERM as a desktop session does; false
// when it did not end (it is killed then).
bool runAndTerminate(QProcess& p, const QStringList& arguments)
{
    p.setProcessEnvironment(offscreen());
#if !defined(__SANITIZE_ADDRESS__)
    // A build that reads an endless device fails here instead of taking the machine's memory.
    p.setChildProcessModifier([] {
        // The modifier runs in the child before wenlo is executed, so the test itself is not
        // limited. 4 << 30 is 4 GiB and would overflow an int, hence the casts. AddressSanitizer
        // reserves far more address space than that, so its builds go without the limit.
        const rlimit limit = {rlim_t(4) << 30, rlim_t(4) << 30};
        ::setrlimit(RLIMIT_AS, &limit);
    });
#endif
    p.start(wenlo, arguments);
    if (!p.waitForStarted(10000))
        return false;
    // Time to get past start-up, so that SIGTERM meets a running application; with an autosave
    // interval given, saves can happen in this span too.
    QTest::qWait(1500);
    ::kill(pid_t(p.processId()), SIGTERM);
    if (p.waitForFinished(15000))
        return true;
    // The process is killed and waited for, so that the caller gets back a finished QProcess whose
    // output can still be read.
    p.kill();
    p.waitForFinished(5000);
    return false;
}

} // namespace

// Nothing is shared between the tests: each starts its own processes, and those that pass --config
// point it into a directory or disk made for that test.
class TestWenlo : public QObject {
    Q_OBJECT
private slots:
    void helpListsOptions()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo, {QStringLiteral("--help")});
        // Also false when the program could not be started, so no separate check of the start is
        // needed.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput();
        for (const char* option : {"--plugins", "--load", "--no-plugins", "--desktop", "--config",
                                   "--list-plugins", "--autosave"})
            QVERIFY2(out.contains(option), option);
    }

    void listsBuiltPlugins()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo,
                {QStringLiteral("--list-plugins"), QStringLiteral("--plugins"),
                 QStringLiteral(WENLO_PLUGIN_DIR)});
        QVERIFY(p.waitForFinished(20000));
        const QByteArray out = p.readAllStandardOutput();
        QCOMPARE(p.exitCode(), 0);
        const QStringList files = QDir(QStringLiteral(WENLO_PLUGIN_DIR))
                                      .entryList({QStringLiteral("*.so")}, QDir::Files);
        // The directory itself says what must be listed, so a new plug-in is covered without a
        // change here. A file update.so, for example, must appear as "update: ".
        for (const QString& f : files)
            QVERIFY2(out.contains(QFileInfo(f).completeBaseName().toUtf8() + ": "),
                     out.constData());
    }

    void loadsOneFile()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo,
                {QStringLiteral("--list-plugins"), QStringLiteral("--load"),
                 QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        // The whole output is compared, so --load without --plugins has to list this one file and
        // nothing besides.
        QCOMPARE(p.readAllStandardOutput(), QByteArray("fixture: Fixture 0.9.1\n"));
    }

    void startsAndStopsWithEveryPlugin()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QProcess p;
        QProcessEnvironment env = offscreen();
        // Keeps whatever goes by this variable, rather than by --config, inside the temporary
        // directory and away from the user's own settings.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
        p.setProcessEnvironment(env);
        p.start(wenlo,
                {QStringLiteral("--plugins"), QStringLiteral(WENLO_PLUGIN_DIR),
                 QStringLiteral("--config"), config});
        QVERIFY(p.waitForStarted(10000));
        QTest::qWait(1500);
        // Must come before the kill: processId() is 0 for a process that has ended, and kill()
        // with 0 would signal the test's whole process group.
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
        // The directory started out empty, so this section can only come from a save made by the
        // run.
        QVERIFY(sections.count("_core"));
    }

    void specialConfigurationDoesNotHang_data()
    {
        // Each kind can block a plain read in its own way: opening a FIFO waits for a writer that
        // never comes, and /dev/zero has no end.
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to an endless device") << "zero";
    }

    void specialConfigurationDoesNotHang()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(config).constData(), 0600) == 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), config));
        QProcess p;
        const bool ended = runAndTerminate(
            p, {QStringLiteral("--no-plugins"), QStringLiteral("--config"), config});
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(ended, "wenlo did not end on SIGTERM");
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
        QVERIFY2(
            err.contains(QFile::encodeName(config) + " is not a regular file; it was moved to "),
            err.constData());
        // Set aside as it was (the FIFO, or the link), and a real file saved in its place.
        const QStringList aside = QDir(dir.path())
                                      .entryList({QStringLiteral("wenlo.conf.broken-*")},
                                                 QDir::AllEntries | QDir::System);
        // QDir::System is needed because AllEntries alone leaves out FIFOs and devices. Exactly
        // one entry means the file was set aside once, and first() below relies on it.
        QCOMPARE(aside.size(), 1);
        const QFileInfo moved(dir.filePath(aside.first()));
        // isFile() follows links while isSymLink() looks at the link itself, so the second case
        // proves that the link was moved and not its target copied.
        QVERIFY(kind == QLatin1String("fifo") ? !moved.isFile() : moved.isSymLink());
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
        QVERIFY(sections.count("_core"));
    }

    void fullDiskAtExitIsReported()
    {
        TestFiles::SmallDisk disk("size=64k");
        if (!disk.mounted())
            QSKIP("mounting a small tmpfs needs root");
        const QString config = disk.path() + QStringLiteral("/wenlo.conf");
        // 9.9 KiB, most of it a plug-in's section that every save writes back.
        ConfigFile::Sections initial;
        // Each line takes 47 bytes plus the digits of its number: 200 x 47 + 490 = 9,890 bytes,
        // well over the 4,096 left free below, so a second copy cannot fit beside the first.
        for (int i = 0; i < 200; ++i)
            initial["other"] += "Key" + std::to_string(i) + "=\"" + std::string(40, 'x') + "\"\n";
        QString error;
        QVERIFY(ConfigFile::write(config, initial, &error));
        const QByteArray before = contents(config);
        QVERIFY(before.size() > 9000);
        QVERIFY(disk.fillLeaving(4096));
        QProcess p;
        // True means that wenlo ended by itself on SIGTERM: failing saves must neither hang it nor
        // keep it from leaving.
        QVERIFY(runAndTerminate(p,
                                {QStringLiteral("--no-plugins"), QStringLiteral("--config"), config,
                                 QStringLiteral("--autosave"), QStringLiteral("0.3")}));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Code 1 with a normal exit: the failed save is reported to the caller, not turned into a
        // crash or passed over.
        QVERIFY2(p.exitCode() == 1, err.constData());
        QVERIFY2(err.contains("cannot save " + QFile::encodeName(config) + ": "
                              + QByteArray(std::strerror(ENOSPC))),
                 err.constData());
        // Byte for byte the old file, so a save that runs out of room must not have truncated or
        // partly overwritten it.
        QCOMPARE(contents(config), before);
    }

    void killedWhileSavingLeavesAWholeFile()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        // A large settings text makes every save take a while.
        const std::string name(2 << 20, 'n');
        ConfigFile::Sections initial;
        // Every save has to reproduce this text exactly, because the check at the end of each
        // round compares against it.
        initial["fixture"] = "Name=\"" + name + "\"\nCount=1\n";
        QString error;
        QVERIFY(ConfigFile::write(config, initial, &error));
        auto* rng = QRandomGenerator::global();
        // The file is not written anew between rounds: each run starts from what the last kill
        // left, so any damage would carry over and show.
        for (int round = 0; round < 20; ++round) {
            QProcess p;
            p.setProcessEnvironment(offscreen());
            p.start(wenlo,
                    {QStringLiteral("--load"), QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so"),
                     QStringLiteral("--config"), config, QStringLiteral("--autosave"),
                     QStringLiteral("0.005")});
            QVERIFY(p.waitForStarted(10000));
            // bounded(200) gives 0 to 199, so the kill comes 300 to 499 ms after the start and
            // lands at a different point of the save cycle from round to round.
            QTest::qWait(300 + int(rng->bounded(200)));
            // On Unix this is SIGKILL, which cannot be handled, so there is no orderly exit and no
            // last save to repair the file.
            p.kill();
            QVERIFY(p.waitForFinished(10000));
            ConfigFile::Sections sections;
            QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
            // Checked first because operator[] on the next line would quietly add an empty section
            // if it were absent.
            QVERIFY(sections.count("fixture"));
            // Old and new contents are the same, so this holds whether the kill came before or
            // after the file was replaced; a cut-off text of 2 MiB would differ.
            QCOMPARE(sections["fixture"], initial["fixture"]);
        }
        // No temporary file is left behind in a way that is read as the configuration.
        QVERIFY(QFile::exists(config));
    }
};

// The test draws nothing itself, but qWait and QProcess need the event loop of a core application.
QTEST_GUILESS_MAIN(TestWenlo)
#include "tst_wenlo.moc"
