// The wenlo executable as a user runs it: options, start and stop with every plug-in,
// and a configuration that survives being killed in the middle of a save.
#include "configfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Wenlo;

namespace {

const QString wenlo = QStringLiteral(WENLO_BIN_DIR "/wenlo");

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

class TestWenlo : public QObject {
    Q_OBJECT
private slots:
    void helpListsOptions()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo, {QStringLiteral("--help")});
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
        for (const QString& f : files)
            QVERIFY2(out.contains(QFileInfo(f).completeBaseName().toUtf8() + ": "),
                     out.constData());
    }

    void unknownDesktopIsRefused()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo,
                {QStringLiteral("--desktop"), QStringLiteral("wayland"),
                 QStringLiteral("--no-plugins")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("--desktop wants x11 or sim"));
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
        QCOMPARE(p.readAllStandardOutput(), QByteArray("fixture: Fixture 0.9.1\n"));
    }

    void startsAndStopsWithEveryPlugin()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QProcess p;
        QProcessEnvironment env = offscreen();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
        p.setProcessEnvironment(env);
        p.start(wenlo,
                {QStringLiteral("--plugins"), QStringLiteral(WENLO_PLUGIN_DIR),
                 QStringLiteral("--config"), config});
        QVERIFY(p.waitForStarted(10000));
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
        QVERIFY(sections.count("_core"));
    }

    void killedWhileSavingLeavesAWholeFile()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        // A large settings text makes every save take a while.
        const std::string name(2 << 20, 'n');
        ConfigFile::Sections initial;
        initial["fixture"] = "Name=\"" + name + "\"\nCount=1\n";
        QString error;
        QVERIFY(ConfigFile::write(config, initial, &error));
        auto* rng = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            QProcess p;
            p.setProcessEnvironment(offscreen());
            p.start(wenlo,
                    {QStringLiteral("--load"), QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so"),
                     QStringLiteral("--config"), config, QStringLiteral("--autosave"),
                     QStringLiteral("0.005")});
            QVERIFY(p.waitForStarted(10000));
            QTest::qWait(300 + int(rng->bounded(200)));
            p.kill();
            QVERIFY(p.waitForFinished(10000));
            ConfigFile::Sections sections;
            QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
            QVERIFY(sections.count("fixture"));
            QCOMPARE(sections["fixture"], initial["fixture"]);
        }
        // No temporary file is left behind in a way that is read as the configuration.
        QVERIFY(QFile::exists(config));
    }
};

QTEST_GUILESS_MAIN(TestWenlo)
#include "tst_wenlo.moc"
