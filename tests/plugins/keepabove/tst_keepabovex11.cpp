// SPDX-License-Identifier: MIT
// wenlo with keepabove on a real X server with a real window manager (Xvfb and openbox,
// started for this test): what the window manager and the task bar see, read back with
// the X tools and driven with real pointer input.
#include "container.h"
#include "hostharness.h"
#include "mainwindow.h"
#include "x11probe.h"

#include "platform/backend.h"
#include "wenlocore/event.h"
#include "x11probe.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using x11probe::kDesktopWait;

// The focus given back after a dialog comes within milliseconds on a quiet desktop, and
// was seen to take 5.1 s under xfwm4 on a loaded one; a wait shorter than the desktop's
// lets every row of a failing run report before the test's time is up.
constexpr int kFocusBackWait = 10000;

using namespace Wenlo;

namespace {

using x11probe::isAbove;
using x11probe::run;
using x11probe::wmState;

// A window list property of the root (_NET_CLIENT_LIST, _NET_ACTIVE_WINDOW) as xprop shows it.
QList<WId> windowList(const char* property)
{
    const QString out
        = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)});
    QList<WId> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const auto& m : hex.globalMatch(out.mid(out.indexOf(QLatin1Char('#')) + 1)))
        ids.append(WId(m.captured().toULongLong(nullptr, 16)));
    return ids;
}

WId windowNamed(const QString& name)
{
    const QString out = run(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(name)});
    return WId(out.section(QLatin1Char('\n'), 0, 0).trimmed().toULongLong());
}

WId activeWindow()
{
    const QList<WId> ids = windowList("_NET_ACTIVE_WINDOW");
    return ids.isEmpty() ? 0 : ids.first();
}

void key(const char* name)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(name)});
}

void click(const QPoint& global)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
         QStringLiteral("click"), QStringLiteral("1")});
}

const QString above = QStringLiteral("_NET_WM_STATE_ABOVE");
const QString skipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");

} // namespace

class TestKeepAboveX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void mainWindowOnTopWithoutButton();
    void bottomWhileFullScreenApp();
    void menuTogglesAbove();
    void otherWindowDoesNotCover();
    void activeAgainAfterDialog_data();
    void activeAgainAfterDialog();
    void settingsPageDialogAndContainers();
    void destructionLeavesTopmostLayer();

private:
    // Opens menu 1 and clicks its "Always on top" item, as the user does.
    void chooseAlwaysOnTop();
    void activate(WId window);

    // The button is the plug-in's to take away only where a tray can bring the window back.
    x11probe::XEmbedTray tray;
    QTemporaryDir dir;
    std::unique_ptr<Host> host;
    MainWindow* main = nullptr;
    WId mainId = 0;
    QProcess cover;
    WId coverId = 0;
};

void TestKeepAboveX11::initTestCase()
{
    QVERIFY(qEnvironmentVariableIsSet("DISPLAY"));
    QVERIFY(tray.start());
    host = std::make_unique<Host>(
        TestHarness::hostOptions(QStringLiteral("x11"), dir.filePath(QStringLiteral("wenlo.conf")),
                                 {QStringLiteral("keepabove")}));
    QVERIFY(host->start());
    QCOMPARE(host->desktop()->name(), "x11");
    main = host->mainWindow();
    main->move(200, 150);
    QVERIFY(QTest::qWaitForWindowExposed(main, kDesktopWait));
    mainId = main->winId();
    QTRY_VERIFY_WITH_TIMEOUT(windowList("_NET_CLIENT_LIST").contains(mainId), kDesktopWait);
    // Clicks go where the toolkit thinks its widgets are: wait until it knows the place.
    QTRY_COMPARE_WITH_TIMEOUT(x11probe::outerRect(mainId).topLeft(), QPoint(200, 150),
                              kDesktopWait);
    QTRY_COMPARE_WITH_TIMEOUT(main->geometry().topLeft(), QPoint(200, 150), kDesktopWait);
}

void TestKeepAboveX11::cleanupTestCase()
{
    if (cover.state() != QProcess::NotRunning) {
        cover.kill();
        cover.waitForFinished(2000);
    }
    host.reset();
}

void TestKeepAboveX11::chooseAlwaysOnTop()
{
    QMenuBar* bar = main->menuBar();
    QMenu* menu = main->mainMenu();
    QAction* item = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == QLatin1String("Always on top"))
            item = a;
    }
    QVERIFY(item);
    if (!menu->isVisible()) {
        click(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center()));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kDesktopWait);
        QVERIFY(QTest::qWaitForWindowExposed(menu, kDesktopWait));
    }
    const bool wasChecked = item->isChecked();
    click(menu->mapToGlobal(menu->actionGeometry(item).center()));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), kDesktopWait);
    QCOMPARE(item->isChecked(), !wasChecked);
}

void TestKeepAboveX11::activate(WId window)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, kDesktopWait);
}

void TestKeepAboveX11::mainWindowOnTopWithoutButton()
{
    QTRY_VERIFY_WITH_TIMEOUT(wmState(mainId).contains(above), kDesktopWait);
    QVERIFY(wmState(mainId).contains(skipTaskbar));
}

void TestKeepAboveX11::bottomWhileFullScreenApp()
{
    Event bottom(EventApplyZOrder, intPayload(1));
    bottom.process();
    QTRY_VERIFY_WITH_TIMEOUT(wmState(mainId).contains(QStringLiteral("_NET_WM_STATE_BELOW")),
                             kDesktopWait);
    QVERIFY(!wmState(mainId).contains(above));

    Event normal(EventApplyZOrder, intPayload(0));
    normal.process();
    QTRY_VERIFY_WITH_TIMEOUT(wmState(mainId).contains(above), kDesktopWait);
    QVERIFY(!wmState(mainId).contains(QStringLiteral("_NET_WM_STATE_BELOW")));
}

void TestKeepAboveX11::menuTogglesAbove()
{
    chooseAlwaysOnTop();
    QTRY_VERIFY_WITH_TIMEOUT(!wmState(mainId).contains(above), kDesktopWait);
    QVERIFY(wmState(mainId).contains(skipTaskbar));

    chooseAlwaysOnTop();
    QTRY_VERIFY_WITH_TIMEOUT(wmState(mainId).contains(above), kDesktopWait);
    QVERIFY(wmState(mainId).contains(skipTaskbar));
}

void TestKeepAboveX11::otherWindowDoesNotCover()
{
    // Another application's window, right over the main window.
    const QRect g = main->frameGeometry();
    const QString geometry
        = QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
    cover.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), QStringLiteral("keepabove-cover"),
                 QStringLiteral("-geometry"), geometry, QStringLiteral("cover")});
    QVERIFY(cover.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT((coverId = windowNamed(QStringLiteral("keepabove-cover"))) != 0,
                             kDesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(windowList("_NET_CLIENT_LIST").contains(coverId), kDesktopWait);

    activate(coverId);
    QVERIFY(wmState(mainId).contains(above));
    QTRY_VERIFY_WITH_TIMEOUT(isAbove(mainId, coverId), kDesktopWait);

    // The same without ABOVE: the window that was activated covers the main window.
    chooseAlwaysOnTop();
    QTRY_VERIFY_WITH_TIMEOUT(!wmState(mainId).contains(above), kDesktopWait);
    activate(coverId);
    QTRY_VERIFY_WITH_TIMEOUT(isAbove(coverId, mainId), kDesktopWait);

    // The user brings the main window back to choose the item again.
    activate(mainId);
    chooseAlwaysOnTop();
    QTRY_VERIFY_WITH_TIMEOUT(wmState(mainId).contains(above), kDesktopWait);
    activate(coverId);
    QTRY_VERIFY_WITH_TIMEOUT(isAbove(mainId, coverId), kDesktopWait);
}

// Without a task-bar button the window manager gives the focus to nobody when a dialog
// closes: the host gives it back to the main window, which would otherwise stay inactive
// (and translucent with transparent) until clicked.
void TestKeepAboveX11::activeAgainAfterDialog_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("settings, OK") << QStringLiteral("settings ok");
    QTest::newRow("settings, Cancel") << QStringLiteral("settings cancel");
    QTest::newRow("updates box") << QStringLiteral("updates");
    QTest::newRow("a plug-in's warning") << QStringLiteral("warning");
    QTest::newRow("a dialog whose parent was hidden first") << QStringLiteral("hidden parent");
}

void TestKeepAboveX11::activeAgainAfterDialog()
{
    QFETCH(QString, dialog);
    QVERIFY(wmState(mainId).contains(skipTaskbar));
    activate(mainId);
    if (dialog.startsWith(QLatin1String("settings"))) {
        QPointer<QDialog> settings = host->createSettingsDialog();
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings, kDesktopWait));
        activate(settings->winId());
        auto* buttons = settings->findChild<QDialogButtonBox*>();
        QWidget* button = buttons->button(
            dialog.endsWith(QLatin1String("ok")) ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible() && settings->isActiveWindow(), kDesktopWait);
        click(button->mapToGlobal(button->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(!settings, kDesktopWait);
    } else if (dialog == QLatin1String("updates")) {
        QWidget* button = main->findChild<QWidget*>(QStringLiteral("btnCheckUpdates"));
        QVERIFY(button);
        click(button->mapToGlobal(button->rect().center()));
        QPointer<QMessageBox> box;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = main->findChild<QMessageBox*>(QStringLiteral("updatesInfo"))) != nullptr,
            kDesktopWait);
        QVERIFY(QTest::qWaitForWindowExposed(box, kDesktopWait));
        activate(box->winId());
        QTRY_VERIFY_WITH_TIMEOUT(box->isActiveWindow(), kDesktopWait);
        key("Return");
        QTRY_VERIFY_WITH_TIMEOUT(!box, kDesktopWait);
    } else if (dialog == QLatin1String("hidden parent")) {
        // The window it belongs to goes first: the focus cannot go back there.
        auto owner = std::make_unique<QWidget>();
        owner->setGeometry(500, 150, 200, 150);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner.get(), kDesktopWait));
        QPointer<QDialog> child = new QDialog(owner.get());
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->show();
        QVERIFY(QTest::qWaitForWindowExposed(child, kDesktopWait));
        activate(child->winId());
        QTRY_VERIFY_WITH_TIMEOUT(child->isActiveWindow(), kDesktopWait);
        owner->hide();
        QVERIFY(child->isVisible());
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!child, kDesktopWait);
    } else {
        // As edgebar warns: a modal box of no parent, in a nested event loop; the user
        // answers it from the keyboard once it has the focus.
        bool answered = false;
        bool gaveUp = false;
        QElapsedTimer waited;
        waited.start();
        QTimer press;
        press.setInterval(50);
        connect(&press, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (waited.elapsed() > kDesktopWait) {
                press.stop();
                gaveUp = true;
                box->reject();
            } else if (!box->isActiveWindow()) {
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("windowactivate"), QString::number(box->winId())});
            } else {
                press.stop();
                key("Return");
            }
        });
        QTimer::singleShot(0, this, [&] {
            press.start();
            QMessageBox::warning(nullptr, QStringLiteral("Error"), QStringLiteral("Warning"),
                                 QMessageBox::Ok);
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 2 * kDesktopWait);
        QVERIFY(!gaveUp);
    }
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), mainId, kFocusBackWait);
    QTRY_VERIFY_WITH_TIMEOUT(main->isActiveWindow(), kFocusBackWait);
}

void TestKeepAboveX11::settingsPageDialogAndContainers()
{
    QDialog* dialog = host->createSettingsDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog, kDesktopWait));
    const WId dialogId = dialog->winId();

    // Lifted while it is the active window, back among the others when it is not.
    activate(dialogId);
    QTRY_VERIFY_WITH_TIMEOUT(wmState(dialogId).contains(above), kDesktopWait);
    activate(coverId);
    QTRY_VERIFY_WITH_TIMEOUT(!wmState(dialogId).contains(above), kDesktopWait);
    QVERIFY(isAbove(mainId, coverId));

    activate(dialogId);
    QTRY_VERIFY_WITH_TIMEOUT(wmState(dialogId).contains(above), kDesktopWait);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkInTask"))->setChecked(true);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkContainer"))->setChecked(true);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();

    // A task-bar button now, still on top.
    QTRY_VERIFY_WITH_TIMEOUT(!wmState(mainId).contains(skipTaskbar), kDesktopWait);
    QVERIFY(wmState(mainId).contains(above));

    Container* chat = host->containers()->open(QStringLiteral("Alice"));
    QVERIFY(QTest::qWaitForWindowExposed(chat, kDesktopWait));
    const WId chatId = chat->winId();
    QTRY_VERIFY_WITH_TIMEOUT(windowList("_NET_CLIENT_LIST").contains(chatId), kDesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(wmState(chatId).contains(above), kDesktopWait);
    activate(coverId);
    QVERIFY(isAbove(chatId, coverId));
}

void TestKeepAboveX11::destructionLeavesTopmostLayer()
{
    Container* chat = host->containers()->find(QStringLiteral("Alice"));
    QVERIFY(chat);
    host->loader().destroyAll();
    QTRY_VERIFY_WITH_TIMEOUT(!wmState(mainId).contains(above), kDesktopWait);
    QVERIFY(!wmState(mainId).contains(skipTaskbar));
    QVERIFY(wmState(chat->winId()).contains(above));
    activate(coverId);
    QTRY_VERIFY_WITH_TIMEOUT(isAbove(coverId, mainId), kDesktopWait);
}

QTEST_MAIN(TestKeepAboveX11)
#include "tst_keepabovex11.moc"
