// SPDX-License-Identifier: MIT
// edgebar and keepabove, both loaded from their files, on the simulated desktop with the
// host's own main window. Every test runs twice: with the two private events offered to
// edgebar first (their priorities) and to keepabove first.
#include "bridgeddesktop.h"
#include "mainwindow.h"
#include "pluginloader.h"

#include "framework/framework.h"
#include "wenlocore/wenlocore.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Wenlo;
using win::HWND;
using win::RECT;

// Docks, drags, hides and slides a real main window against a simulated shell and compares its
// rectangle, the strip reserved for it, the work area and the saved settings. TestDesktop answers
// the win:: calls and records repaints, while Spy at the front of the event chain and HostReceiver
// at its end show what the plug-ins send, consume or let pass. Nearly everything goes through
// start(), so refusals, other bars or an early window must be set up before it. init() builds the
// desktop first and cleanup() takes it down last. The declaration below lets lists of rectangles
// serve as test data.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// The state of a window docked nowhere. Settings leave out the State line for it, though 65535 is
// accepted when read.
constexpr std::uintptr_t NoEdge = 0xFFFF;

// A RECT's right and bottom lie just outside the rectangle, so their differences are the width and
// height: {1040, 0, 1280, 800} becomes 240 wide and 800 high.
QRect toQRect(const RECT& r)
{
    return QRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
}

// Adds width and height instead of using QRect::right() and bottom(), which are one less: for
// QRect(0, 0, 240, 800) right() is 239 but the RECT needs 240.
RECT toRECT(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Each look at the tick count moves it on, as a real clock does while the slide repaints;
// every UpdateWindow is kept as a frame together with the main window's slideFlag.
class TestDesktop : public platform::SimDesktop {
public:
    struct Frame {
        QRect rect;
        bool sliding;
        win::DWORD tick;
    };

    // The offset grows by 10 with each call, so a slide timed by the tick count makes progress
    // without real waiting and with a number of frames a test can rely on.
    win::DWORD tickCount() const override
    {
        m_offset += 10;
        return SimDesktop::tickCount() + m_offset;
    }

    // The rectangle is read before the base class handles the call. The tick comes from
    // SimDesktop::tickCount() plus the offset, because calling the override would move the clock
    // on by the mere act of recording.
    bool updateWindow(HWND hwnd) override
    {
        RECT r;
        windowRect(hwnd, &r);
        const bool sliding = mainWindow && mainWindow->slideFlag != 0;
        frames.push_back({toQRect(r), sliding, SimDesktop::tickCount() + m_offset});
        return SimDesktop::updateWindow(hwnd);
    }

    // A desktop that cannot reserve an edge answers ABM_NEW with FALSE.
    win::UINT_PTR appBarMessage(win::DWORD message, win::APPBARDATA* data) override
    {
        // Just the registration is refused. Other messages still reach the simulated shell, so a
        // plug-in that went on as if it had a bar would be noticed there.
        if (refuseAppBars && message == win::ABM_NEW)
            return win::FALSE;
        return SimDesktop::appBarMessage(message, data);
    }

    // Counts the frames painted while the main window's slideFlag was set; the closing repaint
    // after a slide is not among them.
    int slideFrames() const
    {
        int n = 0;
        for (const Frame& f : frames)
            n += f.sliding ? 1 : 0;
        return n;
    }

    // Not owned. While it is null, frames are recorded as not sliding.
    MainWindow* mainWindow = nullptr;
    std::vector<Frame> frames;
    bool refuseAppBars = false;

private:
    // Mutable because tickCount() is const in the base class and still has to advance the clock.
    mutable win::DWORD m_offset = 0;
};

// Sees every event first and keeps the private ones and the commands.
class Spy : public EventReceiver {
public:
    Spy() : EventReceiver(0) {}
    // Returns null for whatever comes in, so watching does not change who gets the event next.
    void* handleEvent(Event* e) override
    {
        // Both events carry a number in the payload and not a pointer, which is why it can be kept
        // after the event is over.
        if (e->type == EventShowInTaskbar || e->type == EventApplyZOrder)
            events.push_back({e->type, payloadInt(e->payload)});
        return nullptr;
    }
    // Counts exact matches of type and number, so a request for no button (0) and one for a button
    // (1) are told apart.
    int count(unsigned type, std::uintptr_t payload) const
    {
        int n = 0;
        for (const auto& [t, p] : events)
            n += t == type && p == payload ? 1 : 0;
        return n;
    }
    std::vector<std::pair<unsigned, std::uintptr_t>> events;
};

// The host's side: keeps the commands and sees what nobody consumed.
class HostReceiver : public EventReceiver {
public:
    HostReceiver() : EventReceiver(HostPriority) {}
    void* handleEvent(Event* e) override
    {
        // The command is copied, since the payload belongs to the sender and need not outlive the
        // event.
        if (e->type == EventAddCommand)
            commands.push_back(*static_cast<Command*>(e->payload));
        else if (e->type == EventRemoveCommand)
            removed.push_back(unsigned(payloadInt(e->payload)));
        // Recorded after the plug-ins had their turn: an event that one of them consumed does not
        // arrive here. For events with a pointer payload the number is just the pointer's value.
        reached.push_back({e->type, payloadInt(e->payload)});
        return nullptr;
    }
    // Returns the first announced command with this text, or null. The pointer leads into the
    // vector and is good until another command is added; a withdrawn command is still found.
    const Command* command(const char* text) const
    {
        for (const Command& c : commands) {
            if (c.text && qstrcmp(c.text, text) == 0)
                return &c;
        }
        return nullptr;
    }
    std::vector<Command> commands;
    std::vector<unsigned> removed;
    bool hasReached(unsigned type, std::uintptr_t payload) const
    {
        return std::find(reached.begin(), reached.end(), std::pair{type, payload}) != reached.end();
    }
    std::vector<std::pair<unsigned, std::uintptr_t>> reached;
};

// Offers the two private events to keepabove before edgebar, which their priorities do
// the other way round. Nobody else handles them and their senders read no result, so
// ending the broadcast here changes nothing but the order.
class KeepAboveFirst : public EventReceiver {
public:
    // Priority 1 places it behind Spy, which therefore still sees the events first in both runs.
    KeepAboveFirst(EventReceiver* keepAbove, EventReceiver* edgeBar)
        : EventReceiver(1), m_keepAbove(keepAbove), m_edgeBar(edgeBar)
    {
    }
    void* handleEvent(Event* e) override
    {
        if (e->type != EventShowInTaskbar && e->type != EventApplyZOrder)
            return nullptr;
        // An answer from keepabove ends the matter, as it would in a normal broadcast, and edgebar
        // is not asked.
        if (void* a = m_keepAbove->handleEvent(e))
            return a;
        if (void* a = m_edgeBar->handleEvent(e))
            return a;
        // Any non-null result ends the broadcast. Returning null would let both plug-ins receive
        // the same event a second time at their own priorities.
        return e;
    }

private:
    // Neither receiver is owned; they are the plug-in objects themselves, and cleanup() drops this
    // object before it destroys them.
    EventReceiver* m_keepAbove;
    EventReceiver* m_edgeBar;
};

// Qt calls the filter installed last before the earlier ones. Installed ahead of the plug-in's,
// this one sees just the Hide events that the plug-in's filter lets through.
class HideCounter : public QObject {
public:
    int hides = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        hides += e->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

} // namespace

class TestEdgeBar : public QObject {
    Q_OBJECT

private:
    // Holds the simulated desktop that the win:: calls reach. It has to outlive the plug-ins and
    // the main window, which still call it while they are being destroyed.
    std::unique_ptr<TestHarness::BridgedDesktop<TestDesktop>> world;
    TestDesktop* desktop = nullptr;
    std::unique_ptr<Spy> spy;
    std::unique_ptr<HostReceiver> host;
    std::unique_ptr<PluginLoader> loader;
    // Null in the runs where edgebar is asked first.
    std::unique_ptr<KeepAboveFirst> swap;
    std::unique_ptr<QWidget> other;
    MainWindow* main = nullptr;
    Plugin* edgeBar = nullptr;
    // The starting place on the 1280 by 800 screen, clear of both side edges and with a height
    // that differs from the docked 800.
    const QRect floating{300, 100, 240, 480};

    HWND hwnd() const { return handleOf(main); }
    // The window as the desktop knows it. main->geometry() may follow later through the event
    // loop, which is why drag() waits for that one.
    QRect rect() const
    {
        RECT r;
        win::GetWindowRect(hwnd(), &r);
        return toQRect(r);
    }
    QRect workArea() const
    {
        RECT r;
        win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &r, 0);
        return toQRect(r);
    }
    // The strip the shell holds for the main window; null when it holds none.
    QRect reserved() const
    {
        const platform::SimShell::AppBar* bar = desktop->shell().appBar(hwnd());
        // A registered bar may have no valid edge yet, and a hidden window keeps its bar while
        // reserving nothing, so being registered is not enough.
        if (!bar || bar->edge > win::ABE_BOTTOM)
            return QRect();
        // An empty RECT may still have a position and would then differ from QRect(). Turning
        // every empty one into QRect() lets tests compare with it directly.
        return toQRect(bar->reserved).isEmpty() ? QRect() : toQRect(bar->reserved);
    }
    // The shell gives a button to a window with the application style unless it also has the tool
    // window style, so both bits are read.
    bool hasTaskbarButton() const
    {
        const win::LONG style = win::GetWindowLongW(hwnd(), win::GWL_EXSTYLE);
        return (style & win::WS_EX_APPWINDOW) && !(style & win::WS_EX_TOOLWINDOW);
    }
    std::string config() const { return edgeBar->getConfig(); }
    // Plugin and QObject are separate bases of the plug-in's class, so going from one to the other
    // takes a dynamic_cast.
    QObject* edgeBarObject() const { return dynamic_cast<QObject*>(edgeBar); }
    // Takes the first QTimer found among the plug-in's children; a second timer there would make
    // this ambiguous.
    QTimer* autoHideTimer() const { return edgeBarObject()->findChild<QTimer*>(); }

    // Returns null after printing the loader's message, so that start() can fail the test with the
    // reason in the log.
    LoadedPlugin* loadPlugin(const char* name)
    {
        QString error;
        LoadedPlugin* p = loader->load(QStringLiteral(WENLO_PLUGIN_DIR "/%1.so").arg(name), &error);
        if (!p)
            qWarning("%s", qPrintable(error));
        return p;
    }

    // Sets the geometry while the window is still hidden, so it first appears at the floating
    // place. start() calls this if a test has not done so already.
    void makeMainWindow()
    {
        main = new MainWindow;
        // Without the test platform's pretend frame, a strip 4 pixels wide fits exactly.
        main->setWindowFlag(Qt::FramelessWindowHint);
        main->setGeometry(floating);
        desktop->mainWindow = main;
        handleOf(main);
        world->track(main);
    }

    // As the host starts: plug-ins, then the shown main window, then EventHostReady. A
    // test may make the main window before, so that it exists when the plug-ins are made.
    bool start(const char* edgeBarSettings, const char* keepAboveSettings = "InTask=true")
    {
        LoadedPlugin* eb = loadPlugin("edgebar");
        LoadedPlugin* ka = loadPlugin("keepabove");
        if (!eb || !ka || !loader->create(*eb, edgeBarSettings)
            || !loader->create(*ka, keepAboveSettings))
            return false;
        edgeBar = eb->record.plugin;
        // The swapped order needs the receivers of both plug-ins, so it can be set up only after
        // both are created; it must be in place before the window is shown and EventHostReady goes
        // out.
        QFETCH_GLOBAL(bool, keepAboveFirst);
        if (keepAboveFirst)
            swap
                = std::make_unique<KeepAboveFirst>(dynamic_cast<EventReceiver*>(ka->record.plugin),
                                                   dynamic_cast<EventReceiver*>(eb->record.plugin));
        // Keeps a window the test made earlier, and makes a new one after restartDocksAgain() has
        // deleted the first.
        if (!main)
            makeMainWindow();
        main->show();
        Event ready(EventHostReady);
        ready.process();
        QCoreApplication::processEvents();
        return true;
    }

    // Waits up to two seconds for the window and its reserved strip to be the same rectangle. With
    // auto-hide on they differ, 240 against 4 pixels wide, so those tests compare the two
    // separately.
    bool docked(const QRect& r)
    {
        return QTest::qWaitFor([&] { return rect() == r && reserved() == r; }, 2000);
    }

    // Activation passes to a second window, placed away from both side edges. A failed wait
    // returns just from this helper, so the test goes on but is marked as failed.
    void deactivate()
    {
        other = std::make_unique<QWidget>();
        other->setGeometry(700, 300, 100, 100);
        other->show();
        other->activateWindow();
        QTRY_VERIFY(!main->isActiveWindow());
    }

    void activate()
    {
        main->activateWindow();
        QTRY_VERIFY(main->isActiveWindow());
    }

    // Sends the command with the state it should have after the click, as a checkable menu entry
    // would. True means that a receiver answered with this very command; it does not say that the
    // new state was accepted.
    bool run(const char* text, bool checked)
    {
        const Command* c = host->command(text);
        if (!c)
            return false;
        Command cmd = *c;
        cmd.flags = checked ? (cmd.flags | CmdFlagChecked) : (cmd.flags & ~CmdFlagChecked);
        Event e(EventRunCommand, &cmd);
        return e.process() == &cmd;
    }

    // 1 checked, 0 unchecked, -1 no answer.
    int queryAutoHide()
    {
        // Dereferenced without a check, so this works only after start() has let the plug-in
        // announce the command.
        Command cmd = *host->command("AutoHide");
        // Turns the flag round before asking. The announced command is unchecked, so an answer
        // that leaves the flag alone would come back as 1, and a 0 proves that the plug-in cleared
        // it.
        cmd.flags ^= CmdFlagChecked;
        Event e(EventQueryCommandState, &cmd);
        if (e.process() != &cmd)
            return -1;
        return (cmd.flags & CmdFlagChecked) ? 1 : 0;
    }

    // Runs one pass of the auto-hide check at once, without the interval and whether or not the
    // timer is active. The call by name works although the class is known just to the loaded
    // library.
    void tick() { QMetaObject::invokeMethod(edgeBarObject(), "slotAutoHide"); }

    // Where the window manager puts the window, as the toolkit learns it.
    void place(const QRect& r)
    {
        // Desktop and toolkit keep a rectangle each; setting one alone would leave the other with
        // the old place.
        desktop->setRect(hwnd(), toRECT(r));
        main->setGeometry(r);
    }

    // Registers another application's bar with ABM_NEW and then reserves its strip with
    // ABM_SETPOS. Added before start(), it holds the edge first and the main window has to dock
    // beside it.
    HWND addBar(std::uintptr_t id, const QRect& r, win::UINT edge)
    {
        const HWND bar = win::hwndFromId(id);
        desktop->addWindow(bar, toRECT(r));
        win::APPBARDATA abd;
        abd.cbSize = sizeof(abd);
        abd.hWnd = bar;
        abd.uCallbackMessage = 0x7777;
        win::SHAppBarMessage(win::ABM_NEW, &abd);
        abd.uEdge = edge;
        abd.rc = toRECT(r);
        win::SHAppBarMessage(win::ABM_SETPOS, &abd);
        return bar;
    }

    // Closes the next message box, keeping its caption and text.
    void closeNextMessageBox(QString* caption, QString* text)
    {
        // Must be called before the step that opens the box, since that step does not return until
        // the box is closed. The timer keeps firing in the box's own event loop and removes itself
        // after the first box. Both strings have to live until then.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, caption, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            *caption = box->windowTitle();
            *text = box->text();
            box->button(QMessageBox::Ok)->click();
            poll->deleteLater();
        });
        poll->start(10);
    }

private slots:
    void initTestCase_data()
    {
        // A global column: the framework repeats the test functions for both rows, and start()
        // reads the value to decide about the swap.
        QTest::addColumn<bool>("keepAboveFirst");
        QTest::newRow("edgebar first") << false;
        QTest::newRow("keepabove first") << true;
    }

    // The receivers are registered before a plug-in is created, so commands announced during
    // creation are not missed.
    void init()
    {
        world = std::make_unique<TestHarness::BridgedDesktop<TestDesktop>>();
        desktop = &world->sim;
        spy = std::make_unique<Spy>();
        host = std::make_unique<HostReceiver>();
        loader = std::make_unique<PluginLoader>();
        // Far from a window docked on either side, so an auto-hide tick finds the pointer away
        // unless a test moves it.
        desktop->setCursorPos({900, 700});
    }

    // The plug-ins are destroyed while the main window, the receivers and the desktop still exist,
    // so they can unhook the window, withdraw their command and give back the strip. The desktop
    // goes last because the window's destruction still reaches it.
    void cleanup()
    {
        swap.reset();
        loader->destroyAll();
        other.reset();
        delete main;
        main = nullptr;
        edgeBar = nullptr;
        loader.reset();
        host.reset();
        spy.reset();
        desktop = nullptr;
        world.reset();
    }

    void drag_data()
    {
        QTest::addColumn<int>("taskBar"); // width of a task bar on the left, 0: none
        QTest::addColumn<QRect>("from");
        // The steps are the rectangles the user drags to; the outlines are what the window
        // procedure makes of them, one for each step.
        QTest::addColumn<QList<QRect>>("steps");
        QTest::addColumn<QList<QRect>>("outlines");
        QTest::addColumn<int>("state");
        QTest::addColumn<QRect>("final");

        const QRect f = floating;
        QTest::newRow("drag to x = 0 docks left")
            << 0 << f << QList<QRect>{{150, 100, 240, 480}, {0, 100, 240, 480}}
            << QList<QRect>{{150, 100, 240, 480}, {0, 0, 240, 800}} << 0 << QRect(0, 0, 240, 800);
        QTest::newRow("past the left edge docks left")
            << 0 << f << QList<QRect>{{-50, 130, 240, 480}} << QList<QRect>{{0, 0, 240, 800}} << 0
            << QRect(0, 0, 240, 800);
        // 1040 + 240 is exactly the screen width of 1280, which already counts as touching the
        // right edge.
        QTest::newRow("to the screen width docks right, keeping the width")
            << 0 << f << QList<QRect>{{1040, 60, 240, 480}} << QList<QRect>{{1040, 0, 240, 800}}
            << 2 << QRect(1040, 0, 240, 800);
        // One pixel short on both sides: the left edge at 1, and the right one at 1039 + 240 =
        // 1279.
        QTest::newRow("touching neither edge stays floating")
            << 0 << f << QList<QRect>{{1, 100, 240, 480}, {1039, 90, 240, 480}}
            << QList<QRect>{{1, 100, 240, 480}, {1039, 90, 240, 480}} << int(NoEdge)
            << QRect(1039, 90, 240, 480);
        // The strip next to a foreign bar is not a docking place. The window keeps the outline's
        // full height but floats, with nothing reserved.
        QTest::newRow("left task bar: outline snaps past it, window floats at work-area height")
            << 40 << f << QList<QRect>{{0, 100, 240, 480}} << QList<QRect>{{40, 0, 240, 800}}
            << int(NoEdge) << QRect(40, 0, 240, 800);
        // Here the right edge would lie at 1100 + 240 = 1340, beyond the screen, and the outline
        // is pulled back to 1040.
        QTest::newRow("left task bar: docking right is unaffected")
            << 40 << f << QList<QRect>{{1100, 100, 240, 480}} << QList<QRect>{{1040, 0, 240, 800}}
            << 2 << QRect(1040, 0, 240, 800);
        // Starts with a height of 400, unlike the usual 480, and touches the edge twice, so the
        // original height has to survive more than one snap.
        QTest::newRow("off the edge again before release: the height comes back")
            << 0 << QRect(300, 100, 240, 400)
            << QList<QRect>{{0, 100, 240, 400},
                            {200, 150, 240, 400},
                            {0, 120, 240, 400},
                            {210, 20, 240, 400}}
            << QList<QRect>{{0, 0, 240, 800},
                            {200, 150, 240, 400},
                            {0, 0, 240, 800},
                            {210, 20, 240, 400}}
            << int(NoEdge) << QRect(210, 20, 240, 400);
    }

    void drag()
    {
        QFETCH(int, taskBar);
        QFETCH(QRect, from);
        QFETCH(QList<QRect>, steps);
        QFETCH(QList<QRect>, outlines);
        QFETCH(int, state);
        QFETCH(QRect, final);

        // The bar has to hold its edge before the plug-in registers, as a task bar does when the
        // program starts.
        if (taskBar)
            addBar(0x7001, QRect(0, 0, taskBar, 800), win::ABE_LEFT);
        QVERIFY(start(""));
        desktop->setRect(hwnd(), toRECT(from));
        main->setGeometry(from);
        QVERIFY(hasTaskbarButton());

        std::vector<RECT> rects;
        for (const QRect& r : steps)
            rects.push_back(toRECT(r));
        QList<QRect> got;
        for (const RECT& r : desktop->drag(hwnd(), rects))
            got.append(toQRect(r));
        QCOMPARE(got, outlines);
        QCOMPARE(rect(), final);
        QTRY_COMPARE(main->geometry(), final);

        // The height saved is the one from before the drag, also where the window ends up 800
        // high, because that is what it gets back off the edge.
        const std::string height = "Height=" + std::to_string(from.height()) + "\n";
        QVERIFY(config().find(height) != std::string::npos);
        if (state == int(NoEdge)) {
            QCOMPARE(config().find("State="), std::string::npos);
            QCOMPARE(reserved(), QRect());
            QCOMPARE(workArea(), QRect(taskBar, 0, 1280 - taskBar, 800));
            QVERIFY(hasTaskbarButton());
            QCOMPARE(queryAutoHide(), -1);
        } else {
            QVERIFY(config().find("State=" + std::to_string(state) + "\n") != std::string::npos);
            QCOMPARE(reserved(), final);
            // Takes the docked window off the area: on the left it begins at right() + 1 = 240, on
            // the right it ends at 1039, one short of the window.
            QRect area(taskBar, 0, 1280 - taskBar, 800);
            if (state == 0)
                area.setLeft(final.right() + 1);
            else
                area.setRight(final.left() - 1);
            QCOMPARE(workArea(), area);
            QVERIFY(!hasTaskbarButton());
            QCOMPARE(queryAutoHide(), 0);
        }
    }

    void sizingADockedWindowKeepsItDocked()
    {
        QVERIFY(start("State=2"));
        QVERIFY(docked(QRect(1040, 0, 240, 800)));
        desktop->beginSizeMove(hwnd());
        // The left border is pulled to 980 while the proposed top and height would leave the edge.
        // The answer accepts the new width of 300 and forces the full height back.
        const RECT r
            = desktop->sizeMoveStep(hwnd(), toRECT(QRect(980, 30, 300, 500)), win::WMSZ_LEFT);
        QCOMPARE(toQRect(r), QRect(980, 0, 300, 800));
        desktop->endSizeMove(hwnd());
        QVERIFY(docked(QRect(980, 0, 300, 800)));
        QCOMPARE(workArea(), QRect(0, 0, 980, 800));
    }

    void startsDockedAndDraggedOffGetsTheStoredHeight_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("stored") << QByteArray("State=0\nHeight=300") << 300
                                << QByteArray("Height=300\n");
        // Docked by a hand-written file: the height the window had before it docked.
        QTest::newRow("none stored") << QByteArray("State=0") << floating.height() << QByteArray();
        QTest::newRow("zero stored")
            << QByteArray("State=2\nHeight=0") << floating.height() << QByteArray();
    }

    void startsDockedAndDraggedOffGetsTheStoredHeight()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, height);
        QFETCH(QByteArray, saved);
        QVERIFY(start(settings.constData()));
        // The side is read from the settings text, so a new data row for the right edge needs
        // State=2 in it.
        const bool right = settings.contains("State=2");
        const QRect docked(right ? 1040 : 0, 0, 240, 800);
        // The local rectangle hides the method of the same name, hence this->.
        QVERIFY(this->docked(docked));
        QVERIFY(!hasTaskbarButton());
        // The first step moves it 40 pixels down but stays on the edge, so it must still be
        // docked. The second is clear of both edges and gets the floating height.
        const auto outlines = desktop->drag(
            hwnd(), {toRECT(docked.translated(0, 40)), toRECT(QRect(520, 60, 240, 800))});
        QCOMPARE(toQRect(outlines[0]), docked);
        QCOMPARE(toQRect(outlines[1]), QRect(520, 60, 240, height));
        QCOMPARE(rect(), QRect(520, 60, 240, height));
        QCOMPARE(reserved(), QRect());
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        // A docked window's move saves no height: the one from before docking stays.
        if (saved.isEmpty())
            QCOMPARE(config().find("Height="), std::string::npos);
        else
            QVERIFY(config().find(saved.toStdString()) != std::string::npos);
        QCOMPARE(config().find("State="), std::string::npos);
    }

    void restartDocksAgain()
    {
        QVERIFY(start(""));
        desktop->drag(hwnd(), {toRECT(QRect(1050, 200, 240, 480))});
        QVERIFY(docked(QRect(1040, 0, 240, 800)));
        // Taken while the window is docked, since these settings are what the second start has to
        // work from.
        const std::string saved = config();
        loader->destroyAll();
        swap.reset();
        // Destroying the plug-in alone, with the window still there, must remove the bar and free
        // the strip.
        QCOMPARE(desktop->shell().appBar(hwnd()), nullptr);
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        // Cleared before the window is deleted, because updateWindow() reads slideFlag through
        // this pointer.
        desktop->mainWindow = nullptr;
        delete main;
        main = nullptr;
        loader = std::make_unique<PluginLoader>();

        QVERIFY(start(saved.c_str()));
        QVERIFY(docked(QRect(1040, 0, 240, 800)));
        QVERIFY(!hasTaskbarButton());
    }

    void aNewObjectInTheSameLoadStartsAfresh()
    {
        // The window procedure's state lives as long as the library, which the host keeps
        // loaded between two objects: the second must not start from what the first left.
        QVERIFY(start("State=0\nAutoHide=true"));
        QVERIFY(QTest::qWaitFor([&] { return reserved() == QRect(0, 0, 4, 800); }, 2000));
        deactivate();
        QTRY_COMPARE(rect(), QRect(0, 0, 4, 800));
        // Leaves the first object in its special state, collapsed and below a full-screen
        // application, before it is destroyed.
        desktop->shell().setFullScreenApp(true);
        QCOMPARE(spy->count(EventApplyZOrder, 1), 1);
        loader->destroyAll();
        swap.reset();
        // Told to nobody: the full-screen application closes, the window gets its width back.
        desktop->shell().setFullScreenApp(false);
        place(QRect(0, 0, 240, 800));
        spy->events.clear();

        // The loader still has both libraries, so create() makes second objects in the same load.
        // start() would load again, and it would also set up the swap; both runs of this part use
        // the plug-ins' own order.
        LoadedPlugin* eb = loader->find("edgebar");
        LoadedPlugin* ka = loader->find("keepabove");
        QVERIFY(eb && ka);
        QVERIFY(loader->create(*eb, "State=0\nAutoHide=true"));
        QVERIFY(loader->create(*ka, "InTask=true"));
        edgeBar = eb->record.plugin;
        Event ready(EventHostReady);
        ready.process();
        // Expanded, as at every start, and below nothing.
        QVERIFY(QTest::qWaitFor([&] { return reserved() == QRect(0, 0, 4, 800); }, 2000));
        QCOMPARE(rect(), QRect(0, 0, 240, 800));
        // At least one request for the normal order and none for the bottom: the full-screen state
        // of the first object is forgotten.
        QVERIFY(spy->count(EventApplyZOrder, 0) > 0);
        QCOMPARE(spy->count(EventApplyZOrder, 1), 0);
    }

    void minimisedAndRestoredKeepsItsDockedWidth()
    {
        QVERIFY(start("State=2"));
        QVERIFY(docked(QRect(1040, 0, 240, 800)));
        // The sizes placed while minimised and while restoring must not be taken for widths chosen
        // by the user; otherwise the window would come back 64 or 130 pixels wide.
        main->showMinimized();
        QCoreApplication::processEvents();
        // The window manager's animation shows the frame at every size on the way.
        place(QRect(1216, 700, 64, 60));
        main->showNormal();
        QCoreApplication::processEvents();
        place(QRect(1150, 300, 130, 400));
        // Whatever happens to be placed meanwhile, the docked shape comes back.
        addBar(0x7003, QRect(0, 0, 30, 800), win::ABE_LEFT);
        QVERIFY(docked(QRect(1040, 0, 240, 800)));
        // 1280 less 30 for the new bar and 240 for the docked window leaves 1010.
        QCOMPARE(workArea(), QRect(30, 0, 1010, 800));
    }

    void stripDraggedOffAndDockedAgainTakesTheWindowsWidth()
    {
        QVERIFY(start("State=0\nAutoHide=true\nHeight=400"));
        QTRY_COMPARE(rect(), QRect(0, 0, 240, 800));
        QCOMPARE(reserved(), QRect(0, 0, 4, 800));
        deactivate();
        QTRY_COMPARE(rect(), QRect(0, 0, 4, 800));
        // Off the edge, the strip floats with its height given back; the user makes it
        // wider and docks it again.
        desktop->drag(hwnd(), {toRECT(QRect(400, 100, 4, 800))});
        QCOMPARE(rect(), QRect(400, 100, 4, 400));
        QCOMPARE(config().find("State="), std::string::npos);
        place(QRect(400, 100, 300, 400));
        desktop->drag(hwnd(), {toRECT(QRect(0, 100, 300, 400))});
        QVERIFY(config().find("State=0\n") != std::string::npos);
        // Still collapsed; out under the pointer, it has the width it was docked with.
        QTRY_COMPARE(rect(), QRect(0, 0, 4, 800));
        // Pointing at the strip brings the window out. The width of 300 from the last docking must
        // have replaced the original 240.
        QCOMPARE(desktop->movePointerOverFrame({1, 400}), hwnd());
        QCOMPARE(rect(), QRect(0, 0, 300, 800));
    }

    void hidingGivesTheStripBackShowingReservesIt()
    {
        QVERIFY(start("State=0"));
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        main->hide();
        QTRY_COMPARE(reserved(), QRect());
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        // Hiding gives back the space but keeps the bar registered, so showing the window needs no
        // new registration.
        QVERIFY(desktop->shell().appBar(hwnd()));
        main->show();
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        QCOMPARE(workArea(), QRect(240, 0, 1040, 800));
    }

    void anotherBarGoingMovesTheDockedWindow()
    {
        const HWND bar = addBar(0x7002, QRect(0, 0, 50, 800), win::ABE_LEFT);
        QVERIFY(start("State=0"));
        // Docks beside the other bar: the 50 pixels it holds plus 240 put the start of the work
        // area at 290.
        QVERIFY(docked(QRect(50, 0, 240, 800)));
        QCOMPARE(workArea(), QRect(290, 0, 990, 800));
        // The shell tells the other bars, and the docked window takes the edge.
        desktop->removeWindow(bar);
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        QCOMPARE(workArea(), QRect(240, 0, 1040, 800));
    }

    void taskbarRequest_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("button");
        QTest::newRow("docked: no button") << QByteArray("State=0") << false;
        QTest::newRow("docked right: no button") << QByteArray("State=2") << false;
        QTest::newRow("floating: keepabove decides") << QByteArray("") << true;
    }

    void taskbarRequest()
    {
        QFETCH_GLOBAL(bool, keepAboveFirst);
        QFETCH(QByteArray, settings);
        QFETCH(bool, button);
        QVERIFY(start(settings.constData()));
        // start() itself causes such events, so both records are emptied to leave the one request
        // made below.
        spy->events.clear();
        host->reached.clear();
        Event request(EventShowInTaskbar, intPayload(1));
        void* answer = request.process();
        QCOMPARE(hasTaskbarButton(), button);
        // Checked in one order only. In the other, KeepAboveFirst ends the broadcast itself, so
        // neither the answer nor what reaches the host says anything about edgebar.
        if (!keepAboveFirst) {
            // Consumed while docked, and replaced by a request for no button.
            QCOMPARE(answer != nullptr, !button);
            QCOMPARE(spy->count(EventShowInTaskbar, 0), button ? 0 : 1);
            QCOMPARE(host->hasReached(EventShowInTaskbar, 1), button);
        }
    }

    void fullScreenApp_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("docked") << QByteArray("State=0");
        QTest::newRow("floating") << QByteArray("");
    }

    void fullScreenApp()
    {
        QFETCH(QByteArray, settings);
        QVERIFY(start(settings.constData()));
        // The window has to be active for ABM_ACTIVATE to be expected when the full-screen
        // application closes.
        activate();
        QCOMPARE(desktop->window(hwnd())->band, platform::SimDesktop::Band::Topmost);
        spy->events.clear();
        desktop->shell().clearCalls();

        desktop->shell().setFullScreenApp(true);
        // edgebar just announces the news as an event; the change of band checked below is
        // keepabove's answer to it.
        QCOMPARE(spy->count(EventApplyZOrder, 1), 1);
        QCOMPARE(spy->count(EventApplyZOrder, 0), 0);
        QCOMPARE(desktop->window(hwnd())->band, platform::SimDesktop::Band::Bottom);
        QCOMPARE(desktop->stacking().back(), hwnd());
        QVERIFY(desktop->shell().calls(hwnd(), win::ABM_ACTIVATE).empty());

        // The same news again changes nothing.
        desktop->shell().setFullScreenApp(true);
        QCOMPARE(spy->count(EventApplyZOrder, 1), 1);

        desktop->shell().setFullScreenApp(false);
        QCOMPARE(spy->count(EventApplyZOrder, 0), 1);
        QCOMPARE(desktop->window(hwnd())->band, platform::SimDesktop::Band::Topmost);
        QCOMPARE(desktop->shell().calls(hwnd(), win::ABM_ACTIVATE).size(), std::size_t(1));

        // Closing it while the main window is not the active one: no ABM_ACTIVATE.
        desktop->shell().setFullScreenApp(true);
        deactivate();
        desktop->shell().clearCalls();
        desktop->shell().setFullScreenApp(false);
        // The records were not cleared in between, so this counts both closings.
        QCOMPARE(spy->count(EventApplyZOrder, 0), 2);
        QVERIFY(desktop->shell().calls(hwnd(), win::ABM_ACTIVATE).empty());
    }

    void autoHideWhileFloatingReservesNothing()
    {
        auto counter = std::make_unique<HideCounter>();
        // The window is made before start() so that the counter is installed ahead of the
        // plug-in's own filter; otherwise it would also see Hide events the plug-in swallows.
        makeMainWindow();
        main->installEventFilter(counter.get());
        QVERIFY(start("State=65535\nAutoHide=true"));
        QCoreApplication::processEvents();
        QCOMPARE(rect(), floating);
        QCOMPARE(reserved(), QRect());
        QCOMPARE(desktop->shell().autoHideBar(win::ABE_LEFT), nullptr);
        QCOMPARE(desktop->shell().autoHideBar(win::ABE_RIGHT), nullptr);
        // While floating, the plug-in may restyle or restack the window, but no recorded call may
        // move it.
        for (const auto& c : desktop->posCalls(hwnd()))
            QVERIFY(c.flags & win::SWP_NOMOVE);
        QVERIFY(!autoHideTimer()->isActive());
        QCOMPARE(queryAutoHide(), -1);

        // The window's own Hide events are swallowed while auto-hide is on.
        main->hide();
        QTRY_COMPARE(reserved(), QRect());
        // The window really is hidden, as the next check shows; just the event is kept from the
        // filters behind the plug-in's.
        QCOMPARE(counter->hides, 0);
        QVERIFY(!main->isVisible());
        main->removeEventFilter(counter.get());
    }

    // The counterpart with auto-hide off: the same filter order, and the Hide event arrives.
    void hideEventsPassWithoutAutoHide()
    {
        auto counter = std::make_unique<HideCounter>();
        makeMainWindow();
        main->installEventFilter(counter.get());
        QVERIFY(start("State=0"));
        main->hide();
        QCOMPARE(counter->hides, 1);
        main->removeEventFilter(counter.get());
    }

    void autoHideCollapsesAndExpands()
    {
        QVERIFY(start("State=0"));
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        // An active window is not collapsed by the tick, so activation has to go elsewhere first.
        deactivate();
        QVERIFY(run("AutoHide", true));
        QCOMPARE(queryAutoHide(), 1);
        QVERIFY(config().find("AutoHide=true\n") != std::string::npos);
        QCOMPARE(desktop->shell().autoHideBar(win::ABE_LEFT), hwnd());
        // Expanded: the whole docked rectangle, of which only the strip is reserved.
        QCOMPARE(rect(), QRect(0, 0, 240, 800));
        QCOMPARE(reserved(), QRect(0, 0, 4, 800));
        QCOMPARE(workArea(), QRect(4, 0, 1276, 800));
        QVERIFY(autoHideTimer()->isActive());
        QCOMPARE(autoHideTimer()->interval(), 1000);
        QVERIFY(!autoHideTimer()->isSingleShot());

        // A tick with the pointer away slides it onto the strip.
        desktop->frames.clear();
        tick();
        QCOMPARE(rect(), QRect(0, 0, 4, 800));
        // More than two frames in mid-slide, and a last one with the flag cleared, tell a slide
        // from a single jump.
        QVERIFY(desktop->slideFrames() > 2);
        QVERIFY(!desktop->frames.back().sliding);
        QCOMPARE(desktop->frames.back().rect, QRect(0, 0, 4, 800));
        QCOMPARE(main->slideFlag, 0);
        // Collapsed, there is nothing left to wait for. The pointer over the strip brings the
        // window out and starts the timer again.
        QVERIFY(!autoHideTimer()->isActive());
        QCOMPARE(reserved(), QRect(0, 0, 4, 800));

        // The pointer over its frame brings it out again.
        desktop->frames.clear();
        QCOMPARE(desktop->movePointerOverFrame({1, 400}), hwnd());
        QCOMPARE(rect(), QRect(0, 0, 240, 800));
        QVERIFY(desktop->slideFrames() > 2);
        QVERIFY(autoHideTimer()->isActive());
        // Coming out covers other windows but does not reserve more: the strip stays at 4 pixels,
        // so they are not rearranged.
        QCOMPARE(reserved(), QRect(0, 0, 4, 800));

        // Switched off: the whole rectangle is reserved again.
        QVERIFY(run("AutoHide", false));
        QVERIFY(!autoHideTimer()->isActive());
        QCOMPARE(queryAutoHide(), 0);
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        QCOMPARE(config().find("AutoHide"), std::string::npos);
    }

    void autoHideTick_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<bool>("collapses");
        // Docked left, 240 wide: reach 2 * SM_CXDOUBLECLK = 8 pixels sideways.
        QTest::newRow("inside") << 0 << QPoint(100, 400) << false;
        QTest::newRow("8 px right of it") << 0 << QPoint(248, 400) << false;
        QTest::newRow("9 px right of it") << 0 << QPoint(249, 400) << true;
        QTest::newRow("8 px left of it") << 0 << QPoint(-8, 400) << false;
        QTest::newRow("above it") << 0 << QPoint(100, -1) << true;
        QTest::newRow("on its bottom line") << 0 << QPoint(100, 800) << false;
        QTest::newRow("below it") << 0 << QPoint(100, 801) << true;
        QTest::newRow("far away") << 0 << QPoint(900, 400) << true;
        // The same reach mirrored: the window begins at 1040, so 1040 - 8 = 1032 is still near and
        // 1031 is not.
        QTest::newRow("docked right, 8 px left of it") << 2 << QPoint(1032, 400) << false;
        QTest::newRow("docked right, 9 px left of it") << 2 << QPoint(1031, 400) << true;
    }

    void autoHideTick()
    {
        QFETCH(int, state);
        QFETCH(QPoint, pointer);
        QFETCH(bool, collapses);
        QVERIFY(start(state == 0 ? "State=0" : "State=2"));
        deactivate();
        QVERIFY(run("AutoHide", true));
        const QRect full = state == 0 ? QRect(0, 0, 240, 800) : QRect(1040, 0, 240, 800);
        const QRect strip = state == 0 ? QRect(0, 0, 4, 800) : QRect(1276, 0, 4, 800);
        QCOMPARE(rect(), full);
        desktop->setCursorPos({pointer.x(), pointer.y()});
        tick();
        QCOMPARE(rect(), collapses ? strip : full);
        // The timer goes on as long as the window is out, so that a later tick can still collapse
        // it.
        QCOMPARE(autoHideTimer()->isActive(), !collapses);
        QCOMPARE(reserved(), strip);
    }

    void activeWindowNeverCollapsesByTheTimer()
    {
        QVERIFY(start("State=0"));
        activate();
        QVERIFY(run("AutoHide", true));
        // The pointer rests at 900, 700, far from the window, so being active is the one thing
        // that keeps it out.
        tick();
        tick();
        QCOMPARE(rect(), QRect(0, 0, 240, 800));
        QVERIFY(autoHideTimer()->isActive());

        // Deactivation collapses it at once, without a slide, and stops the timer.
        desktop->frames.clear();
        deactivate();
        QCOMPARE(rect(), QRect(0, 0, 4, 800));
        QCOMPARE(desktop->slideFrames(), 0);
        QVERIFY(!autoHideTimer()->isActive());
    }

    void theTimerTicksByItself()
    {
        QVERIFY(start("State=0"));
        deactivate();
        QVERIFY(run("AutoHide", true));
        // The interval is 1000 milliseconds, so three seconds leave room for a slow machine. Other
        // tests call tick() to avoid this wait.
        QTRY_COMPARE_WITH_TIMEOUT(rect(), QRect(0, 0, 4, 800), 3000);
    }

    void startsExpandedFromTheSettings()
    {
        QVERIFY(start("State=0\nAutoHide=true"));
        QVERIFY(QTest::qWaitFor([&] { return reserved() == QRect(0, 0, 4, 800); }, 2000));
        QCOMPARE(rect(), QRect(0, 0, 240, 800));
        // Starting with auto-hide on leaves the timer off and the window out, unlike switching it
        // on by the command.
        QVERIFY(!autoHideTimer()->isActive());
        QCOMPARE(queryAutoHide(), 1);
    }

    void secondAutoHideBarOnAnEdgeIsRefused()
    {
        QVERIFY(start("State=0"));
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        // Another window takes the auto-hide place on the left edge. It reserves no strip, so the
        // main window can still dock there normally.
        const HWND holder = win::hwndFromId(0x7003);
        desktop->addWindow(holder, toRECT(QRect(0, 0, 2, 800)));
        win::APPBARDATA abd;
        abd.cbSize = sizeof(abd);
        abd.hWnd = holder;
        abd.uEdge = win::ABE_LEFT;
        // A non-zero lParam registers the window for the edge; zero would withdraw it.
        abd.lParam = 1;
        QVERIFY(win::SHAppBarMessage(win::ABM_SETAUTOHIDEBAR, &abd));

        // Twice, because the first refusal must leave no trace: the second attempt has to bring
        // the same message and leave the window docked as before.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString caption, text;
            closeNextMessageBox(&caption, &text);
            // True although the switch is refused, since the plug-in did handle the command. The
            // refusal shows in the message and in the unchanged state.
            QVERIFY(run("AutoHide", true));
            QCOMPARE(caption, QStringLiteral("Error"));
            QCOMPARE(text,
                     QStringLiteral("There is already an auto hidden window on this edge.\n"
                                    "Only one auto hidden window is allowed on each edge."));
            QCOMPARE(queryAutoHide(), 0);
            QCOMPARE(config().find("AutoHide"), std::string::npos);
            QVERIFY(!autoHideTimer()->isActive());
            QVERIFY(docked(QRect(0, 0, 240, 800)));
            QCOMPARE(desktop->shell().autoHideBar(win::ABE_LEFT), holder);
        }
    }

    void stateQueryOnlyWhileDocked()
    {
        QVERIFY(start(""));
        QCOMPARE(queryAutoHide(), -1);
        // The command itself still works while floating.
        QVERIFY(run("AutoHide", true));
        QVERIFY(config().find("AutoHide=true\n") != std::string::npos);
        QCOMPARE(queryAutoHide(), -1);
        QCOMPARE(rect(), floating);
        QCOMPARE(reserved(), QRect());
    }

    void slide_data()
    {
        QTest::addColumn<bool>("dragFull");
        QTest::newRow("dragging with contents: slide") << true;
        QTest::newRow("dragging outlines: no slide") << false;
    }

    void slide()
    {
        QFETCH(bool, dragFull);
        QVERIFY(start("State=0"));
        const QRect full(0, 0, 240, 800);
        const QRect strip(0, 0, 4, 800);
        QVERIFY(docked(full));
        deactivate();
        QVERIFY(run("AutoHide", true));
        // The system setting for dragging windows with their contents decides whether the window
        // slides or jumps.
        desktop->setDragFullWindows(dragFull);
        desktop->frames.clear();
        desktop->clearLog();
        tick();
        QCOMPARE(rect(), strip);

        const auto calls = desktop->posCalls(hwnd());
        QVERIFY(!calls.empty());
        const auto& last = calls.back();
        // Whatever came before, the closing call puts the window exactly on the strip without
        // activating it or changing its place in the stack.
        QCOMPARE(last.flags, win::SWP_FRAMECHANGED | win::SWP_NOACTIVATE | win::SWP_NOZORDER);
        QCOMPARE(last.insertAfter, win::HWND_TOP);
        QCOMPARE(QRect(last.x, last.y, last.cx, last.cy), strip);
        const auto& frames = desktop->frames;
        QVERIFY(!frames.back().sliding);
        QCOMPARE(frames.back().rect, strip);
        QCOMPARE(main->slideFlag, 0);
        if (!dragFull) {
            // Without a slide there is one repaint, at the final place.
            QCOMPARE(frames.size(), std::size_t(1));
            return;
        }
        // From where it was towards the strip, never back, within 400 ms of ticks.
        QVERIFY(desktop->slideFrames() >= 10);
        // The first frame is already narrower than 240 but still wider than 220, so the slide
        // starts at the old width and not somewhere along the way.
        QVERIFY(frames.front().rect.width() < full.width());
        QVERIFY(frames.front().rect.width() > full.width() - 20);
        // Leaves out the last frame, which belongs to the closing call and has the flag cleared.
        // The left side stays at 0 because the window shrinks towards its edge.
        for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
            QVERIFY(frames[i].sliding);
            QVERIFY(frames[i].rect.width() < frames[i - 1].rect.width());
            QCOMPARE(frames[i].rect.left(), 0);
        }
        // frames.size() - 2 is the last frame of the slide itself.
        QVERIFY(frames[frames.size() - 2].tick - frames.front().tick < 400);
    }

    void refusedBarStaysFloating_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("saved docked left") << QByteArray("State=0\nHeight=300");
        QTest::newRow("saved docked right, auto-hidden")
            << QByteArray("State=2\nAutoHide=true\nHeight=300");
        QTest::newRow("saved floating") << QByteArray("Height=300");
    }

    void refusedBarStaysFloating()
    {
        QFETCH_GLOBAL(bool, keepAboveFirst);
        QFETCH(QByteArray, settings);
        // Set before start(), since the plug-in registers its bar while attaching there.
        desktop->refuseAppBars = true;
        QVERIFY(start(settings.constData()));
        const std::string saved = config();
        QCoreApplication::processEvents();
        QCOMPARE(rect(), floating);
        QCOMPARE(reserved(), QRect());
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        // Floating windows keep the button keepabove gives them, and the menu's AutoHide
        // has no state to show.
        QVERIFY(hasTaskbarButton());
        QCOMPARE(queryAutoHide(), -1);
        Event request(EventShowInTaskbar, intPayload(1));
        void* answer = request.process();
        QVERIFY(hasTaskbarButton());
        if (!keepAboveFirst)
            QCOMPARE(answer, nullptr);

        // A drag to an edge moves the window as it is, and the settings stay those of the
        // desktop that docked it.
        const QList<QRect> steps{{100, 120, 240, 480}, {0, 140, 240, 480}, {-20, 150, 240, 480}};
        std::vector<RECT> rects;
        for (const QRect& r : steps)
            rects.push_back(toRECT(r));
        QList<QRect> outlines;
        for (const RECT& r : desktop->drag(hwnd(), rects))
            outlines.append(toQRect(r));
        QCOMPARE(outlines, steps);
        QCOMPARE(rect(), steps.back());
        QCOMPARE(reserved(), QRect());
        QVERIFY(hasTaskbarButton());
        QCOMPARE(config(), saved);

        // Off the edge again, it keeps its own height too.
        desktop->drag(hwnd(), {toRECT(QRect(400, 100, 240, 480))});
        QCOMPARE(rect(), QRect(400, 100, 240, 480));
        QCOMPARE(config(), saved);
        // One of the data rows has auto-hide on, and even then a tick must not collapse a window
        // without an edge.
        tick();
        QCOMPARE(rect(), QRect(400, 100, 240, 480));
    }

    void unknownStateCountsAsDocked()
    {
        // Only a hand-edited text holds such a value: it is passed on as the edge, the
        // shell's rectangle is used as it comes, and it counts as docked.
        QVERIFY(start("State=5"));
        QTRY_COMPARE(rect(), QRect(0, 0, 1280, 800));
        QCOMPARE(queryAutoHide(), 0);
        QVERIFY(!hasTaskbarButton());
    }

    void attachesOnHostReadyAndLeavesItToOthers()
    {
        QVERIFY(start("State=0"));
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        QVERIFY(host->hasReached(EventHostReady, 0));
        // A second EventHostReady attaches nothing anew.
        desktop->shell().clearCalls();
        Event ready(EventHostReady);
        // Null means that nobody consumed the event, so receivers behind the plug-ins get it as
        // well.
        QCOMPARE(ready.process(), nullptr);
        QVERIFY(desktop->shell().calls(hwnd(), win::ABM_NEW).empty());
        QVERIFY(desktop->shell().calls(hwnd(), win::ABM_SETPOS).empty());
    }

    void commandIsAnnouncedAndWithdrawn()
    {
        QVERIFY(start(""));
        const Command* c = host->command("AutoHide");
        QVERIFY(c);
        QCOMPARE(c->menuId, 1u);
        QCOMPARE(c->menuPosition, 0x7001u);
        // Asks the menu to query the state each time, which queryAutoHide() does here in its
        // place.
        QCOMPARE(c->flags, unsigned(CmdFlagAskState));
        // Kept as a number, because after the destruction the withdrawal is recognised by its id
        // alone.
        const unsigned id = c->id;
        QVERIFY(createConfigWindowIsNull());
        const QMetaObject* mo = edgeBarObject()->metaObject();
        QCOMPARE(mo->className(), "EdgeBarPlugin");
        QCOMPARE(mo->superClass(), &QObject::staticMetaObject);
        QCOMPARE(mo->methodCount() - mo->methodOffset(), 2);
        QCOMPARE(mo->method(mo->methodOffset()).methodSignature(), QByteArray("slotSetState()"));
        QCOMPARE(mo->method(mo->methodOffset() + 1).methodSignature(),
                 QByteArray("slotAutoHide()"));
        QCOMPARE(mo->method(mo->methodOffset()).access(), QMetaMethod::Protected);
        loader->destroyAll();
        swap.reset();
        QVERIFY(std::find(host->removed.begin(), host->removed.end(), id) != host->removed.end());
    }

    void destroyingThePluginUnhooks()
    {
        makeMainWindow();
        // Read before the plug-ins attach, to prove below that the window procedure is replaced
        // and later put back as it was.
        const win::WNDPROC before = desktop->procedures().windowProc(hwnd());
        QVERIFY(start("State=0"));
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        QVERIFY(desktop->procedures().windowProc(hwnd()) != before);
        loader->destroyAll();
        swap.reset();
        QVERIFY(desktop->procedures().windowProc(hwnd()) == before);
        QCOMPARE(desktop->shell().appBar(hwnd()), nullptr);
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        // Nothing of the plug-in is left in the window's way.
        main->hide();
        main->show();
        QCoreApplication::processEvents();
    }

    void mainWindowGoingFirstRemovesTheBar()
    {
        QVERIFY(start("State=0"));
        QVERIFY(docked(QRect(0, 0, 240, 800)));
        // hwnd() needs a living window, so the handle is kept for looking up the shell's calls
        // afterwards.
        const HWND h = hwnd();
        desktop->shell().clearCalls();
        desktop->mainWindow = nullptr;
        delete main;
        main = nullptr;
        desktop->mainWindow = nullptr;
        QCOMPARE(desktop->shell().calls(h, win::ABM_REMOVE).size(), std::size_t(1));
        QVERIFY(desktop->shell().appBars().empty());
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        QCoreApplication::processEvents();
        loader->destroyAll();
        swap.reset();
        // Still one: destroying the plug-in after its window must not remove the bar a second
        // time.
        QCOMPARE(desktop->shell().calls(h, win::ABM_REMOVE).size(), std::size_t(1));
    }

    void windowThatIsNotUnicodeIsNotHooked()
    {
        makeMainWindow();
        desktop->setUnicode(hwnd(), false);
        const win::WNDPROC before = desktop->procedures().windowProc(hwnd());
        QVERIFY(start(""));
        QVERIFY(desktop->procedures().windowProc(hwnd()) == before);
        // The bar is registered all the same; what is missing is the hook in the window procedure,
        // so the drag to x = 0 is not snapped and the window keeps its height of 480.
        QVERIFY(desktop->shell().appBar(hwnd()));
        desktop->drag(hwnd(), {toRECT(QRect(0, 100, 240, 480))});
        QCOMPARE(rect(), QRect(0, 100, 240, 480));
        QCOMPARE(config().find("State="), std::string::npos);
    }

private:
    // edgebar offers no settings page, and null is how it tells the host so.
    bool createConfigWindowIsNull()
    {
        QWidget parent;
        return edgeBar->createConfigWindow(&parent) == nullptr;
    }
};

QTEST_MAIN(TestEdgeBar)
#include "tst_edgebar.moc"
