// SPDX-License-Identifier: MIT
// idlewatch inside the real host, on the simulated desktop.
#include "configfile.h"
#include "hostharness.h"
#include "mainwindow.h"
#include "onlinealert.h"

#include "platform/sim/simdesktop.h"
#include "wenlocore/wenlocore.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Wenlo;

// Runs a real Host with the idlewatch plug-in on the simulated desktop and checks what reaches the
// main window, the online alerts and the settings dialog. Each test first calls startHost(), which
// writes a config file and starts the Host from it. Idle time is then driven through tickAtIdle(),
// which needs that started Host. The temporary directory is shared by all tests, so init() removes
// the config file and empties the contact list, while cleanup() ends the Host.
class TestIdleWatchHost : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusFollowsIdleInTheMainWindow();
    void onlineAlertAsksFirst_data();
    void onlineAlertAsksFirst();
    void alertGoesByItself();
    void settingsDialogStoresMinutes();

private:
    bool startHost(const QByteArray& idlewatchSettings);
    void tickAtIdle(unsigned seconds);
    QString shownStatus() const { return m_host->mainWindow()->statusBox()->currentText(); }

    QTemporaryDir m_dir;
    // Null until startHost() has got as far as creating the Host. Declared after m_dir, so it is
    // destroyed first and the directory outlives the Host that keeps its config there.
    std::unique_ptr<Host> m_host;
};

void TestIdleWatchHost::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(m_dir.filePath(QStringLiteral("wenlo.conf")));
    // The host fills an empty contact list with its sample contacts, Bob among them, offline.
    getContacts()->contacts().clear();
}

void TestIdleWatchHost::cleanup()
{
    // Runs after a failed test too, so init() clears the contacts at a time when no Host is alive.
    m_host.reset();
}

// Returns false if the config can't be written, the Host doesn't start, it has left any message,
// or it has no simulated desktop. Empty settings still write an idlewatch section, which leaves
// the plug-in on its defaults.
bool TestIdleWatchHost::startHost(const QByteArray& idlewatchSettings)
{
    const QString config = m_dir.filePath(QStringLiteral("wenlo.conf"));
    QString error;
    if (!ConfigFile::write(config, {{"idlewatch", idlewatchSettings.toStdString()}}, &error))
        return false;

    HostOptions options = TestHarness::simHostOptions(config, {QStringLiteral("idlewatch")});
    options.showMainWindow = false;
    m_host = std::make_unique<Host>(options);
    return m_host->start() && m_host->messages().isEmpty() && TestHarness::simDesktopOf(*m_host);
}

// Sets the last input back from the clock's new time and then calls the plug-in's timeout slot by
// name, so no real timer has to fire. From tick T, 181 seconds puts the last input at T + 10000 -
// 181000. A failed check returns only from this helper, not from the calling test.
void TestIdleWatchHost::tickAtIdle(unsigned seconds)
{
    platform::SimDesktop* sim = TestHarness::simDesktopOf(*m_host);
    sim->advance(10000);
    sim->setLastInputTick(sim->tickCount() - seconds * 1000);
    LoadedPlugin* p = m_host->loader().find("idlewatch");
    QVERIFY(p && p->record.plugin);
    QVERIFY(QMetaObject::invokeMethod(dynamic_cast<QObject*>(p->record.plugin), "timeout"));
}

void TestIdleWatchHost::statusFollowsIdleInTheMainWindow()
{
    QVERIFY(startHost(QByteArray()));
    QSignalSpy changes(m_host.get(), &Host::statusChanged);
    QLabel* label = m_host->mainWindow()->statusLabel();
    QCOMPARE(shownStatus(), QLatin1String("Online"));
    QCOMPARE(getContacts()->nClients(), 2u);

    // The second client keeps its own status.
    getContacts()->getClient(1)->followsGlobalStatus = 0;
    // Under default settings 181 seconds, one past three minutes, gives Away, and 601, one past
    // ten minutes, gives N/A further down.
    tickAtIdle(181);
    QCOMPARE(m_host->core()->globalStatus, unsigned(StatusAway));
    QCOMPARE(shownStatus(), QLatin1String("Away"));
    QCOMPARE(label->text(), QLatin1String("XMPP: Away, IRC: Online"));
    QCOMPARE(changes.size(), 1);

    // Setting the flag changes nothing by itself here; the next status change takes the second
    // client along, from its own Online straight to N/A.
    getContacts()->getClient(1)->followsGlobalStatus = 1;
    tickAtIdle(601);
    QCOMPARE(shownStatus(), QLatin1String("N/A"));
    QCOMPARE(label->text(), QLatin1String("XMPP: N/A, IRC: N/A"));
    tickAtIdle(0);
    QCOMPARE(shownStatus(), QLatin1String("Online"));
    QCOMPARE(label->text(), QLatin1String("XMPP: Online, IRC: Online"));
    QCOMPARE(changes.size(), 3);

    // A status the user chose among the host's further ones is replaced and restored.
    QComboBox* box = m_host->mainWindow()->statusBox();
    const int dnd = box->findText(QStringLiteral("DND"));
    QVERIFY(dnd >= 0);
    QVERIFY(box->findText(QStringLiteral("Occupied")) >= 0);
    box->setCurrentIndex(dnd);
    // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice by the user, so the
    // test emits it by hand.
    emit box->activated(dnd);
    QCOMPARE(m_host->core()->globalStatus, unsigned(StatusDND));
    tickAtIdle(181);
    QCOMPARE(shownStatus(), QLatin1String("Away"));
    // Two seconds rather than zero: a short idle time already counts as the user being back, and
    // DND returns instead of Online.
    tickAtIdle(2);
    QCOMPARE(shownStatus(), QLatin1String("DND"));
    QCOMPARE(label->text(), QLatin1String("XMPP: DND, IRC: DND"));
}

void TestIdleWatchHost::onlineAlertAsksFirst_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<unsigned>("status");
    QTest::addColumn<bool>("shown");

    // With default settings the alert shows under Online and Offline and is held back under the
    // three others. The last row repeats Away with DisableAlert off, which lets it through. The u
    // suffix is needed because the column type is unsigned.
    QTest::newRow("Online") << QByteArray() << 40u << true;
    QTest::newRow("Offline") << QByteArray() << 1u << true;
    QTest::newRow("Away") << QByteArray() << 30u << false;
    QTest::newRow("N/A") << QByteArray() << 10u << false;
    QTest::newRow("Occupied") << QByteArray() << 50u << false;
    QTest::newRow("Away, DisableAlert off") << QByteArray("DisableAlert=false\n") << 30u << true;
}

void TestIdleWatchHost::onlineAlertAsksFirst()
{
    QFETCH(QByteArray, settings);
    QFETCH(unsigned, status);
    QFETCH(bool, shown);

    QVERIFY(startHost(settings));
    m_host->setStatus(status);
    auto* alerts = m_host->mainWindow()->findChild<OnlineAlerts*>();
    QVERIFY(alerts);
    QSignalSpy suppressed(alerts, &OnlineAlerts::alertSuppressed);

    QCOMPARE(alerts->contactCameOnline(QStringLiteral("Bob")), shown);
    QCOMPARE(bool(alerts->currentAlert()), shown);
    if (shown) {
        QCOMPARE(alerts->currentAlert()->text(), QLatin1String("Bob is online"));
        QVERIFY(alerts->currentAlert()->isVisible());
    } else {
        QCOMPARE(suppressed.size(), 1);
        // The signal's second argument is the status that held the alert back.
        QCOMPARE(suppressed.first().at(1).toUInt(), status);
    }
    // Bob is online now, alerted or not; a second report is no news.
    QCOMPARE(alerts->contactCameOnline(QStringLiteral("Bob")), false);
    QCOMPARE(alerts->contactCameOnline(QStringLiteral("Nobody")), false);
}

void TestIdleWatchHost::alertGoesByItself()
{
    QVERIFY(startHost(QByteArray()));
    auto* alerts = m_host->mainWindow()->findChild<OnlineAlerts*>();
    QVERIFY(alerts->contactCameOnline(QStringLiteral("Bob")));
    // A QPointer turns null when its label is deleted, which is how the test sees an alert go. No
    // event loop runs before the check on the first one, so the old label must be gone by the time
    // the second call returns.
    QPointer<QLabel> first = alerts->currentAlert();
    // The newer alert takes the place of the one still showing.
    QVERIFY(alerts->contactCameOnline(QStringLiteral("Dave")));
    QVERIFY(!first);
    QPointer<QLabel> second = alerts->currentAlert();
    QCOMPARE(second->text(), QLatin1String("Dave is online"));
    // The wait keeps the event loop running so that the alert can time out, with two seconds to
    // spare beyond AlertMs.
    QTRY_VERIFY_WITH_TIMEOUT(!second, OnlineAlerts::AlertMs + 2000);
}

void TestIdleWatchHost::settingsDialogStoresMinutes()
{
    QVERIFY(startHost("AwayTime=150\n"));
    QDialog* dialog = m_host->createSettingsDialog();
    auto* page = dialog->findChild<QWidget*>(QStringLiteral("Idle_watch"));
    QVERIFY(page);
    // The stored 150 shows as 99, and OK then writes 99 back although the test never touches that
    // field.
    QCOMPARE(page->findChild<QSpinBox*>(QStringLiteral("spnAway"))->value(), 99);
    page->findChild<QSpinBox*>(QStringLiteral("spnNA"))->setValue(25);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    buttons->button(QDialogButtonBox::Ok)->click();

    QFile f(m_host->configPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The match is exact: the two keys must follow the section header directly and in this order.
    // The file is read right after the click, so the settings must be on disk by then.
    QVERIFY2(text.contains("[idlewatch]\nAwayTime=99\nNATime=25\n"), text.constData());
}

QTEST_MAIN(TestIdleWatchHost)
#include "tst_idlewatchhost.moc"
