// wenlo with keepabove on a real X server with a real window manager (Xvfb and openbox,
// started for this test): what the window manager and the task bar see, read back with
// the X tools and driven with real pointer input.
#include "container.h"
#include "host.h"
#include "mainwindow.h"

#include "platform/backend.h"
#include "wenlocore/event.h"
#include "x11probe.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Wenlo;

namespace {

using x11probe::isAbove;
using x11probe::run;
using x11probe::wmState;

// A window list property of the root (_NET_CLIENT_LIST, _NET_ACTIVE_WINDOW) as xprop shows it.
QList<WId> windowList(const char* property)
{
    const QString out = run(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QString::fromLatin1(property)});
    QList<WId> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const auto& m : hex.globalMatch(out.mid(out.indexOf(QLatin1Char('#')) + 1)))
        ids.append(WId(m.captured().toULongLong(nullptr, 16)));
    return ids;
}

WId windowNamed(const QString& name)
{
    const QString out = run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--name"),
                             QStringLiteral("^%1$").arg(name)});
    return WId(out.section(QLatin1Char('\n'), 0, 0).trimmed().toULongLong());
}

WId activeWindow()
{
    const QList<WId> ids = windowList("_NET_ACTIVE_WINDOW");
    return ids.isEmpty() ? 0 : ids.first();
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
    void settingsPageDialogAndContainers();
    void destructionLeavesTopmostLayer();

private:
    // Opens menu 1 and clicks its "Always on top" item, as the user does.
    void chooseAlwaysOnTop();
    void activate(WId window);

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
    HostOptions options;
    options.pluginFiles = {QStringLiteral(WENLO_PLUGIN_DIR "/keepabove.so")};
    options.configPath = dir.filePath(QStringLiteral("wenlo.conf"));
    options.platform = QStringLiteral("x11");
    host = std::make_unique<Host>(options);
    QVERIFY(host->start());
    QCOMPARE(host->desktop()->name(), "x11");
    main = host->mainWindow();
    main->move(200, 150);
    QVERIFY(QTest::qWaitForWindowExposed(main));
    mainId = main->winId();
    QTRY_VERIFY(windowList("_NET_CLIENT_LIST").contains(mainId));
    // Clicks go where the toolkit thinks its widgets are: wait until it knows the place.
    QTRY_COMPARE(x11probe::outerRect(mainId).topLeft(), QPoint(200, 150));
    QTRY_COMPARE(main->geometry().topLeft(), QPoint(200, 150));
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
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
    }
    const bool wasChecked = item->isChecked();
    click(menu->mapToGlobal(menu->actionGeometry(item).center()));
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(item->isChecked(), !wasChecked);
}

void TestKeepAboveX11::activate(WId window)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    QTRY_COMPARE(activeWindow(), window);
}

void TestKeepAboveX11::mainWindowOnTopWithoutButton()
{
    QTRY_VERIFY(wmState(mainId).contains(above));
    QVERIFY(wmState(mainId).contains(skipTaskbar));
}

void TestKeepAboveX11::bottomWhileFullScreenApp()
{
    Event bottom(EventApplyZOrder, intPayload(1));
    bottom.process();
    QTRY_VERIFY(wmState(mainId).contains(QStringLiteral("_NET_WM_STATE_BELOW")));
    QVERIFY(!wmState(mainId).contains(above));

    Event normal(EventApplyZOrder, intPayload(0));
    normal.process();
    QTRY_VERIFY(wmState(mainId).contains(above));
    QVERIFY(!wmState(mainId).contains(QStringLiteral("_NET_WM_STATE_BELOW")));
}

void TestKeepAboveX11::menuTogglesAbove()
{
    chooseAlwaysOnTop();
    QTRY_VERIFY(!wmState(mainId).contains(above));
    QVERIFY(wmState(mainId).contains(skipTaskbar));

    chooseAlwaysOnTop();
    QTRY_VERIFY(wmState(mainId).contains(above));
    QVERIFY(wmState(mainId).contains(skipTaskbar));
}

void TestKeepAboveX11::otherWindowDoesNotCover()
{
    // Another application's window, right over the main window.
    const QRect g = main->frameGeometry();
    const QString geometry =
        QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
    cover.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), QStringLiteral("keepabove-cover"),
                 QStringLiteral("-geometry"), geometry, QStringLiteral("cover")});
    QVERIFY(cover.waitForStarted(5000));
    QTRY_VERIFY((coverId = windowNamed(QStringLiteral("keepabove-cover"))) != 0);
    QTRY_VERIFY(windowList("_NET_CLIENT_LIST").contains(coverId));

    activate(coverId);
    QVERIFY(wmState(mainId).contains(above));
    QTRY_VERIFY(isAbove(mainId, coverId));

    // The same without ABOVE: the window that was activated covers the main window.
    chooseAlwaysOnTop();
    QTRY_VERIFY(!wmState(mainId).contains(above));
    activate(coverId);
    QTRY_VERIFY(isAbove(coverId, mainId));

    // The user brings the main window back to choose the item again.
    activate(mainId);
    chooseAlwaysOnTop();
    QTRY_VERIFY(wmState(mainId).contains(above));
    activate(coverId);
    QTRY_VERIFY(isAbove(mainId, coverId));
}

void TestKeepAboveX11::settingsPageDialogAndContainers()
{
    QDialog* dialog = host->createSettingsDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const WId dialogId = dialog->winId();

    // Lifted while it is the active window, back among the others when it is not.
    activate(dialogId);
    QTRY_VERIFY(wmState(dialogId).contains(above));
    activate(coverId);
    QTRY_VERIFY(!wmState(dialogId).contains(above));
    QVERIFY(isAbove(mainId, coverId));

    activate(dialogId);
    QTRY_VERIFY(wmState(dialogId).contains(above));
    dialog->findChild<QCheckBox*>(QStringLiteral("chkInTask"))->setChecked(true);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkContainer"))->setChecked(true);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();

    // A task-bar button now, still on top.
    QTRY_VERIFY(!wmState(mainId).contains(skipTaskbar));
    QVERIFY(wmState(mainId).contains(above));

    Container* chat = host->containers()->open(QStringLiteral("Alice"));
    QVERIFY(QTest::qWaitForWindowExposed(chat));
    const WId chatId = chat->winId();
    QTRY_VERIFY(windowList("_NET_CLIENT_LIST").contains(chatId));
    QTRY_VERIFY(wmState(chatId).contains(above));
    activate(coverId);
    QVERIFY(isAbove(chatId, coverId));
}

void TestKeepAboveX11::destructionLeavesTopmostLayer()
{
    Container* chat = host->containers()->find(QStringLiteral("Alice"));
    QVERIFY(chat);
    host->loader().destroyAll();
    QTRY_VERIFY(!wmState(mainId).contains(above));
    QVERIFY(!wmState(mainId).contains(skipTaskbar));
    QVERIFY(wmState(chat->winId()).contains(above));
    activate(coverId);
    QTRY_VERIFY(isAbove(coverId, mainId));
}

QTEST_MAIN(TestKeepAboveX11)
#include "tst_keepabovex11.moc"
