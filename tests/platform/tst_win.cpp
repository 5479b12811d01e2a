// SPDX-License-Identifier: MIT
// The win:: calls that the simulated and the X11 desktop both answer, run against each:
// the same cases, the same expected results. What only one desktop does, or where the two
// answer otherwise, stays in tst_simshell and tst_x11backend.
#include "testwindow.h"

#include "platform/sim/simdesktop.h"
#include "x11backend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using namespace win;
using namespace platform;

// Each test runs once per desktop. Both desktops are made once and last for the whole run, while
// init() picks one as the backend and makes new windows for each test. What a test stores in a
// desktop, such as registry values, therefore outlives the test, and the registry tests delete
// what they need gone themselves.
class TestWin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void handles();
    void positionMessages();
    void taskbarButton_data();
    void taskbarButton();
    void layeredAlpha_data();
    void layeredAlpha();
    void moveAndSize_data();
    void moveAndSize();
    void clocks();
    void registryRoundTrip_data();
    void registryRoundTrip();
    void registryKeys();
    void registryQuickRewrites();
    void appBarRemoveGivesTheStripBack();
    void appDataFolder();

private:
    // Takes the place of the user's configuration folder, so a run leaves the real settings alone.
    QTemporaryDir m_config;
    std::unique_ptr<X11Backend> m_x11;
    std::unique_ptr<SimDesktop> m_sim;
    // Set by init() from the current row. Tests use it to skip the checks that need an X server.
    bool m_onX11 = false;
    // The bridge is made after the backend is set and before the windows, and goes after them.
    std::unique_ptr<WindowBridge> m_bridge;
    std::unique_ptr<Window> m_subject;
    std::unique_ptr<Window> m_other;
};

// Data of initTestCase is global in Qt Test: these two rows apply to every test function, on top
// of the function's own rows, and init() reads them.
void TestWin::initTestCase_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::newRow("sim") << QStringLiteral("sim");
    QTest::newRow("x11") << QStringLiteral("x11");
}

void TestWin::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Set before either desktop is made, since the configuration path is taken from this variable.
    // The folder named here is not created yet.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path() + QStringLiteral("/config")));
    m_x11 = X11Backend::create();
    QVERIFY(m_x11);
    QCOMPARE(m_x11->name(), "x11");
    // The X11 cases wait for frames, task bar states and work areas, which a window manager
    // provides. Without one they would only time out.
    QVERIFY(m_x11->hasWindowManager());
    // As the host sets the simulated desktop up: the machine's clock, and the folder the
    // X11 desktop reports as the application-data folder.
    m_sim = std::make_unique<SimDesktop>();
    m_sim->setTime(std::time(nullptr));
    m_sim->setFollowsRealClock(true);
    m_sim->setAppDataFolder(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdU16String());
}

void TestWin::cleanupTestCase()
{
    // No backend may stay set once its desktop is gone.
    setBackend(nullptr);
    m_sim.reset();
    m_x11.reset();
}

void TestWin::init()
{
    QFETCH_GLOBAL(QString, desktop);
    m_onX11 = desktop == QLatin1String("x11");
    // The two pointers have different types, so one is cast to the common base for the conditional
    // to compile.
    setBackend(m_onX11 ? static_cast<Backend*>(m_x11.get()) : m_sim.get());
    m_bridge = std::make_unique<WindowBridge>();
    makeSubjectAndOther(m_subject, m_other);
}

void TestWin::cleanup()
{
    // The windows go while their desktop still knows them.
    m_subject.reset();
    m_other.reset();
    m_bridge.reset();
    setBackend(nullptr);
}

// A handle counts as a window only while its window exists. The special values that SetWindowPos
// takes for a place in the order are not windows themselves.
void TestWin::handles()
{
    QVERIFY(showManaged(m_subject.get()));
    QVERIFY(IsWindowUnicode(m_subject->hwnd()));
    // The root window stands for the desktop itself; the simulated desktop has none.
    if (m_onX11)
        QVERIFY(backend()->windows().isWindow(hwndFromId(x11probe::root())));
    QVERIFY(!backend()->windows().isWindow(nullptr));
    QVERIFY(!backend()->windows().isWindow(HWND_TOPMOST));
    // 3 is SWP_NOSIZE | SWP_NOMOVE, so the zeros are ignored and only the order is asked for. It
    // fails because the window to be placed is one of the special values.
    QVERIFY(!SetWindowPos(HWND_NOTOPMOST, HWND_TOPMOST, 0, 0, 0, 0, 3));

    // A window that is gone is no window any more.
    const HWND gone = m_other->hwnd();
    QVERIFY(backend()->windows().isWindow(gone));
    // gone keeps the bare number, which must no longer be accepted. cleanup() resets the empty
    // pointer again without effect.
    m_other.reset();
    QVERIFY(!backend()->windows().isWindow(gone));
    RECT r;
    QVERIFY(!GetWindowRect(gone, &r));
    QVERIFY(!SetWindowPos(gone, HWND_TOPMOST, 0, 0, 0, 0, 3));
}

namespace {

std::vector<std::pair<HWND, UINT>> g_messages;
// The procedure that recordingProc took the place of. It is needed for as long as recordingProc is
// installed, because the messages are passed on to it.
WNDPROC g_previous = nullptr;

// Notes the message, then lets the window's own procedure handle it, so the window behaves as it
// would without the recorder.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_messages.emplace_back(hwnd, msg);
    return CallWindowProcW(g_previous, hwnd, msg, wParam, lParam);
}

// Counts over all recorded windows. The cast to int lets QCOMPARE take the result next to a plain
// number.
int count(UINT msg)
{
    return int(std::count_if(g_messages.begin(), g_messages.end(),
                             [msg](const auto& m) { return m.second == msg; }));
}

} // namespace

void TestWin::positionMessages()
{
    QVERIFY(showManaged(m_subject.get()));
    const HWND hwnd = m_subject->hwnd();
    // The record is global, so messages from the run on the other desktop could still be in it.
    g_messages.clear();
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recordingProc)));
    QVERIFY(g_previous);

    // A change of place in the order is reported at once, as on Windows.
    QVERIFY(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, 0x3));
    QCOMPARE(count(WM_WINDOWPOSCHANGED), 1);
    // A move is reported when the window has moved.
    QVERIFY(SetWindowPos(hwnd, nullptr, 40, 50, 300, 200, 0x34));
    QTRY_VERIFY_WITH_TIMEOUT(count(WM_WINDOWPOSCHANGED) >= 2, kDesktopWait);
    RECT r;
    // The comma expression reads the rectangle anew at each try, so the wait compares current
    // values.
    QTRY_COMPARE_WITH_TIMEOUT((GetWindowRect(hwnd, &r), toQRect(r)), QRect(40, 50, 300, 200),
                              kDesktopWait);

    // The window gets its own procedure back before cleanup() destroys it.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}

void TestWin::taskbarButton_data()
{
    // The window is first given the style in from, then the one in to. skip says whether the task
    // bar should leave it out at the end: it does for a tool window, unless the app window bit is
    // set as well.
    QTest::addColumn<LONG>("from");
    QTest::addColumn<LONG>("to");
    QTest::addColumn<bool>("skip");

    QTest::newRow("tool window") << LONG(0) << WS_EX_TOOLWINDOW << true;
    QTest::newRow("app window") << WS_EX_TOOLWINDOW << WS_EX_APPWINDOW << false;
    QTest::newRow("tool and app window")
        << WS_EX_TOOLWINDOW << (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW) << false;
    QTest::newRow("tool window again") << WS_EX_APPWINDOW << WS_EX_TOOLWINDOW << true;
    QTest::newRow("other bits leave it")
        << WS_EX_TOOLWINDOW << (WS_EX_TOOLWINDOW | WS_EX_LAYERED) << true;
}

void TestWin::taskbarButton()
{
    QFETCH(LONG, from);
    QFETCH(LONG, to);
    QFETCH(bool, skip);
    const QString skipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
    QVERIFY(showManaged(m_subject.get()));
    const HWND hwnd = m_subject->hwnd();

    SetWindowLongW(hwnd, GWL_EXSTYLE, from);
    // The same rule for the starting style, so the change is seen from a known state. A start of
    // WS_EX_APPWINDOW gives false, one of WS_EX_TOOLWINDOW gives true.
    const bool skipBefore = (from & WS_EX_TOOLWINDOW) && !(from & WS_EX_APPWINDOW);
    if (m_onX11)
        QTRY_COMPARE_WITH_TIMEOUT(x11probe::wmState(m_subject->id()).contains(skipTaskbar),
                                  skipBefore, kDesktopWait);
    // SetWindowLongW returns the style it replaced, which has to be exactly what was set above.
    QCOMPARE(SetWindowLongW(hwnd, GWL_EXSTYLE, to), from);
    QCOMPARE(GetWindowLongW(hwnd, GWL_EXSTYLE), to);
    // The task bar is the window manager's: the simulated desktop keeps the style alone.
    if (!m_onX11)
        return;
    QTRY_COMPARE_WITH_TIMEOUT(x11probe::wmState(m_subject->id()).contains(skipTaskbar), skip,
                              kDesktopWait);
    // Looked at again after a pause, so that a state which is right for a moment and then changed
    // back does not pass.
    QTest::qWait(50);
    QCOMPARE(x11probe::wmState(m_subject->id()).contains(skipTaskbar), skip);
}

void TestWin::layeredAlpha_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<quint32>("opacity");

    // The opacity is the alpha byte repeated in all four bytes: 128 is 0x80 and gives 0x80808080,
    // 254 is 0xFE and gives 0xFEFEFEFE. 0 and 255 reach both ends of the 32-bit range.
    QTest::newRow("transparent") << 0 << quint32(0);
    QTest::newRow("50 %") << 128 << quint32(0x80808080);
    QTest::newRow("almost opaque") << 254 << quint32(0xFEFEFEFE);
    QTest::newRow("opaque") << 255 << quint32(0xFFFFFFFF);
}

void TestWin::layeredAlpha()
{
    QFETCH(int, alpha);
    QFETCH(quint32, opacity);
    QVERIFY(showManaged(m_subject.get()));
    const HWND hwnd = m_subject->hwnd();
    // A managed window is a child of the window manager's frame. With the root as its parent there
    // would be no frame to check further down.
    const xcb_window_t frame = m_onX11 ? x11probe::parentOf(m_subject->id()) : XCB_NONE;
    if (m_onX11)
        QVERIFY(frame != XCB_NONE && frame != x11probe::root());

    // The layered style comes first and alone gives no alpha to read: the query fails until
    // SetLayeredWindowAttributes has been called.
    SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    BYTE read = 0;
    DWORD readFlags = 0;
    QVERIFY(!GetLayeredWindowAttributes(hwnd, nullptr, &read, &readFlags));
    // Kept on the window either way, for a compositing manager started later; a success
    // only while one runs that shows it. The simulated desktop always shows it.
    QCOMPARE(bool(SetLayeredWindowAttributes(hwnd, 0, BYTE(alpha), LWA_ALPHA)),
             !m_onX11 || x11probe::compositorRuns());
    QVERIFY(GetLayeredWindowAttributes(hwnd, nullptr, &read, &readFlags));
    QCOMPARE(int(read), alpha);
    QCOMPARE(readFlags, LWA_ALPHA);
    if (m_onX11) {
        // On the server at once, without waiting for the event loop.
        QCOMPARE(x11probe::cardinal(m_subject->id(), "_NET_WM_WINDOW_OPACITY"), opacity);
        // The compositor reads the frame, where the window manager copies it.
        QTRY_COMPARE_WITH_TIMEOUT(x11probe::cardinal(frame, "_NET_WM_WINDOW_OPACITY"), opacity,
                                  kDesktopWait);
    }

    // Taking the style off drops the alpha with it, so the query fails again.
    SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    QVERIFY(!GetLayeredWindowAttributes(hwnd, nullptr, &read, &readFlags));
    if (!m_onX11)
        return;
    // The property has to be gone, which nullopt stands for. An opaque value left behind would
    // fail here.
    QCOMPARE(x11probe::cardinal(m_subject->id(), "_NET_WM_WINDOW_OPACITY"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(x11probe::cardinal(frame, "_NET_WM_WINDOW_OPACITY"), std::nullopt,
                              kDesktopWait);
}

void TestWin::moveAndSize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<UINT>("flags");
    QTest::addColumn<QRect>("request");

    // SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER, as a docked bar moves.
    QTest::newRow("move and size") << "widget" << UINT(0x34) << QRect(300, 100, 400, 500);
    // 0x35 adds SWP_NOSIZE to 0x34 and 0x36 adds SWP_NOMOVE. The ignored part of the request is 0,
    // so using it by mistake would give a visibly wrong rectangle.
    QTest::newRow("move only") << "widget" << UINT(0x35) << QRect(50, 60, 0, 0);
    QTest::newRow("size only") << "widget" << UINT(0x36) << QRect(0, 0, 250, 260);
    QTest::newRow("other program's window") << "foreign" << UINT(0x34) << QRect(310, 110, 380, 420);
    QTest::newRow("other program's, size only") << "foreign" << UINT(0x36) << QRect(0, 0, 210, 220);
    QTest::newRow("unmanaged window") << "override" << UINT(0x34) << QRect(320, 120, 90, 80);
}

// Moves one window in three kinds: this program's own, another client's that is managed, and one
// the window manager leaves alone. The rectangle asked for is that of the frame where there is
// one, and it is compared both through GetWindowRect and on the server.
void TestWin::moveAndSize()
{
    QFETCH(QString, kind);
    QFETCH(UINT, flags);
    QFETCH(QRect, request);

    // Another program's windows, managed or not, are there only on the X server.
    if (!m_onX11 && kind != QLatin1String("widget"))
        QSKIP("the simulated desktop has only this program's windows");
    std::unique_ptr<x11probe::ForeignWindow> foreign;
    xcb_window_t window = m_subject->id();
    if (kind == QLatin1String("widget")) {
        QVERIFY(showManaged(m_subject.get()));
    } else {
        // The second argument makes the window override-redirect, which a window manager does not
        // frame.
        foreign = std::make_unique<x11probe::ForeignWindow>(QRect(100, 100, 150, 120),
                                                            kind == QLatin1String("override"));
        window = foreign->id();
        foreign->map();
        if (kind == QLatin1String("foreign")) {
            // Only a managed window enters the stacking list and gets a frame. Both are waited
            // for, because the frame is looked up further down and has to exist by then.
            QTRY_VERIFY_WITH_TIMEOUT(x11probe::stacking().contains(window), kDesktopWait);
            QTRY_VERIFY_WITH_TIMEOUT(x11probe::framed(window), kDesktopWait);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!x11probe::outerRect(window).isEmpty(), kDesktopWait);
        // No widget of this program belongs to the window, so the calls below have to work from
        // the handle alone.
        QVERIFY(!m_x11->widgetOf(hwndFromId(window)));
    }
    const HWND hwnd = hwndFromId(window);
    // The window manager's frame around the window, which its rectangle is.
    const xcb_window_t outer = m_onX11 ? m_x11->frameOf(window) : XCB_NONE;
    // An unmanaged window is its own outermost window; a managed one has a frame with another id.
    if (m_onX11)
        QCOMPARE(outer == window, kind == QLatin1String("override"));

    RECT before;
    QVERIFY(GetWindowRect(hwnd, &before));
    if (m_onX11)
        QCOMPARE(toQRect(before), x11probe::outerRect(outer));
    // Starts from the present rectangle and replaces only the parts the flags allow. For "size
    // only" the corner stays where it was and the size becomes 250 x 260.
    QRect expected = toQRect(before);
    if (!(flags & SWP_NOMOVE))
        expected.moveTopLeft(request.topLeft());
    if (!(flags & SWP_NOSIZE))
        expected.setSize(request.size());

    QVERIFY(SetWindowPos(hwnd, nullptr, request.x(), request.y(), request.width(), request.height(),
                         flags));
    RECT r;
    QTRY_COMPARE_WITH_TIMEOUT((GetWindowRect(hwnd, &r), toQRect(r)), expected, kDesktopWait);
    if (m_onX11)
        QCOMPARE(x11probe::outerRect(outer), expected);
    // Qt's own idea of the window has to follow as well, once it has heard of the change.
    if (kind == QLatin1String("widget"))
        QTRY_COMPARE_WITH_TIMEOUT(m_subject->frameGeometry(), expected, kDesktopWait);
}

void TestWin::clocks()
{
    const DWORD t0 = GetTickCount();
    QElapsedTimer timer;
    timer.start();
    QTest::qSleep(120);
    // An unsigned difference stays right even if the tick count wraps past its 32 bits between the
    // two readings.
    const DWORD elapsed = GetTickCount() - t0;
    // Both clocks count whole milliseconds, so a sleep of 120 may show as 119, and the tick count
    // may be one ahead of the timer. The timer is read after the tick count, which keeps the upper
    // limit valid.
    QVERIFY2(elapsed >= 119 && elapsed <= timer.elapsed() + 1,
             qPrintable(QString::number(elapsed)));
    // The two clocks are read one after the other and the second may turn in between, so a
    // difference of 1 is accepted.
    const std::time_t now = std::time(nullptr);
    QVERIFY(std::abs(win::time(nullptr) - now) <= 1);
    // A desktop that has just started has seen its last input moments ago, whenever the
    // machine itself started.
    LASTINPUTINFO lii{8, 0};
    QVERIFY(GetLastInputInfo(&lii));
    const DWORD idle = GetTickCount() - lii.dwTime;
    QVERIFY2(idle < 60000, qPrintable(QString::number(idle)));
}

void TestWin::registryRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<DWORD>("type");
    QTest::addColumn<QByteArray>("data");

    // The sizes are given in bytes and the closing zero counts as data: 24 characters and the zero
    // make 25 bytes. The quotes and the backslash have to survive a store that is a text file on
    // X11.
    QTest::newRow("path") << QStringLiteral("Path") << REG_SZ
                          << QByteArray("/home/ann/Wenlo \"home\"\\x", 24).append('\0');
    QTest::newRow("unicode text") << QStringLiteral("Name") << REG_SZ
                                  << QStringLiteral("Grüße 😀").toUtf8().append('\0');
    // Three bytes without a closing zero: the same three have to come back, with none added.
    QTest::newRow("text without zero") << QStringLiteral("Raw") << REG_SZ << QByteArray("abc");
    QTest::newRow("empty text") << QStringLiteral("Empty") << REG_SZ << QByteArray(1, '\0');
    // The bytes of 0x12345678 in little-endian order.
    QTest::newRow("dword") << QStringLiteral("Count") << REG_DWORD
                           << QByteArray("\x78\x56\x34\x12", 4);
    // Zeros at both ends, so the length is passed explicitly; read as a C string the data would be
    // empty.
    QTest::newRow("binary") << QStringLiteral("Blob") << REG_BINARY
                            << QByteArray("\0\1\2\xff\0", 5);
    // An empty value name addresses the key's default value. The length of 2 takes in the
    // literal's closing zero.
    QTest::newRow("default value") << QString() << REG_SZ << QByteArray("x", 2);
    // The slash, backslash, at sign and percent sign could be taken for syntax in a settings file,
    // so the name must come through unchanged. The data is empty, and a value of size 0 still has
    // to exist.
    QTest::newRow("odd name") << QStringLiteral("a/b\\c@%41") << REG_BINARY << QByteArray();
}

void TestWin::registryRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(DWORD, type);
    QFETCH(QByteArray, data);
    // The names go through the narrow calls as UTF-8 bytes.
    const QByteArray valueName = name.toUtf8();

    HKEY key = nullptr;
    DWORD disposition = 0;
    QCOMPARE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wenlo", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition),
             ERROR_SUCCESS);
    QCOMPARE(RegSetValueExA(key, valueName.constData(), 0, type,
                            reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size())),
             ERROR_SUCCESS);
    QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);

    // Read back as a plug-in does: the size first, then the data, in another process's view
    // (on X11; the simulated desktop lives in this process only).
    const auto readBack = [&](Backend* backend) {
        Backend* previous = platform::backend();
        setBackend(backend);
        HKEY k = nullptr;
        QByteArray out;
        DWORD t = REG_NONE;
        // Key names compare without case.
        const LONG opened = RegOpenKeyExA(HKEY_CURRENT_USER, "software\\WENLO", 0, KEY_READ, &k);
        if (opened == ERROR_SUCCESS) {
            DWORD size = 0;
            if (RegQueryValueExA(k, valueName.constData(), nullptr, &t, nullptr, &size)
                == ERROR_SUCCESS) {
                out.resize(size);
                // A separate variable, so that a second call reporting another size than the first
                // is noticed.
                DWORD size2 = size;
                if (RegQueryValueExA(k, valueName.constData(), nullptr, &t,
                                     reinterpret_cast<BYTE*>(out.data()), &size2)
                        != ERROR_SUCCESS
                    || size2 != size)
                    out = "read failed";
            } else {
                out = "missing";
            }
            RegCloseKey(k);
        } else {
            out = "no key";
        }
        setBackend(previous);
        return qMakePair(t, out);
    };
    QCOMPARE(readBack(backend()), qMakePair(type, data));
    // Made only after the value was written, so it cannot know the value from memory and has to
    // find what the first one stored. On the simulated desktop the same backend is simply read
    // twice.
    std::unique_ptr<X11Backend> fresh = m_onX11 ? X11Backend::create() : nullptr;
    Backend* another = fresh ? fresh.get() : backend();
    QCOMPARE(readBack(another), qMakePair(type, data));

    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wenlo", 0, KEY_READ, &key), ERROR_SUCCESS);
    QCOMPARE(RegDeleteValueA(key, valueName.constData()), ERROR_SUCCESS);
    // The second deletion finds nothing, which shows that the first one took effect.
    QCOMPARE(RegDeleteValueA(key, valueName.constData()), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    QCOMPARE(RegQueryValueExA(key, valueName.constData(), nullptr, nullptr, nullptr, &size),
             ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // The key outlives its last value.
    QCOMPARE(readBack(another).second, QByteArray("missing"));
}

void TestWin::registryKeys()
{
    const QString file = m_config.path() + QStringLiteral("/config/wenlo/registry.ini");
    HKEY key = nullptr;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &key),
             ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    // Only the deepest key is named, yet "Software\Other" comes into being with it: it is opened
    // further down.
    QCOMPARE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Other\\Deep", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
             ERROR_SUCCESS);
    // 1 means the key was created, 2 that it was already there. The second call spells the path in
    // another case and still finds the same key.
    QCOMPARE(disposition, DWORD(1));
    RegCloseKey(key);
    QCOMPARE(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\other\\deep", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
             ERROR_SUCCESS);
    QCOMPARE(disposition, DWORD(2));
    const DWORD one = 1;
    QCOMPARE(RegSetValueExA(key, "Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
             ERROR_SUCCESS);
    // Value names compare without case too, and keep their first spelling.
    const DWORD two = 2;
    QCOMPARE(RegSetValueExA(key, "FLAG", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
             ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = 4;
    QCOMPARE(
        RegQueryValueExA(key, "flag", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    QCOMPARE(value, DWORD(2));
    // A buffer that is too small gets the size and nothing else.
    size = 2;
    QCOMPARE(
        RegQueryValueExA(key, "flag", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_MORE_DATA);
    QCOMPARE(size, DWORD(4));
    RegCloseKey(key);
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // On X11 the file is a plain settings file with the key path as its group path.
    QSettings settings(file, QSettings::IniFormat);
    if (m_onX11) {
        // The value was written last as "FLAG" with 2, and stands in the file under its first
        // spelling "Flag" as eight hexadecimal digits.
        QVERIFY(settings.childGroups().contains(QStringLiteral("Software")));
        QCOMPARE(settings.value(QStringLiteral("Software/Other/Deep/Flag")).toString(),
                 QStringLiteral("dword:00000002"));
    }

    // A key goes only once it has no subkeys, its values with it.
    QCOMPARE(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Other"), ERROR_ACCESS_DENIED);
    // Still holds the value "Flag", which does not keep it from being deleted. With it gone,
    // "Other" has no subkey left and can go next.
    QCOMPARE(RegDeleteKeyA(HKEY_CURRENT_USER, "software\\OTHER\\deep"), ERROR_SUCCESS);
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Other\\Deep", 0, KEY_READ, &key),
             ERROR_FILE_NOT_FOUND);
    QCOMPARE(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Other"), ERROR_SUCCESS);
    QCOMPARE(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Other"), ERROR_FILE_NOT_FOUND);
    // This object read the file before the keys were deleted, so it has to take in the change
    // before it is asked again.
    settings.sync();
    QVERIFY(!settings.contains(QStringLiteral("Software/Other/Deep/Flag")));
}

void TestWin::appBarRemoveGivesTheStripBack()
{
    QVERIFY(showManaged(m_subject.get()));
    const auto workArea = [] {
        RECT r{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
        return toQRect(r);
    };
    // Measured first, because the size of an X11 screen and what panels already take from it are
    // not known here. Everything below is relative to it.
    const QRect full = workArea();
    APPBARDATA abd{};
    abd.cbSize = sizeof abd;
    abd.hWnd = m_subject->hwnd();
    abd.uCallbackMessage = RegisterWindowMessageA("AppBarNotify");
    QVERIFY(SHAppBarMessage(ABM_NEW, &abd));
    abd.uEdge = ABE_LEFT;
    // QRect's bottom() is the last row inside, while a RECT ends one past it, hence the + 1. The
    // right side is already exclusive: left + 120 gives a strip 120 wide.
    abd.rc = {full.left(), full.top(), full.left() + 120, full.bottom() + 1};
    QVERIFY(SHAppBarMessage(ABM_SETPOS, &abd));
    QCOMPARE(toQRect(abd.rc), QRect(full.left(), full.top(), 120, full.height()));
    // Only the left side moves in, by 120. The new area is waited for, since on X11 the window
    // manager works it out from the window's strut properties.
    QTRY_COMPARE_WITH_TIMEOUT(workArea(), full.adjusted(120, 0, 0, 0), kDesktopWait);
    if (m_onX11)
        QVERIFY(!x11probe::cardinals(m_subject->id(), "_NET_WM_STRUT_PARTIAL").isEmpty());

    // Removed while it holds its strip: the strip goes with it, and the window is no bar.
    QVERIFY(SHAppBarMessage(ABM_REMOVE, &abd));
    QTRY_COMPARE_WITH_TIMEOUT(workArea(), full, kDesktopWait);
    if (m_onX11) {
        // Zeros first, for window managers that keep a deleted strut; the properties go
        // a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(
            x11probe::cardinals(m_subject->id(), "_NET_WM_STRUT_PARTIAL").isEmpty(), kDesktopWait);
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::cardinals(m_subject->id(), "_NET_WM_STRUT").isEmpty(),
                                 kDesktopWait);
    }
    // The window is no longer registered, so its request is refused and the work area stays whole.
    QVERIFY(!SHAppBarMessage(ABM_SETPOS, &abd));
    QCOMPARE(workArea(), full);
}

void TestWin::registryQuickRewrites()
{
    // Values of one size written back to back: each file replaces the last within the
    // same tick of the file clock, and every read must see the latest.
    HKEY key = nullptr;
    QCOMPARE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Rewrites", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
             ERROR_SUCCESS);
    // Odd rounds write "Count" and even ones "COUNT", and "count" is read back. Both spellings
    // have to reach one value: if an old reading were kept or a second value made, round 2 could
    // still return 1.
    for (DWORD i = 1; i <= 200; ++i) {
        QCOMPARE(RegSetValueExA(key, i % 2 ? "Count" : "COUNT", 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&i), 4),
                 ERROR_SUCCESS);
        DWORD value = 0;
        DWORD size = 4;
        QCOMPARE(RegQueryValueExA(key, "count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                  &size),
                 ERROR_SUCCESS);
        QCOMPARE(value, i);
    }
    RegCloseKey(key);
    // The key goes together with the value that is still in it.
    QCOMPARE(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Rewrites"), ERROR_SUCCESS);
}

void TestWin::appDataFolder()
{
    const QString folder = m_config.path() + QStringLiteral("/config");
    // Removed first, so that a call which creates the folder can be told from one that only names
    // it. On X11 the registry file lies in this folder and goes too.
    QDir(folder).removeRecursively();
    WCHAR wide[MAX_PATH] = {};
    QVERIFY(!QDir(folder).exists());
    // The last argument says whether to create the folder. With FALSE the path is reported
    // although nothing is there, and the disk stays as it was.
    QVERIFY(SHGetSpecialFolderPathW(nullptr, wide, CSIDL_APPDATA, FALSE));
    QCOMPARE(QString::fromUtf16(wide), folder);
    QVERIFY(!QDir(folder).exists());
    // With TRUE the missing folder is made.
    QVERIFY(SHGetSpecialFolderPathW(nullptr, wide, CSIDL_APPDATA, TRUE));
    QVERIFY(QDir(folder).exists());
    char narrow[MAX_PATH] = {};
    QVERIFY(SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_APPDATA, TRUE));
    // The narrow path is in the encoding of file names, so decodeName turns it back into the same
    // text.
    QCOMPARE(QFile::decodeName(narrow), folder);
}

// Unlike the shell test this one needs an application object, as it shows real windows and waits
// for their events.
QTEST_MAIN(TestWin)
#include "tst_win.moc"
