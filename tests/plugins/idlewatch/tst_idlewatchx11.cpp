// SPDX-License-Identifier: MIT
// idlewatch in the real host on a real X server: the idle time comes from the X server,
// the ticks from the plug-in's own timer, the input from xdotool.
#include "configfile.h"
#include "hostharness.h"
#include "mainwindow.h"

#include "platform/backend.h"
#include "wenlocore/wenlocore.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace Wenlo;

// Runs the host with idlewatch on a real X server and waits in real time while the status goes
// from Online to Away, to N/A and back. The settings are cut to one and two minutes to keep the
// wait short. Each status change is recorded with its time and the text then in the status box,
// and the checks read that record. Nothing else may move the pointer or type during the run, as
// that would restart the idle time.
class TestIdleWatchX11 : public QObject {
    Q_OBJECT

private slots:
    void awayThenNAThenBackOnMouseMove();
};

namespace {

// False also when xdotool cannot be started, since QProcess::execute() then returns a negative
// value.
bool moveMouse(int x, int y)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(x), QString::number(y)})
        == 0;
}

} // namespace

void TestIdleWatchX11::awayThenNAThenBackOnMouseMove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
    QString error;
    QVERIFY2(ConfigFile::write(config, {{"idlewatch", "AwayTime=1\nNATime=2\n"}}, &error),
             qPrintable(error));

    Host host(
        TestHarness::hostOptions(QStringLiteral("x11"), config, {QStringLiteral("idlewatch")}));

    // The idle time counts from here; the plug-in's first tick comes 10 s after it starts.
    QVERIFY(moveMouse(200, 200));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(host.start());
    QVERIFY2(host.messages().isEmpty(), qPrintable(host.messages().join(QLatin1Char('\n'))));
    QCOMPARE(host.desktop()->name(), "x11");
    QComboBox* shown = host.mainWindow()->statusBox();
    QCOMPARE(shown->currentText(), QLatin1String("Online"));

    struct Change {
        qint64 ms;
        unsigned status;
        QString shown;
    };
    std::vector<Change> changes;
    // The box is read inside the handler, so the test also shows that its text is already up to
    // date when the signal arrives.
    connect(&host, &Host::statusChanged, this, [&](unsigned s) {
        changes.push_back({clock.elapsed(), s, shown->currentText()});
    });

    // The limit lies above the latest N/A time accepted below, 132 s, so a late change fails on
    // its own time and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!changes.empty() && changes.back().status == StatusNA, 150000);
    QCOMPARE(changes.size(), std::size_t(2));
    QCOMPARE(changes[0].status, unsigned(StatusAway));
    QCOMPARE(changes[0].shown, QLatin1String("Away"));
    // Strictly more than a minute, at the first tick after it.
    QVERIFY2(changes[0].ms > 60000 && changes[0].ms < 72000,
             qPrintable(QString::number(changes[0].ms)));
    QCOMPARE(changes[1].shown, QLatin1String("N/A"));
    QVERIFY2(changes[1].ms > 120000 && changes[1].ms < 132000,
             qPrintable(QString::number(changes[1].ms)));
    for (unsigned i = 0; i < getContacts()->nClients(); ++i)
        QCOMPARE(getContacts()->getClient(i)->status, unsigned(StatusNA));

    QVERIFY(moveMouse(400, 300));
    // Taken after xdotool has finished, so its running time does not count as the plug-in's delay.
    const qint64 moved = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(changes.size() == 3, 15000);
    QCOMPARE(changes[2].status, unsigned(StatusOnline));
    QCOMPARE(changes[2].shown, QLatin1String("Online"));
    // One full tick of 10 s plus 500 ms of slack.
    QVERIFY2(changes[2].ms - moved <= 10500, qPrintable(QString::number(changes[2].ms - moved)));
    QCOMPARE(host.core()->globalStatus, unsigned(StatusOnline));
    qInfo("Away after %lld ms, N/A after %lld ms, Online %lld ms after the pointer moved",
          changes[0].ms, changes[1].ms, changes[2].ms - moved);
    // Stopped while `changes` and `clock` still exist: the connected lambda refers to them, and as
    // later locals they are destroyed before `host`.
    host.stop();
}

QTEST_MAIN(TestIdleWatchX11)
#include "tst_idlewatchx11.moc"
