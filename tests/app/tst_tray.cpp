// SPDX-License-Identifier: MIT
// The host's tray icon on a private X desktop: without a tray (bare openbox, and one that
// appears later), with an XEmbed tray (trayer) and with a StatusNotifierWatcher on a
// private session bus, which the real wenlo registers its item with.
#include "hostharness.h"
#include "mainwindow.h"
#include "trayicon.h"
#include "x11probe.h"

#include "wenlocore/wenlocore.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <memory>

using namespace Wenlo;

namespace {

// The test's own desktop has no session bus; one that the machine happens to have (with
// a watcher on it) must not decide which kind of tray the host finds.
const bool g_noInheritedBus = qunsetenv("DBUS_SESSION_BUS_ADDRESS");

const char kSkipTaskbar[] = "_NET_WM_STATE_SKIP_TASKBAR";

// What a desktop's panel offers StatusNotifierItems: it takes their registration and says
// that a host shows them.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // An item may give its object path only; the sender is then its service.
        m_items << (service.startsWith(QLatin1Char('/')) ? message.service() + service : service);
        emit StatusNotifierItemRegistered(m_items.last());
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

// A session bus of the test's own: a child that ends with the test, even one that is
// killed.
class PrivateBus {
public:
    bool start()
    {
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return false;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {}
        address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-test"));
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QDBusConnection connection() const
    {
        return QDBusConnection::connectToBus(address, QStringLiteral("tray-test"));
    }

    QString address;

private:
    QProcess m_daemon;
};

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// A property of the StatusNotifierItem at `service` (plain messages: an interface object
// would keep a description of the item that outlives the test's connection).
QVariant itemProperty(const QDBusConnection& bus, const QString& service, const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The text of a StatusNotifierItem's ToolTip (icon name, icon pixmaps, title, text).
QString toolTipOf(const QDBusConnection& bus, const QString& service)
{
    const QVariant value = itemProperty(bus, service, QStringLiteral("ToolTip"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = value.value<QDBusArgument>();
    QString iconName, title, text;
    arg.beginStructure();
    arg >> iconName;
    arg.beginArray();
    while (!arg.atEnd()) {
        int w = 0, h = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> w >> h >> bytes;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    return title + QLatin1Char('|') + text;
}

// Activates the item as a click on it in the panel does.
bool activateItem(const QDBusConnection& bus, const QString& service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << 0 << 0;
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

xcb_window_t visibleWenloWindow()
{
    QString out;
    if (!x11probe::exec(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^Wenlo$")},
                        &out))
        return XCB_NONE;
    return xcb_window_t(out.split(QLatin1Char('\n')).first().trimmed().toULong());
}

// The window manager's _NET_ACTIVE_WINDOW.
xcb_window_t activeWindow()
{
    xcb_connection_t* c = x11probe::connection();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, x11probe::root(),
                                                x11probe::atom("_NET_ACTIVE_WINDOW"),
                                                XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &free);
    if (!reply || reply->format != 32 || reply->value_len < 1)
        return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withoutTray();
    void xembedTray();
    void statusNotifierTray();

private:
    void startHost();
    QStringList mainWindowState() const
    {
        return x11probe::wmState(xcb_window_t(m_host->mainWindow()->winId()));
    }
    int noTrayNotices() const
    {
        return int(m_host->messages().filter(QStringLiteral("no system tray")).size());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Host> m_host;
};

void TestTray::initTestCase()
{
    QVERIFY(g_noInheritedBus || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    QVERIFY2(x11probe::trayOwner() == XCB_NONE, "the test's desktop has a tray already");
}

void TestTray::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    TestHarness::useConfigHomeIn(*m_dir);
}

void TestTray::cleanup()
{
    m_host.reset();
    m_dir.reset();
}

// With keepabove's defaults (InTask off) the main window would have no task-bar button.
void TestTray::startHost()
{
    HostOptions options = TestHarness::hostOptions(QStringLiteral("x11"),
                                                   m_dir->filePath(QStringLiteral("wenlo.conf")),
                                                   {QStringLiteral("keepabove")});
    m_host = std::make_unique<Host>(options);
    QVERIFY(m_host->start());
    QVERIFY(m_host->tray());
    QVERIFY(QTest::qWaitForWindowExposed(m_host->mainWindow()));
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::framed(xcb_window_t(m_host->mainWindow()->winId())),
                             x11probe::kDesktopWait);
}

// No tray: the window keeps its button whatever InTask says, and the user hears why once;
// a tray started later takes the icon, and the button goes as InTask says.
void TestTray::withoutTray()
{
    startHost();
    QVERIFY(!m_host->tray()->available());
    QCOMPARE(noTrayNotices(), 1);
    auto* bar = m_host->mainWindow()->findChild<QLabel*>(QStringLiteral("lblNotice"));
    QVERIFY(bar && bar->text().contains(QLatin1String("no system tray")));
    // Another decision of the plug-in ("Always on top" twice) is held back too, untold.
    for (int i = 0; i < 2; ++i) {
        for (const auto& [id, item] : m_host->commands()) {
            if (item.text.find("Always on top") != std::string::npos)
                m_host->runCommand(id);
        }
    }
    QCOMPARE(noTrayNotices(), 1);
    QTest::qWait(300);
    QVERIFY2(!mainWindowState().contains(kSkipTaskbar), qPrintable(mainWindowState().join(' ')));

    x11probe::XEmbedTray trayer;
    QVERIFY(trayer.start());
    QTRY_VERIFY_WITH_TIMEOUT(m_host->tray()->available(), TrayIcon::RecheckMs * 3);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowState().contains(kSkipTaskbar), x11probe::kDesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->tray()->icon()->geometry().isEmpty(), x11probe::kDesktopWait);
    QCOMPARE(noTrayNotices(), 1);
}

void TestTray::xembedTray()
{
    x11probe::XEmbedTray trayer;
    QVERIFY(trayer.start());
    startHost();
    TrayIcon* tray = m_host->tray();
    QVERIFY(tray->available());
    QCOMPARE(noTrayNotices(), 0);
    QVERIFY(!tray->icon()->icon().isNull());
    QVERIFY(!QApplication::windowIcon().isNull());
    // The plug-in's InTask=false counts: the tray brings the window back.
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowState().contains(kSkipTaskbar), x11probe::kDesktopWait);

    // The tool tip: the status, and that the contacts are the host's own.
    QVERIFY2(tray->icon()->toolTip().startsWith(QLatin1String("Wenlo: Online\nBuilt-in")),
             qPrintable(tray->icon()->toolTip()));
    QStringList expected{
        QStringLiteral("Online"), QStringLiteral("Away"),      QStringLiteral("N/A"),
        QStringLiteral("DND"),    QStringLiteral("Occupied"),  QStringLiteral("Offline"),
        QStringLiteral("-"),      QStringLiteral("Settings…"), QStringLiteral("Quit")};
    QCOMPARE(actionTexts(tray->menu()), expected);
    tray->menu()->actions().at(3)->trigger();
    QCOMPARE(m_host->core()->globalStatus, unsigned(StatusDND));
    QVERIFY(tray->icon()->toolTip().startsWith(QLatin1String("Wenlo: DND\n")));
    QVERIFY(tray->menu()->actions().at(3)->isChecked());
    m_host->setStatus(StatusAway);
    QVERIFY(tray->icon()->toolTip().startsWith(QLatin1String("Wenlo: Away\n")));
    QVERIFY(tray->menu()->actions().at(1)->isChecked());

    // A click on the embedded icon: away while active, back and active after.
    QWidget* window = m_host->mainWindow();
    raiseWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), x11probe::kDesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(!tray->icon()->geometry().isEmpty(), x11probe::kDesktopWait);
    const QPoint centre = tray->icon()->geometry().center();
    const auto click = [&] {
        return x11probe::exec(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(centre.x()),
                               QString::number(centre.y()), QStringLiteral("click"),
                               QStringLiteral("1")});
    };
    QVERIFY(click());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), x11probe::kDesktopWait);
    QVERIFY(click());
    // The window manager's word: the toolkit may still count the tray's own window active.
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && activeWindow() == xcb_window_t(window->winId()),
                             x11probe::kDesktopWait);

    // Settings… opens the dialog; Quit closes the main window as the host's own Quit does.
    tray->menu()->actions().at(7)->trigger();
    const auto dialogShown = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
                           [](QWidget* w) { return qobject_cast<QDialog*>(w) && w->isVisible(); });
    };
    QTRY_VERIFY(dialogShown());
    tray->menu()->actions().at(8)->trigger();
    QTRY_VERIFY(!window->isVisible());
}

// The real wenlo on a session with a StatusNotifierWatcher: it registers an item whose
// tool tip names the status, and whose activation hides and brings back its main window.
void TestTray::statusNotifierTray()
{
    PrivateBus bus;
    QVERIFY(bus.start());
    QDBusConnection connection = bus.connection();
    QVERIFY(connection.isConnected());
    Watcher watcher;
    QVERIFY(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QVERIFY(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                      QDBusConnection::ExportAllContents));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("xdg")));
    QProcess wenlo;
    wenlo.setProcessEnvironment(env);
    // Killed with the test: a killed test would leave it waiting for the bus's answer,
    // deaf to SIGTERM until its event loop runs.
    wenlo.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    wenlo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wenlo.start(QStringLiteral(WENLO_BIN_DIR "/wenlo"),
                {QStringLiteral("--load"), TestHarness::pluginPath(QStringLiteral("keepabove"))});
    QVERIFY(wenlo.waitForStarted(10000));
    const auto stopWenlo = qScopeGuard([&] {
        wenlo.terminate();
        if (!wenlo.waitForFinished(10000))
            wenlo.kill();
        wenlo.waitForFinished();
    });

    QTRY_VERIFY_WITH_TIMEOUT(!watcher.items().isEmpty(), x11probe::kDesktopWait);
    const QString service = watcher.items().first().section(QLatin1Char('/'), 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        toolTipOf(connection, service).contains(QLatin1String("Wenlo: Online")),
        x11probe::kDesktopWait);
    QVERIFY2(toolTipOf(connection, service).contains(QLatin1String("Built-in")),
             qPrintable(toolTipOf(connection, service)));
    // A menu is offered with the item.
    const QVariant menu = itemProperty(connection, service, QStringLiteral("Menu"));
    QVERIFY2(menu.canConvert<QDBusObjectPath>() && menu.value<QDBusObjectPath>().path() != "/",
             qPrintable(menu.typeName()));

    xcb_window_t window = XCB_NONE;
    QTRY_VERIFY_WITH_TIMEOUT((window = visibleWenloWindow()) != XCB_NONE, x11probe::kDesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::framed(window), x11probe::kDesktopWait);
    // A watcher means a tray: InTask=false takes the button away.
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::wmState(window).contains(kSkipTaskbar),
                             x11probe::kDesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == window, x11probe::kDesktopWait);
    QVERIFY(activateItem(connection, service));
    QTRY_VERIFY_WITH_TIMEOUT(visibleWenloWindow() == XCB_NONE, x11probe::kDesktopWait);
    QVERIFY(activateItem(connection, service));
    QTRY_VERIFY_WITH_TIMEOUT(visibleWenloWindow() == window && activeWindow() == window,
                             x11probe::kDesktopWait);
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
