// SPDX-License-Identifier: MIT
// The X11 desktop backend against a real X server with openbox (tools/with-desktop): what
// only this desktop does. The cases it shares with the simulated desktop are in tst_win.
#include "testwindow.h"

#include "platform/qt/notice.h"
#include "x11backend.h"
#include "platform/sim/simdesktop.h" // RECT and POINT comparisons for QCOMPARE

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <xcb/xcb_ewmh.h>

#include "testfiles.h"

#include <functional>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace win;
using namespace platform;

namespace {

// Runs xdotool as a separate client. With --sync it ends only once the window is active, so a
// caller can go on to test the stacking that follows from the activation.
bool activate(xcb_window_t window)
{
    return x11probe::exec(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

// The root's 32-bit property `name` as it is, of any type.
std::vector<uint32_t> rootProperty(const char* name, xcb_atom_t* type)
{
    xcb_connection_t* c = x11probe::connection();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, x11probe::root(), x11probe::atom(name),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return {};
    *type = reply->type;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {v, v + xcb_get_property_value_length(reply.get()) / 4};
}

void putProperty(xcb_window_t window, const char* name, xcb_atom_t type,
                 const std::vector<uint32_t>& values)
{
    xcb_change_property(x11probe::connection(), XCB_PROP_MODE_REPLACE, window, x11probe::atom(name),
                        type, 32, uint32_t(values.size()), values.data());
    xcb_flush(x11probe::connection());
}

// A service that records what the backend passes on: property changes of one test atom and the
// window of an app bar query. services() adds it and reads both fields back.
class Service : public X11Service {
public:
    using X11Service::X11Service;
    bool xcbEvent(xcb_generic_event_t* event) override
    {
        // The top bit of response_type marks events sent by another client with SendEvent. Masking
        // it off lets both kinds match.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (ev->atom == backend().atom("WENLO_TEST_PROPERTY"))
                ++seen;
        }
        return false;
    }
    bool appBarMessage(DWORD message, APPBARDATA* data, UINT_PTR* result) override
    {
        // Declining every other message lets services() check the answer for a query that nobody
        // takes: ABM_GETTASKBARPOS must give 0.
        if (message != ABM_GETSTATE)
            return false;
        // Kept so that the test can tell that the caller's own structure got here, not just the
        // message number.
        lastBar = data->hWnd;
        *result = 42;
        return true;
    }
    int seen = 0;
    HWND lastBar = nullptr;
};

// The outlines a window procedure was given while its window was dragged; it moves each
// one on by a fixed offset, as a procedure that snaps the window somewhere does.
std::vector<RECT> g_outlines;
POINT g_shift{0, 0};
WNDPROC g_previous = nullptr;

LRESULT CALLBACK shiftingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_MOVING)
        return CallWindowProcW(g_previous, hwnd, msg, wParam, lParam);
    auto* r = reinterpret_cast<RECT*>(lParam);
    g_outlines.push_back(*r);
    *r = {r->left + g_shift.x, r->top + g_shift.y, r->right + g_shift.x, r->bottom + g_shift.y};
    return TRUE;
}

} // namespace

class TestX11Backend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stackingBands_data();
    void stackingBands();
    void stateBeforeMapAndAfterHide();
    void restackWithinBand();
    void layeredAlphaRefused();
    void layeredAlphaFollowsTheCompositor();
    void windowManagerFollowed();
    void windowRect();
    void redrawAndUpdate();
    void metricsAndWorkArea();
    void lastInputAndCursor();
    void messagePosFollowsThePointerOverAWindow();
    void registryOnAFullDisk();
    void registryFileThatIsNoFile_data();
    void registryFileThatIsNoFile();
    void services();
    void dragOutlineMovesOnFromTheProcedure_data();
    void dragOutlineMovesOnFromTheProcedure();

private:
    // Declared first and so destroyed last: the folder that holds the registry file outlives the
    // backend and the windows.
    QTemporaryDir m_config;
    std::unique_ptr<X11Backend> m_backend;
    std::unique_ptr<WindowBridge> m_bridge;
    std::unique_ptr<Window> m_subject;
    std::unique_ptr<Window> m_other;
};

// The config folder is redirected before the backend is created, so that registry values land
// below m_config and not in the user's own settings. The two registry tests rely on this path when
// they put their own file at config/wenlo/registry.ini.
void TestX11Backend::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path() + QStringLiteral("/config")));
    m_backend = X11Backend::create();
    QVERIFY(m_backend);
    QCOMPARE(m_backend->name(), "x11");
    QVERIFY(m_backend->hasWindowManager());
    // Only the raw pointer is handed over. m_backend stays the owner and must live as long as the
    // tests call the API.
    setBackend(m_backend.get());
    m_bridge = std::make_unique<WindowBridge>();
}

// Reverse order of creation: the bridge goes while the backend is still there.
void TestX11Backend::cleanupTestCase()
{
    m_bridge.reset();
    m_backend.reset();
}

void TestX11Backend::init()
{
    makeSubjectAndOther(m_subject, m_other);
}

// Runs after failed and skipped cases too. A pointer that is already empty is fine, as after
// restackWithinBand(), which destroys m_other itself.
void TestX11Backend::cleanup()
{
    m_subject.reset();
    m_other.reset();
}

// "from" and "to" are the special insert-after handles as numbers: -1 is HWND_TOPMOST, -2
// HWND_NOTOPMOST and 1 HWND_BOTTOM. Flags 0x3 keep size and position, and 0x13 also asks for no
// activation. "state" lists the band states that must be left on the subject afterwards.
void TestX11Backend::stackingBands_data()
{
    QTest::addColumn<qintptr>("from");
    QTest::addColumn<qintptr>("to");
    QTest::addColumn<UINT>("flags");
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<bool>("activateSubject");
    QTest::addColumn<bool>("subjectOnTop");

    const QString above = QStringLiteral("_NET_WM_STATE_ABOVE");
    const QString below = QStringLiteral("_NET_WM_STATE_BELOW");
    // After the change the other window is activated (or the subject, for the bottom band),
    // which raises it within its band: only the band decides who ends on top.
    QTest::newRow("topmost") << qintptr(-2) << qintptr(-1) << UINT(0x3) << QStringList{above}
                             << false << true;
    QTest::newRow("notopmost") << qintptr(-1) << qintptr(-2) << UINT(0x3) << QStringList{} << false
                               << false;
    // Here the subject itself is activated. It must still end below the other window, because
    // raising it cannot lift it out of the bottom band.
    QTest::newRow("bottom") << qintptr(-1) << qintptr(1) << UINT(0x13) << QStringList{below} << true
                            << false;
    // A direct jump between the outer bands: BELOW has to go as ABOVE comes, so a list with both
    // states fails the comparison.
    QTest::newRow("topmost from bottom")
        << qintptr(1) << qintptr(-1) << UINT(0x13) << QStringList{above} << false << true;
    QTest::newRow("notopmost from bottom")
        << qintptr(1) << qintptr(-2) << UINT(0x3) << QStringList{} << false << false;
}

void TestX11Backend::stackingBands()
{
    QFETCH(qintptr, from);
    QFETCH(qintptr, to);
    QFETCH(UINT, flags);
    QFETCH(QStringList, state);
    QFETCH(bool, activateSubject);
    QFETCH(bool, subjectOnTop);
    const QStringList bands{QStringLiteral("_NET_WM_STATE_ABOVE"),
                            QStringLiteral("_NET_WM_STATE_BELOW")};
    // Keeps only the two band states, so that other states the window manager may set on the
    // window do not upset the comparison.
    const auto bandsOf = [&](xcb_window_t w) {
        QStringList s = x11probe::wmState(w);
        s.removeIf([&](const QString& a) { return !bands.contains(a); });
        return s;
    };

    QVERIFY(showManaged(m_subject.get()));
    QVERIFY(showManaged(m_other.get()));
    const xcb_window_t subject = m_subject->id();
    const xcb_window_t other = m_other->id();

    // Puts the subject in its starting band. The next line waits for the window manager to show
    // it: no band state for -2, exactly one for -1 or 1. Without the wait the real change could
    // overtake this one.
    QVERIFY(SetWindowPos(m_subject->hwnd(), hwndFromId(std::uintptr_t(from)), 0, 0, 0, 0, 3));
    QTRY_VERIFY_WITH_TIMEOUT(bandsOf(subject).size() == (from == -2 ? 0 : 1), kDesktopWait);

    // Taken after the starting band has settled. The calls pass 0, 0, 0, 0 as position and size,
    // and the comparison at the end shows that the flags made the backend ignore them.
    const QRect before = m_subject->frameGeometry();
    QVERIFY(SetWindowPos(m_subject->hwnd(), hwndFromId(std::uintptr_t(to)), 0, 0, 0, 0, flags));
    QTRY_COMPARE_WITH_TIMEOUT(bandsOf(subject), state, kDesktopWait);
    // The topmost band shows in the extended style, as on Windows.
    QCOMPARE(bool(GetWindowLongW(m_subject->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST), to == -1);

    QVERIFY(activate(activateSubject ? subject : other));
    QTRY_COMPARE_WITH_TIMEOUT(x11probe::isAbove(subject, other), subjectOnTop, kDesktopWait);
    // Give the window manager the time to get it wrong, then look again.
    QTest::qWait(50);
    // A single look without retry: the macro above stops at the first match, so it would miss an
    // order that is right for a moment and then changes.
    QCOMPARE(x11probe::isAbove(subject, other), subjectOnTop);
    QCOMPARE(bandsOf(subject), state);
    QCOMPARE(m_subject->frameGeometry(), before);
}

// The backend has to remember state for a window the window manager does not know yet, or has
// forgotten, and set it each time the window is mapped. Both halves check the property and then
// the real stacking, with the other window activated to compete for the top.
void TestX11Backend::stateBeforeMapAndAfterHide()
{
    // Set while the window was never shown: it holds once the window is mapped.
    const HWND hwnd = m_subject->hwnd();
    QVERIFY(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, 3));
    // The previous style shows the topmost band, as on Windows.
    QCOMPARE(SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW), WS_EX_TOPMOST);
    QVERIFY(showManaged(m_other.get()));
    QVERIFY(showManaged(m_subject.get()));
    // SetWindowLongW above set a style without WS_EX_TOPMOST, yet ABOVE is expected: the band is
    // changed through SetWindowPos and survives a new style. The tool window style shows as
    // SKIP_TASKBAR. The list is in sorted order to match state().
    const QStringList expected{QStringLiteral("_NET_WM_STATE_ABOVE"),
                               QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")};
    // The order of atoms in the property carries no meaning, so it is sorted before comparing.
    const auto state = [&] {
        QStringList s = x11probe::wmState(m_subject->id());
        s.sort();
        return s;
    };
    QTRY_COMPARE_WITH_TIMEOUT(state(), expected, kDesktopWait);
    QVERIFY(activate(m_other->id()));
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::isAbove(m_subject->id(), m_other->id()), kDesktopWait);

    // The window manager drops the state of a withdrawn window; it comes back with it.
    m_subject->hide();
    // Waits until the window manager has let go of the window. Shown again too early, it might
    // still carry its old state, and the check would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!x11probe::stacking().contains(m_subject->id()), kDesktopWait);
    QVERIFY(showManaged(m_subject.get()));
    QTRY_COMPARE_WITH_TIMEOUT(state(), expected, kDesktopWait);
    QVERIFY(activate(m_other->id()));
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::isAbove(m_subject->id(), m_other->id()), kDesktopWait);
}

// Moves within the normal band: to the top, behind a given window, and behind one that no longer
// exists. It starts from a known order, with the other window activated and on top, so that the
// first move has something to change.
void TestX11Backend::restackWithinBand()
{
    QVERIFY(showManaged(m_subject.get()));
    QVERIFY(showManaged(m_other.get()));
    QVERIFY(activate(m_other->id()));
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::isAbove(m_other->id(), m_subject->id()), kDesktopWait);

    QVERIFY(SetWindowPos(m_subject->hwnd(), HWND_TOP, 0, 0, 0, 0, 0x13));
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::isAbove(m_subject->id(), m_other->id()), kDesktopWait);
    // Behind the window given as insert-after.
    QVERIFY(SetWindowPos(m_subject->hwnd(), m_other->hwnd(), 0, 0, 0, 0, 0x13));
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::isAbove(m_other->id(), m_subject->id()), kDesktopWait);
    // Restacking is a one-time move. A leftover ABOVE or BELOW would pin the window and break
    // later moves within the band.
    QVERIFY(x11probe::wmState(m_subject->id()).isEmpty());

    // A window that is not there is no place in the order.
    const HWND gone = m_other->hwnd();
    // The handle is kept from before, so it now names a destroyed window. The call must fail
    // rather than fall back to some other position.
    m_other.reset();
    QVERIFY(!SetWindowPos(m_subject->hwnd(), gone, 0, 0, 0, 0, 0x13));
}

// Each refusal must come back as a failed call and not as a silent success, so that the caller
// knows its window stays opaque.
void TestX11Backend::layeredAlphaRefused()
{
    QVERIFY(showManaged(m_subject.get()));
    const HWND hwnd = m_subject->hwnd();
    // Not a layered window.
    QVERIFY(!SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
    SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
    // A colour key has no counterpart on X11.
    QVERIFY(!SetLayeredWindowAttributes(hwnd, 0, 128, 0x1));
    // The alpha alone would be possible here, but the request is refused as a whole. The property
    // read next shows that no part of it was carried out.
    QVERIFY(!SetLayeredWindowAttributes(hwnd, 0, 128, 0x1 | LWA_ALPHA));
    QCOMPARE(x11probe::cardinal(m_subject->id(), "_NET_WM_WINDOW_OPACITY"), std::nullopt);

    // A child window cannot have an opacity of its own.
    auto* child = new Window(QRect(10, 10, 50, 50), m_subject.get());
    // Asks for the native window first, because the style and alpha calls below need a handle of
    // the child's own.
    child->winId();
    child->show();
    SetWindowLongW(child->hwnd(), GWL_EXSTYLE, WS_EX_LAYERED);
    QVERIFY(!SetLayeredWindowAttributes(child->hwnd(), 0, 128, LWA_ALPHA));
}

void TestX11Backend::layeredAlphaFollowsTheCompositor()
{
    if (x11probe::compositorRuns())
        QSKIP("a compositing manager runs here; the test stands in for one itself");
    QVERIFY(showManaged(m_subject.get()));
    const HWND hwnd = m_subject->hwnd();
    SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
    // Nothing shows the alpha, though the window keeps it for a compositor to come.
    QVERIFY(!SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
    QCOMPARE(x11probe::cardinal(m_subject->id(), "_NET_WM_WINDOW_OPACITY"), 128u * 0x01010101u);
    QVERIFY(!m_backend->effects().translucency);

    // A compositing manager starts: a window of the test's own takes its selection.
    xcb_connection_t* c = x11probe::connection();
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, x11probe::root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, x11probe::atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(c);
    QTRY_VERIFY_WITH_TIMEOUT(SetLayeredWindowAttributes(hwnd, 0, 100, LWA_ALPHA), kDesktopWait);
    QVERIFY(m_backend->effects().translucency);

    // It ends, and its window goes with it.
    xcb_destroy_window(c, owner);
    xcb_flush(c);
    QTRY_VERIFY_WITH_TIMEOUT(!SetLayeredWindowAttributes(hwnd, 0, 90, LWA_ALPHA), kDesktopWait);
    QVERIFY(!m_backend->effects().translucency);
    QCOMPARE(x11probe::cardinal(m_subject->id(), "_NET_WM_WINDOW_OPACITY"), 90u * 0x01010101u);
}

void TestX11Backend::windowManagerFollowed()
{
    QVERIFY(m_backend->hasWindowManager());
    QVERIFY(m_backend->effects().onTop);
    const QString name = QString::fromStdString(m_backend->windowManagerName());
    QVERIFY(!name.isEmpty());
    // The window manager's own lists, put back whatever happens below.
    xcb_atom_t supportedType = XCB_ATOM_ATOM;
    xcb_atom_t checkType = XCB_ATOM_WINDOW;
    const std::vector<uint32_t> supported = rootProperty("_NET_SUPPORTED", &supportedType);
    const std::vector<uint32_t> check = rootProperty("_NET_SUPPORTING_WM_CHECK", &checkType);
    QCOMPARE(check.size(), std::size_t(1));
    struct PutBack {
        std::function<void()> run;
        ~PutBack() { run(); }
    } putBack{[&] {
        putProperty(x11probe::root(), "_NET_SUPPORTED", supportedType, supported);
        putProperty(x11probe::root(), "_NET_SUPPORTING_WM_CHECK", checkType, check);
    }};

    // It stops listing the stacking bands.
    std::vector<uint32_t> fewer;
    for (uint32_t a : supported) {
        if (a != x11probe::atom("_NET_WM_STATE_ABOVE"))
            fewer.push_back(a);
    }
    QVERIFY(fewer.size() < supported.size());
    putProperty(x11probe::root(), "_NET_SUPPORTED", supportedType, fewer);
    QTRY_VERIFY_WITH_TIMEOUT(!m_backend->effects().onTop, kDesktopWait);

    // Another window manager takes over: its check window names itself and it.
    xcb_connection_t* c = x11probe::connection();
    const xcb_window_t other = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, other, x11probe::root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    putProperty(other, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {other});
    const char mutter[] = "Mutter";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, other, x11probe::atom("_NET_WM_NAME"),
                        x11probe::atom("UTF8_STRING"), 8, sizeof mutter - 1, mutter);
    putProperty(x11probe::root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {other});
    QTRY_COMPARE_WITH_TIMEOUT(m_backend->windowManagerName(), std::string("Mutter"), kDesktopWait);
    QVERIFY(m_backend->keepsWindowsOutOfTheirStruts());
    QVERIFY(m_backend->hasWindowManager());

    // It ends without tidying the root: its window goes, the root still names it.
    xcb_destroy_window(c, other);
    xcb_flush(c);
    QTRY_VERIFY_WITH_TIMEOUT(!m_backend->hasWindowManager(), kDesktopWait);

    // The first one's lists are back.
    putBack.run();
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->hasWindowManager(), kDesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->effects().onTop, kDesktopWait);
    QCOMPARE(QString::fromStdString(m_backend->windowManagerName()), name);
}

// A managed window is reparented into the window manager's frame, so its rectangle is that of the
// frame. Child windows and windows not yet shown have no such frame and answer with their own
// rectangle.
void TestX11Backend::windowRect()
{
    QVERIFY(showManaged(m_subject.get()));
    const xcb_window_t frame = x11probe::parentOf(m_subject->id());
    // Makes sure there is a real frame. With the root as parent, the comparisons below would not
    // tell frame and client apart.
    QVERIFY(frame != XCB_NONE && frame != x11probe::root());
    QCOMPARE(m_backend->frameOf(m_subject->id()), frame);
    RECT r;
    QVERIFY(GetWindowRect(m_subject->hwnd(), &r));
    QCOMPARE(toQRect(r), x11probe::outerRect(frame));
    // The frame is larger than the client, which it holds.
    QVERIFY(toQRect(r).contains(x11probe::outerRect(m_subject->id())));
    // contains() also holds for equal rectangles, so this second check is what proves the frame is
    // larger.
    QVERIFY(toQRect(r) != x11probe::outerRect(m_subject->id()));

    // A child window is its own rectangle, in screen coordinates.
    auto* child = new Window(QRect(10, 20, 50, 40), m_subject.get());
    child->winId();
    child->show();
    QTRY_VERIFY_WITH_TIMEOUT(!x11probe::outerRect(child->id()).isEmpty(), kDesktopWait);
    QVERIFY(GetWindowRect(child->hwnd(), &r));
    QCOMPARE(toQRect(r), x11probe::outerRect(child->id()));
    QCOMPARE(toQRect(r).size(), QSize(50, 40));

    // A window that is not shown has no frame yet.
    QVERIFY(GetWindowRect(m_other->hwnd(), &r));
    QCOMPARE(toQRect(r), x11probe::outerRect(m_other->id()));
}

// Both calls must paint before they return: the counter is read straight after, with no event loop
// in between, and has to be exactly one higher.
void TestX11Backend::redrawAndUpdate()
{
    QVERIFY(showManaged(m_subject.get()));
    // Lets the first paint after mapping arrive before the count is taken.
    QTRY_VERIFY_WITH_TIMEOUT(m_subject->paints > 0, kDesktopWait);
    int paints = m_subject->paints;
    QVERIFY(RedrawWindow(m_subject->hwnd(), nullptr, nullptr, RDW_UPDATENOW));
    QCOMPARE(m_subject->paints, paints + 1);
    paints = m_subject->paints;
    QVERIFY(UpdateWindow(m_subject->hwnd()));
    QCOMPARE(m_subject->paints, paints + 1);
    // HWND_TOPMOST is a marker for SetWindowPos and no window, so there is nothing to paint. The
    // null handle in the next line is refused as well.
    QVERIFY(!UpdateWindow(HWND_TOPMOST));
    QVERIFY(!RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW));
}

void TestX11Backend::metricsAndWorkArea()
{
    const QRect rootRect = x11probe::outerRect(x11probe::root());
    QCOMPARE(GetSystemMetrics(SM_CXSCREEN), rootRect.width());
    QCOMPARE(GetSystemMetrics(SM_CYSCREEN), rootRect.height());
    QCOMPARE(GetSystemMetrics(SM_CXBORDER), 1);
    QVERIFY(GetSystemMetrics(SM_CXDOUBLECLK) > 0);
    BOOL full = FALSE;
    QVERIFY(SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0));
    QVERIFY(full);

    // _NET_WORKAREA holds x, y, width and height for each desktop in turn, so desktop 1 starts at
    // index 4. A list too short for the current desktop gives a null rectangle.
    const auto workAreaOfDesktop = [] {
        const QList<quint32> areas = x11probe::cardinals(x11probe::root(), "_NET_WORKAREA");
        const auto desktop = x11probe::cardinal(x11probe::root(), "_NET_CURRENT_DESKTOP");
        const int i = int(desktop.value_or(0)) * 4;
        return areas.size() >= i + 4
            ? QRect(int(areas[i]), int(areas[i + 1]), int(areas[i + 2]), int(areas[i + 3]))
            : QRect();
    };
    RECT wa;
    QVERIFY(SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0));
    QCOMPARE(toQRect(wa), workAreaOfDesktop());

    // A strut on all desktops shrinks the work area; the backend follows the property.
    QVERIFY(showManaged(m_other.get()));
    xcb_ewmh_connection_t* ewmh = m_backend->ewmh();
    // 0xFFFFFFFF is the EWMH value for "on all desktops".
    xcb_ewmh_set_wm_desktop(ewmh, m_other->id(), 0xFFFFFFFF);
    xcb_ewmh_wm_strut_partial_t strut{};
    strut.left = 90;
    // The end of the strut is inclusive: with a root 800 high it runs from 0 to 799.
    strut.left_end_y = uint32_t(rootRect.height() - 1);
    xcb_ewmh_set_wm_strut_partial(ewmh, m_other->id(), strut);
    xcb_ewmh_set_wm_strut(ewmh, m_other->id(), 90, 0, 0, 0);
    // xcb buffers requests. Without the flush the window manager might not see the strut, and the
    // wait below would run out.
    xcb_flush(m_backend->connection());
    QTRY_COMPARE_WITH_TIMEOUT(workAreaOfDesktop().left(), 90, kDesktopWait);
    QVERIFY(SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0));
    QCOMPARE(toQRect(wa), workAreaOfDesktop());
    // With a root 1000 wide, the 90 reserved on the left leave x from 90 and a width of 910.
    QCOMPARE(toQRect(wa), QRect(90, 0, rootRect.width() - 90, rootRect.height()));
}

void TestX11Backend::lastInputAndCursor()
{
    const auto getLastInputInfo
        = reinterpret_cast<PFN_GetLastInputInfo>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleA("user32"), "GetLastInputInfo")));
    QVERIFY(getLastInputInfo);
    const auto idle = [&] {
        LASTINPUTINFO info;
        info.cbSize = 8;
        getLastInputInfo(&info);
        return DWORD(GetTickCount() - info.dwTime);
    };

    QVERIFY(x11probe::exec(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("321"), QStringLiteral("234")}));
    POINT p;
    QVERIFY(GetCursorPos(&p));
    QCOMPARE(p, (POINT{321, 234}));
    QVERIFY(idle() < 1000);

    QTest::qWait(400);
    const DWORD idleBefore = idle();
    QVERIFY2(idleBefore >= 350, qPrintable(QString::number(idleBefore)));
    QVERIFY(x11probe::exec(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")}));
    QVERIFY2(idle() < idleBefore && idle() < 300, qPrintable(QString::number(idle())));
    QVERIFY(GetCursorPos(&p));
    QCOMPARE(p, (POINT{400, 300}));
}

// Over one of this process's framed windows the position comes from the pointer's events,
// also while it moves over the client; elsewhere the server is asked.
void TestX11Backend::messagePosFollowsThePointerOverAWindow()
{
    QVERIFY(showManaged(m_subject.get()));
    const QRect client = x11probe::outerRect(m_subject->id());
    const auto pos = [] {
        const DWORD p = GetMessagePos();
        return QPoint(std::int16_t(p & 0xFFFF), std::int16_t(p >> 16));
    };
    const QList<QPoint> path{client.topLeft() + QPoint(10, 10), client.center(),
                             client.topLeft() + QPoint(30, 200), QPoint(900, 600)};
    for (const QPoint& at : path) {
        QVERIFY(x11probe::exec(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        // The events of the move reach the backend first.
        QTest::qWait(200);
        QCOMPARE(pos(), at);
    }
}

// A write that does not fit leaves the file as it was, and fails.
void TestX11Backend::registryOnAFullDisk()
{
    // A tiny file system of its own can be filled up without touching the real disk.
    TestFiles::SmallDisk disk("size=64k");
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs needs root");
    const QString file = m_config.path() + QStringLiteral("/config/wenlo/registry.ini");
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile::remove(file);
    // Through a link, as a user may keep the file elsewhere.
    const QString onDisk = disk.path() + QStringLiteral("/registry.ini");
    // The target does not exist yet. The first write has to create it through the link.
    QVERIFY(QFile::link(onDisk, file));
    HKEY key = nullptr;
    DWORD disposition = 0;
    QCOMPARE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wenlo", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition),
             ERROR_SUCCESS);
    // 60 characters and the closing NUL, stored 120 times, make a file of more than 8000 bytes.
    // With 4096 left on the disk, a second copy of it cannot fit.
    const QByteArray text = QByteArray(60, 'p').append('\0');
    for (int i = 0; i < 120; ++i) {
        const QByteArray name = "Value" + QByteArray::number(i);
        QCOMPARE(RegSetValueExA(key, name.constData(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text.constData()),
                                DWORD(text.size())),
                 ERROR_SUCCESS);
    }
    const QByteArray before = TestFiles::contents(onDisk);
    QVERIFY(before.size() > 8000);
    QVERIFY(disk.fillLeaving(4096));
    QVERIFY(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>("/home/x"), 8)
            != ERROR_SUCCESS);
    // Deleting would make the file shorter, but the new version still has to be written out, so it
    // fails as well.
    QVERIFY(RegDeleteValueA(key, "Value0") != ERROR_SUCCESS);
    RegCloseKey(key);
    QCOMPARE(TestFiles::contents(onDisk), before);
    // Nothing but the filler and the registry: a failed write must not leave a partial or
    // temporary file, hidden ones included.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("registry.ini")}));
    QVERIFY(QFileInfo(file).isSymLink());
    // Removes the link only, which clears the path for the next test.
    QFile::remove(file);
}

void TestX11Backend::registryFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a device") << "link to device";
    // The test file is one byte over this limit: 16 << 20 is 16777216, and 1 is added.
    QTest::newRow("larger than 16 MiB") << "large";
}

// What QSettings would wait on, read without end or replace with a plain file is neither
// read nor written, and stays as it is; the user is told once.
void TestX11Backend::registryFileThatIsNoFile()
{
    QFETCH(QString, kind);
    const QString file = m_config.path() + QStringLiteral("/config/wenlo/registry.ini");
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile::remove(file);
    const QString node = m_config.path() + QStringLiteral("/node");
    const QByteArray name = QFile::encodeName(file);
    if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else if (kind == QLatin1String("link to device")) {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        // A node of its own in place of /dev/zero, so that a fault cannot harm the system's.
        QFile::remove(node);
        QVERIFY(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0);
        QVERIFY(QFile::link(node, file));
    } else {
        QVERIFY(TestFiles::write(file, "[Software]\nWenlo\\@key=\n"));
        QVERIFY(QFile::resize(file, (qint64(16) << 20) + 1));
    }
    struct stat before = {};
    QVERIFY(::stat(name.constData(), &before) == 0);
    static QStringList told;
    told.clear();
    platform::setNoticeHandler([](const QString& text) { told << text; });

    TestFiles::FifoWatchdog watchdog(file, 3);
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wenlo", 0, KEY_READ, &key);
    DWORD disposition = 0;
    const LONG created = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wenlo", 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &key, &disposition);
    watchdog.stop();
    platform::setNoticeHandler(nullptr);
    QVERIFY2(!watchdog.fired(), "the registry waited on the FIFO");
    QCOMPARE(opened, ERROR_FILE_NOT_FOUND);
    QVERIFY(created != ERROR_SUCCESS);
    struct stat after = {};
    QVERIFY(::stat(name.constData(), &after) == 0);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(file + QStringLiteral(" is ")), qPrintable(told.first()));
    // Once the file is out of the way the registry works again.
    QVERIFY(QFile::remove(file));
    QFile::remove(node);
    QCOMPARE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wenlo", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition),
             ERROR_SUCCESS);
    RegCloseKey(key);
}

// Asks before and after a service is added: 0 while nobody answers, then the 42 of Service. The
// last part checks that X events reach the service too.
void TestX11Backend::services()
{
    APPBARDATA bar;
    bar.cbSize = sizeof(bar);
    bar.hWnd = m_subject->hwnd();
    QCOMPARE(SHAppBarMessage(ABM_GETSTATE, &bar), UINT_PTR(0));

    // Ownership goes to the backend. The returned pointer is cast back to the test's type to read
    // what it recorded, so it must not be deleted here.
    auto* service
        = static_cast<Service*>(m_backend->addService(std::make_unique<Service>(*m_backend)));
    QCOMPARE(SHAppBarMessage(ABM_GETSTATE, &bar), UINT_PTR(42));
    QCOMPARE(service->lastBar, m_subject->hwnd());
    // Left to the base by every service: no answer.
    QCOMPARE(SHAppBarMessage(ABM_GETTASKBARPOS, &bar), UINT_PTR(0));

    // Qt's connection selects property changes on its own windows.
    QVERIFY(showManaged(m_subject.get()));
    const uint32_t v = 7;
    xcb_change_property(m_backend->connection(), XCB_PROP_MODE_REPLACE, m_subject->id(),
                        m_backend->atom("WENLO_TEST_PROPERTY"), XCB_ATOM_CARDINAL, 32, 1, &v);
    xcb_flush(m_backend->connection());
    // The event arrives through Qt's event loop, which this macro keeps running while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(service->seen > 0, kDesktopWait);
}

void TestX11Backend::dragOutlineMovesOnFromTheProcedure_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("outline moved right and down") << 10 << 5;
    QTest::newRow("outline moved left and up") << -10 << -5;
}

// Each step of a drag moves every side of the outline on from where the window procedure
// left it at the step before, not from the frame the window manager drags.
void TestX11Backend::dragOutlineMovesOnFromTheProcedure()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QVERIFY(showManaged(m_subject.get()));
    const HWND hwnd = m_subject->hwnd();
    g_outlines.clear();
    g_shift = {dx, dy};
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&shiftingProc)));
    QVERIFY(g_previous);
    RECT before;
    QVERIFY(GetWindowRect(hwnd, &before));

    // By the title bar, in steps.
    const QRect client = m_subject->geometry();
    const int x = client.x() + 60;
    const int y = client.y() - 8;
    QString script = QStringLiteral("xdotool mousemove %1 %2 && sleep 0.2 && "
                                    "xdotool mousedown 1 && sleep 0.1")
                         .arg(x)
                         .arg(y);
    for (int step = 1; step <= 8; ++step)
        script += QStringLiteral(" && xdotool mousemove %1 %2 && sleep 0.05")
                      .arg(x + step * 25)
                      .arg(y + step * 12);
    script += QStringLiteral(" && sleep 0.2 && xdotool mouseup 1");
    QVERIFY(x11probe::runAsync(script));

    // The outline keeps the window's size at every step, and the window ends where the
    // procedure put the last one.
    QTRY_VERIFY_WITH_TIMEOUT(g_outlines.size() >= 3, kDesktopWait);
    for (const RECT& r : g_outlines) {
        QCOMPARE(r.right - r.left, before.right - before.left);
        QCOMPARE(r.bottom - r.top, before.bottom - before.top);
    }
    const RECT& given = g_outlines.back();
    const RECT last{given.left + dx, given.top + dy, given.right + dx, given.bottom + dy};
    RECT now;
    QTRY_COMPARE_WITH_TIMEOUT((GetWindowRect(hwnd, &now), now), last, kDesktopWait);
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}

QTEST_MAIN(TestX11Backend)
#include "tst_x11backend.moc"
