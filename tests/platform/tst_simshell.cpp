// SPDX-License-Identifier: MIT
// The simulated desktop's app-bar shell and its drags, on their own.
#include "platform/sim/simdesktop.h"

#include <QTest>

#include <map>
#include <vector>

using namespace win;
using namespace platform;

// The grants table has RECT columns, and Qt Test stores its column values by meta-type, so RECT is
// declared to Qt here, outside any namespace and ahead of its first use.
Q_DECLARE_METATYPE(win::RECT)

namespace {

// message() hands this to the shell as the callback message, and barProc knows the shell's
// notifications by it.
constexpr UINT Notify = 0x7777;

struct Received {
    HWND hwnd;
    WPARAM code;
    LPARAM lParam;
};
// Notifications to all the windows together, in order of arrival, so an index in a test counts
// across bars and not per bar.
std::vector<Received> g_received;
std::vector<UINT> g_messages;
// A drag procedure that moves every rectangle 10 pixels down.
bool g_shiftDrag = false;
// Bars that take their place again whenever the shell reports a change, as a docked
// window does: the edge and the width they want.
struct Redock {
    UINT edge;
    LONG width;
};
// Left empty, barProc only records. An entry makes that window dock again from inside the
// notification.
std::map<HWND, Redock> g_redock;

// Declared ahead because dock() and barProc below need it. The defaults suit calls that need no
// edge or rectangle: 0xFFFF is none of the ABE_ edges.
UINT_PTR message(DWORD msg, HWND hwnd, UINT edge = 0xFFFF, RECT rc = {}, LPARAM lParam = 0,
                 RECT* out = nullptr);

// Docks in the two steps a real bar takes: offer the whole 1280 x 800 screen, let the shell trim
// it, then cut the wanted width from the outer side of what is left. With 0 to 200 held on the
// left, a width of 150 gives 200 to 350. An edge other than ABE_LEFT is handled as the right one.
void dock(HWND hwnd, const Redock& want)
{
    RECT r{0, 0, 1280, 800};
    // The rectangle goes in by value, so r can take the answer of the same call.
    message(ABM_QUERYPOS, hwnd, want.edge, r, 0, &r);
    if (want.edge == ABE_LEFT)
        r.right = r.left + want.width;
    else
        r.left = r.right - want.width;
    message(ABM_SETPOS, hwnd, want.edge, r);
}

LRESULT CALLBACK barProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_messages.push_back(msg);
    if (msg == Notify) {
        // Recorded before docking again, so the count grows with each nested notification and the
        // limit below can end the chain.
        g_received.push_back({hwnd, wParam, lParam});
        // A shell that never settles would recurse without end: give up long before.
        auto redock = g_redock.find(hwnd);
        if (wParam == ABN_POSCHANGED && redock != g_redock.end() && g_received.size() < 50)
            dock(hwnd, redock->second);
    }
    if ((msg == WM_MOVING || msg == WM_SIZING) && g_shiftDrag) {
        // For both messages lParam points at the proposed rectangle. It is changed in place, and
        // TRUE says that it was.
        auto* r = reinterpret_cast<RECT*>(lParam);
        r->top += 10;
        r->bottom += 10;
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Sends one request with a record of the right size. The record's rectangle is copied to out
// whether or not the shell agreed, so a caller that cares has to look at the result as well.
UINT_PTR message(DWORD msg, HWND hwnd, UINT edge, RECT rc, LPARAM lParam, RECT* out)
{
    APPBARDATA abd;
    abd.cbSize = sizeof(abd);
    abd.hWnd = hwnd;
    abd.uCallbackMessage = Notify;
    abd.uEdge = edge;
    abd.rc = rc;
    abd.lParam = lParam;
    const UINT_PTR result = SHAppBarMessage(msg, &abd);
    if (out)
        *out = abd.rc;
    return result;
}

} // namespace

// Each test gets a new SimDesktop with the windows a, b and c on it, which share barProc. The
// tests speak to the shell through SHAppBarMessage as a program would, then look at its state
// through desktop->shell() and at what barProc recorded. The expected numbers rest on a screen of
// 1280 x 800.
class TestSimShell : public QObject {
    Q_OBJECT

    SimDesktop* desktop = nullptr;
    // These are plain numbers until init() adds them as windows. 0x99 is never added, which
    // registration() relies on.
    const HWND a = hwndFromId(0x11);
    const HWND b = hwndFromId(0x12);
    const HWND c = hwndFromId(0x13);

    RECT workArea()
    {
        RECT r;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
        return r;
    }

private slots:
    void init()
    {
        // The desktop has to be the backend before SetWindowLongPtrW is called, since the win::
        // calls go to whichever backend is set.
        desktop = new SimDesktop;
        setBackend(desktop);
        for (HWND h : {a, b, c}) {
            desktop->addWindow(h, {100, 100, 300, 400});
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&barProc));
        }
        // Emptied last, so that nothing recorded during the setup counts in a test.
        g_received.clear();
        g_messages.clear();
        g_shiftDrag = false;
        g_redock.clear();
    }

    void cleanup()
    {
        // Unset first, so that no win:: call can reach a desktop that is already deleted.
        setBackend(nullptr);
        delete desktop;
    }

    void registration()
    {
        QVERIFY(message(ABM_NEW, a));
        QVERIFY(!message(ABM_NEW, a));
        QVERIFY(!message(ABM_NEW, hwndFromId(0x99))); // not a window
        RECT r{0, 0, 100, 800};
        QVERIFY(!message(ABM_QUERYPOS, b, ABE_LEFT, r)); // not registered
        QVERIFY(!message(ABM_SETPOS, b, ABE_LEFT, r));
        QVERIFY(message(ABM_REMOVE, a));
        // The shell answers TRUE for a window that is no app bar as well.
        QVERIFY(message(ABM_REMOVE, a));
        QVERIFY(desktop->shell().appBars().empty());
        // Two ABM_NEW and two ABM_REMOVE: refused requests are counted too, and those sent for b
        // or for the unknown handle are not.
        QCOMPARE(desktop->shell().calls(a).size(), std::size_t(4));
    }

    void recordOfAnotherSizeIsRefused()
    {
        // 36 bytes is the record of a 32-bit build; this one expects sizeof(APPBARDATA).
        APPBARDATA abd{};
        // Filled by hand because message() sets the right size itself. The same record passes once
        // only its size is corrected, so the size alone was the reason for the refusal.
        abd.cbSize = 36;
        abd.hWnd = a;
        abd.uCallbackMessage = Notify;
        QCOMPARE(SHAppBarMessage(ABM_NEW, &abd), UINT_PTR(0));
        QVERIFY(desktop->shell().appBars().empty());
        abd.cbSize = sizeof(abd);
        QCOMPARE(SHAppBarMessage(ABM_NEW, &abd), UINT_PTR(TRUE));
    }

    void reservationsShrinkTheWorkArea()
    {
        message(ABM_NEW, a);
        message(ABM_NEW, b);
        message(ABM_NEW, c);
        // a takes x 0 to 40, so b's top strip starts at x 40 instead of 0, and c's strip on the
        // right starts at y 30, below b.
        message(ABM_SETPOS, a, ABE_LEFT, {0, 0, 40, 800});
        message(ABM_SETPOS, b, ABE_TOP, {0, 0, 1280, 30});
        message(ABM_SETPOS, c, ABE_RIGHT, {1180, 0, 1280, 800});
        // Each grant gives way to the bars already there.
        QCOMPARE(desktop->shell().appBar(b)->reserved, (RECT{40, 0, 1280, 30}));
        QCOMPARE(desktop->shell().appBar(c)->reserved, (RECT{1180, 30, 1280, 800}));
        QCOMPARE(workArea(), (RECT{40, 30, 1180, 800}));

        RECT q;
        // a's own strip does not limit a, so the left side comes back as 0. The bars on other
        // edges do, though they registered later: the order of registration only decides between
        // bars on one edge.
        message(ABM_QUERYPOS, a, ABE_LEFT, {0, 0, 1280, 800}, 0, &q);
        QCOMPARE(q, (RECT{0, 30, 1180, 800}));

        // An empty rectangle gives the strip back; the bar stays registered.
        message(ABM_SETPOS, a, 0xFFFF, {});
        QCOMPARE(workArea(), (RECT{0, 30, 1180, 800}));
        QVERIFY(desktop->shell().appBar(a));
        // A set work area is the base the strips are taken from.
        desktop->setWorkArea({0, 0, 1280, 760});
        QCOMPARE(workArea(), (RECT{0, 30, 1180, 760}));
    }

    void grants_data()
    {
        // Qt Test wants a value of exactly the column's type, hence the UINT casts in the rows.
        QTest::addColumn<UINT>("heldEdge");
        QTest::addColumn<RECT>("held"); // what bar a asks for first
        QTest::addColumn<UINT>("edge");
        QTest::addColumn<RECT>("asked"); // then bar b, or a again with "again"
        QTest::addColumn<bool>("again");
        QTest::addColumn<RECT>("granted");
        QTest::addColumn<RECT>("area");

        // The bottom bar holds y 760 to 800, so b asks for the full height and is granted 0 to
        // 760.
        QTest::newRow("a bar on the bottom edge")
            << UINT(ABE_BOTTOM) << RECT{0, 760, 1280, 800} << UINT(ABE_LEFT) << RECT{0, 0, 100, 800}
            << false << RECT{0, 0, 100, 760} << RECT{100, 0, 1280, 760};
        // Left and right are both 300, so a holds nothing and b still gets x 0 to 100.
        QTest::newRow("a zero-width rectangle reserves nothing")
            << UINT(ABE_LEFT) << RECT{300, 0, 300, 800} << UINT(ABE_LEFT) << RECT{0, 0, 100, 800}
            << false << RECT{0, 0, 100, 800} << RECT{100, 0, 1280, 800};
        // The right side of a RECT is exclusive: a ends at x 600 where b begins, they share no
        // pixel, and b keeps its full height.
        QTest::newRow("a rectangle that only touches a bar's end")
            << UINT(ABE_TOP) << RECT{0, 0, 600, 30} << UINT(ABE_RIGHT) << RECT{600, 0, 1280, 800}
            << false << RECT{600, 0, 1280, 800} << RECT{0, 30, 600, 800};
        // a's strip at x 0 to 200 neither cuts its new one on the top edge nor stays taken off the
        // work area.
        QTest::newRow("a bar moving to another edge leaves its old strip")
            << UINT(ABE_LEFT) << RECT{0, 0, 200, 800} << UINT(ABE_TOP) << RECT{0, 0, 1280, 30}
            << true << RECT{0, 0, 1280, 30} << RECT{0, 30, 1280, 800};
    }

    void grants()
    {
        QFETCH(UINT, heldEdge);
        QFETCH(RECT, held);
        QFETCH(UINT, edge);
        QFETCH(RECT, asked);
        QFETCH(bool, again);
        QFETCH(RECT, granted);
        QFETCH(RECT, area);
        message(ABM_NEW, a);
        message(ABM_NEW, b);
        message(ABM_SETPOS, a, heldEdge, held);
        const HWND asker = again ? a : b;
        // Placing a has already told b, so the record starts again here. From now on only the
        // asker's own calls count.
        g_received.clear();
        RECT query;
        QVERIFY(message(ABM_QUERYPOS, asker, edge, asked, 0, &query));
        QCOMPARE(query, granted);
        RECT set;
        // Asked with the untrimmed rectangle again: setting has to trim it just as the query did.
        QVERIFY(message(ABM_SETPOS, asker, edge, asked, 0, &set));
        QCOMPARE(set, granted);
        QCOMPARE(desktop->shell().appBar(asker)->reserved, granted);
        // Whatever a holds besides is taken off the work area too.
        QCOMPARE(workArea(), area);
        // The other bar hears of the new reservation.
        QCOMPARE(g_received.size(), std::size_t(1));
        QCOMPARE(g_received[0].hwnd, again ? b : a);
    }

    void changesAreToldToTheOtherBars()
    {
        message(ABM_NEW, a);
        message(ABM_NEW, b);
        // Only b is told; the bar that made the change hears nothing.
        message(ABM_SETPOS, a, ABE_LEFT, {0, 0, 40, 800});
        QCOMPARE(g_received.size(), std::size_t(1));
        QCOMPARE(g_received[0].hwnd, b);
        QCOMPARE(g_received[0].code, ABN_POSCHANGED);
        // The same reservation again: no news.
        message(ABM_SETPOS, a, ABE_LEFT, {0, 0, 40, 800});
        QCOMPARE(g_received.size(), std::size_t(1));
        // The window going away ends its reservation.
        desktop->removeWindow(a);
        QCOMPARE(g_received.size(), std::size_t(2));
        QCOMPARE(workArea(), (RECT{0, 0, 1280, 800}));
    }

    void barsOnOneEdgeSettleSideBySide_data()
    {
        QTest::addColumn<UINT>("edge");
        QTest::addColumn<RECT>("first");
        QTest::addColumn<RECT>("second");
        QTest::addColumn<RECT>("area");
        // On the left the strips add up from 0: 200, then 200 + 150 = 350. On the right they come
        // off 1280: 1080, then 930.
        QTest::newRow("left") << UINT(ABE_LEFT) << RECT{0, 0, 200, 800} << RECT{200, 0, 350, 800}
                              << RECT{350, 0, 1280, 800};
        QTest::newRow("right") << UINT(ABE_RIGHT) << RECT{1080, 0, 1280, 800}
                               << RECT{930, 0, 1080, 800} << RECT{0, 0, 930, 800};
    }

    void barsOnOneEdgeSettleSideBySide()
    {
        // Each bar gives way to the one registered before it, never to a later one, or
        // the two would push each other inward without end.
        QFETCH(UINT, edge);
        QFETCH(RECT, first);
        QFETCH(RECT, second);
        QFETCH(RECT, area);
        message(ABM_NEW, a);
        message(ABM_NEW, b);
        // Both entries are in place before the first dock, so the bars react to each other from
        // the start. In the left row a takes 0 to 200, b is told and takes 200 to 350, a is told
        // and asks for 0 to 200 again, which is no news, and it ends there.
        g_redock[a] = {edge, 200};
        g_redock[b] = {edge, 150};
        dock(a, g_redock[a]);
        dock(b, g_redock[b]);
        QVERIFY(g_received.size() < 10);
        QCOMPARE(desktop->shell().appBar(a)->reserved, first);
        QCOMPARE(desktop->shell().appBar(b)->reserved, second);
        QCOMPARE(workArea(), area);
        // In whichever order they dock again.
        dock(b, g_redock[b]);
        dock(a, g_redock[a]);
        QCOMPARE(desktop->shell().appBar(a)->reserved, first);
        QCOMPARE(desktop->shell().appBar(b)->reserved, second);
        // The first one going lets the second one take the edge.
        desktop->removeWindow(a);
        RECT edgeStrip = second;
        if (edge == ABE_LEFT)
            edgeStrip = {0, 0, 150, 800};
        else
            edgeStrip = {1130, 0, 1280, 800};
        QCOMPARE(desktop->shell().appBar(b)->reserved, edgeStrip);
    }

    void oneAutoHideBarPerEdge()
    {
        // An lParam of 1 claims the edge and 0 gives it up. Neither window is registered with
        // ABM_NEW here, so claiming does not depend on that, and claiming one's own edge twice
        // succeeds.
        QVERIFY(message(ABM_SETAUTOHIDEBAR, a, ABE_LEFT, {}, 1));
        QVERIFY(message(ABM_SETAUTOHIDEBAR, a, ABE_LEFT, {}, 1));
        QVERIFY(!message(ABM_SETAUTOHIDEBAR, b, ABE_LEFT, {}, 1));
        QVERIFY(message(ABM_SETAUTOHIDEBAR, b, ABE_RIGHT, {}, 1));
        // The edges are numbered 0 to 3, so 7 is refused.
        QVERIFY(!message(ABM_SETAUTOHIDEBAR, b, 7, {}, 1));
        QCOMPARE(desktop->shell().autoHideBar(ABE_LEFT), a);
        // The answer is the holder's handle, whichever window asks.
        QCOMPARE(message(ABM_GETAUTOHIDEBAR, c, ABE_RIGHT), reinterpret_cast<UINT_PTR>(b));
        // Only the holder can give an edge up: b fails where a then succeeds, and after that the
        // edge is free for b.
        QVERIFY(!message(ABM_SETAUTOHIDEBAR, b, ABE_LEFT, {}, 0));
        QVERIFY(message(ABM_SETAUTOHIDEBAR, a, ABE_LEFT, {}, 0));
        QVERIFY(message(ABM_SETAUTOHIDEBAR, b, ABE_LEFT, {}, 1));
        // Removing the bar frees its edges.
        message(ABM_NEW, b);
        message(ABM_REMOVE, b);
        QCOMPARE(desktop->shell().autoHideBar(ABE_LEFT), nullptr);
        QCOMPARE(desktop->shell().autoHideBar(ABE_RIGHT), nullptr);
    }

    void fullScreenApplication()
    {
        message(ABM_NEW, a);
        message(ABM_NEW, b);
        desktop->shell().setFullScreenApp(true);
        QVERIFY(desktop->shell().fullScreenApp());
        desktop->shell().setFullScreenApp(false);
        // Two registered bars, told once for on and once for off, make four. The first entry
        // belongs to on and the last to off; c is not registered and hears nothing.
        QCOMPARE(g_received.size(), std::size_t(4));
        QCOMPARE(g_received[0].code, ABN_FULLSCREENAPP);
        QCOMPARE(g_received[0].lParam, 1);
        QCOMPARE(g_received[3].lParam, 0);
    }

    void pointerOverAFrame()
    {
        // All three windows start at the same place. Hiding b and moving c away leaves a as the
        // only one that can be found at 150, 150.
        desktop->setVisible(b, false);
        desktop->setRect(c, {500, 500, 600, 600});
        QCOMPARE(desktop->movePointerOverFrame({150, 150}), a);
        QCOMPARE(g_messages.back(), WM_NCMOUSEMOVE);
        POINT p;
        GetCursorPos(&p);
        QCOMPARE(p, (POINT{150, 150}));
        g_messages.clear();
        QCOMPARE(desktop->movePointerOverFrame({50, 50}), nullptr);
        QVERIFY(g_messages.empty());
    }

    void drag_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("with contents") << true;
        QTest::newRow("outline only") << false;
    }

    void drag()
    {
        QFETCH(bool, full);
        desktop->setDragFullWindows(full);
        g_shiftDrag = true;
        desktop->beginSizeMove(a);
        // The step returns the rectangle after barProc had its say, 10 pixels lower. With full
        // contents the window follows at once; with an outline it stays at 100, 100 until the drag
        // ends.
        const RECT step = desktop->sizeMoveStep(a, {0, 0, 200, 300});
        QCOMPARE(step, (RECT{0, 10, 200, 310}));
        RECT now;
        GetWindowRect(a, &now);
        QCOMPARE(now, (full ? step : RECT{100, 100, 300, 400}));
        // Naming a side makes this step a WM_SIZING where the one before was a WM_MOVING. Its top
        // of 5 and bottom of 300 become 15 and 310, and both rows end there.
        desktop->sizeMoveStep(a, {5, 5, 250, 300}, WMSZ_RIGHT);
        desktop->endSizeMove(a);
        GetWindowRect(a, &now);
        QCOMPARE(now, (RECT{5, 15, 250, 310}));
        const std::vector<UINT> expected{WM_ENTERSIZEMOVE, WM_MOVING, WM_SIZING, WM_EXITSIZEMOVE};
        std::vector<UINT> got;
        // Position reports are left out, so that one expected list serves both rows.
        for (UINT m : g_messages) {
            if (m != WM_WINDOWPOSCHANGED)
                got.push_back(m);
        }
        QVERIFY(got == expected);
        // The user's move is no SetWindowPos call.
        QVERIFY(desktop->posCalls(a).empty());
    }
};

// Nothing here needs an application object or an event loop.
QTEST_APPLESS_MAIN(TestSimShell)
#include "tst_simshell.moc"
