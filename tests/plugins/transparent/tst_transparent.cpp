// SPDX-License-Identifier: MIT
// The transparent plug-in loaded from its library onto a simulated desktop. The fade
// clock is the desktop's tick count; the tests move it and run the plug-in's tick() slot
// by name, the way its timer does.
#include "bridgeddesktop.h"
#include "ink.h"
#include "mainwindowstandin.h"
#include "pluginundertest.h"

#include "framework/framework.h"
#include "wenlocore/wenlocore.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Wenlo;

namespace {

// Receives after the plug-in and notes whether a broadcast got that far.
class LateReceiver : public EventReceiver {
public:
    // 5000 places it behind the plug-in, whose receiver reports priority 4096 in
    // descriptorAndObject().
    LateReceiver() : EventReceiver(5000) {}
    void* handleEvent(Event* e) override
    {
        if (e->type == EventHostReady)
            ++hostReady;
        // A null result leaves the event unanswered, so process() can still be compared with
        // nullptr while this receiver is registered.
        return nullptr;
    }
    int hostReady = 0;
};

// Waits up to three seconds and returns false if the window does not become active. The event loop
// runs meanwhile, so the plug-in's real timer may fire too.
bool activate(QWidget* w)
{
    w->activateWindow();
    return QTest::qWaitFor([w] { return w->isActiveWindow(); }, 3000);
}

} // namespace

// Checks the alpha values the plug-in puts on the main window, when its fade timer runs, and its
// settings page. The plug-in is inside a library, so the tests reach it through Plugin, through
// casts to QObject and EventReceiver, and through its tick() slot by name. A typical test calls
// showMain() to fix which window is active, then create(), then settle() to finish the set-up
// fade, and after that causes the change it is about. With default settings the window fades to
// alpha 102 in 1000 ms when it becomes inactive and to 255 in 300 ms when it becomes active.
class TstTransparent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Runs first: later tests leave the entry point found in the library.
    void declinesWithoutLayeredWindows_data();
    void declinesWithoutLayeredWindows();
    void descriptorAndObject();
    void restingAlpha_data();
    void restingAlpha();
    void fadeCurves_data();
    void fadeCurves();
    void lateTickSkipsValuesButEndsOnTime();
    void zeroTransparencyStaysOpaqueButLayered();
    void activeAtSetUpFadesInFromInvisible();
    void deactivationRestartsAtOpaque();
    void showDuringFadeSetsRestingAlpha();
    void ignoresActivationWhenNotFollowing();
    void tickCounterWrap();
    void setUpWaitsForHostReady();
    void mainWindowGoneStopsFade();
    void destructorRemovesLayeredStyle();
    void destructorWithoutMainWindow();
    void configRoundTrip();

    void pageForm();
    void pageMirroredRightToLeft();
    void pageShowsSettings_data();
    void pageShowsSettings();
    void pageApplyChangesAlphaAtOnce();
    void pageApplyStopsFollowing();

private:
    Plugin* create(const char* settings);
    // Plugin and QObject are separate bases of the plug-in's class, so a dynamic cast is needed to
    // get across.
    QObject* object() const { return dynamic_cast<QObject*>(m_plugin); }
    QTimer* timer() const;
    win::HWND hwnd() const { return handleOf(m_main.get()); }
    const platform::SimDesktop::Window* simWindow() const { return m_sim.window(hwnd()); }
    // -1 stands for no window or no alpha set, which keeps that apart from alpha 0, a fully
    // invisible window.
    int alpha() const { return simWindow() && simWindow()->alphaSet ? simWindow()->alpha : -1; }
    std::vector<int> steps() const;
    void showMain(bool active);
    void tickAt(win::DWORD start, win::DWORD ms);
    void settle();

    TestHarness::BridgedDesktop<> m_desktop;
    // Refers into m_desktop and therefore has to be declared after it.
    platform::SimDesktop& m_sim = m_desktop.sim;
    TestHarness::PluginUnderTest m_lib{QStringLiteral("transparent")};
    const PluginDescriptor* m_info = nullptr;
    // Owned by the fixture although it is a raw pointer. A test that deletes it early must set it
    // to null or call create() again, or cleanup() would delete it twice.
    Plugin* m_plugin = nullptr;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<QWidget> m_other;
};

void TstTransparent::initTestCase()
{
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
    m_info = m_lib.info();
    // When this fails, QtTest runs none of the tests, so they use m_info without checking it.
    QVERIFY(m_info && m_info->create);
}

void TstTransparent::init()
{
    // A second window that can take the activation away from the main window.
    m_other = std::make_unique<QWidget>();
    m_other->setGeometry(400, 0, 100, 100);
    m_other->show();
    // Left hidden on purpose: showMain() decides later whether it starts active, and some tests
    // create the plug-in while it is still hidden.
    m_main = std::make_unique<MainWindow>();
    m_main->resize(200, 300);
}

void TstTransparent::cleanup()
{
    // Goes first, so that the plug-in's destructor still finds the main window;
    // destructorWithoutMainWindow() covers the opposite order.
    delete m_plugin;
    m_plugin = nullptr;
    m_main.reset();
    m_other.reset();
    // Undoes what declinesWithoutLayeredWindows() switches off, also when that test stopped early
    // at a failed check.
    m_sim.setModuleAvailable("user32", true);
    m_sim.setEntryAvailable("user32", "SetLayeredWindowAttributes", true);
}

Plugin* TstTransparent::create(const char* settings)
{
    // release() hands the object over to m_plugin without deleting a previous one. The result is
    // null when the library declines to make an object.
    m_plugin = m_lib.create(settings).release();
    return m_plugin;
}

QTimer* TstTransparent::timer() const
{
    // Null means no timer as well as more than one, so a passing QVERIFY(timer()) also proves that
    // there is exactly one.
    const auto timers = object()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return timers.size() == 1 ? timers.front() : nullptr;
}

std::vector<int> TstTransparent::steps() const
{
    // The real 10 ms timer also runs while a test waits; at an unchanged tick count it only
    // repeats the value, so repeats are folded.
    std::vector<int> out;
    // Only neighbouring repeats are folded: 255, 255, 240 gives 255, 240, but a value that comes
    // back later is listed again.
    for (win::BYTE a : simWindow()->alphaHistory) {
        if (out.empty() || out.back() != a)
            out.push_back(a);
    }
    return out;
}

void TstTransparent::showMain(bool active)
{
    m_main->show();
    // One of the two windows is activated explicitly, so the state at set-up does not depend on
    // the order in which they were shown. A failed QVERIFY leaves just this helper; the calling
    // test runs on, marked as failed.
    QVERIFY(activate(active ? static_cast<QWidget*>(m_main.get()) : m_other.get()));
    QVERIFY(m_sim.window(hwnd()));
}

void TstTransparent::tickAt(win::DWORD start, win::DWORD ms)
{
    // DWORD addition wraps at 32 bits, which tickCounterWrap() makes use of.
    m_sim.setTickCount(start + ms);
    // The direct connection runs the slot before invokeMethod() returns, so the alpha can be read
    // right after this call.
    QVERIFY(QMetaObject::invokeMethod(object(), "tick", Qt::DirectConnection));
}

// Runs the fade that is going on to its end.
void TstTransparent::settle()
{
    // 1000 ms is the length of the longer fade, the one to translucent, so a single tick after it
    // ends a fade in either direction.
    m_sim.advance(1000);
    QVERIFY(QMetaObject::invokeMethod(object(), "tick", Qt::DirectConnection));
    QVERIFY(!timer()->isActive());
}

void TstTransparent::declinesWithoutLayeredWindows_data()
{
    // True takes away the whole module, false just the one function in it.
    QTest::addColumn<bool>("module");
    // The first row runs before any look-up has found the entry.
    QTest::newRow("no user32") << true;
    QTest::newRow("no SetLayeredWindowAttributes") << false;
}

void TstTransparent::declinesWithoutLayeredWindows()
{
    QFETCH(bool, module);
    // The window needs to exist on the desktop so that its untouched history can be checked after
    // the refusal.
    showMain(false);
    if (module)
        m_sim.setModuleAvailable("user32", false);
    else
        m_sim.setEntryAvailable("user32", "SetLayeredWindowAttributes", false);
    QCOMPARE(create(""), nullptr);
    // The refusal comes before anything is changed: no style write and no alpha on the main
    // window.
    QCOMPARE(simWindow()->styleHistory.size(), 0u);
    QVERIFY(!simWindow()->alphaSet);

    // Once the entry is there, the same library makes its object.
    m_sim.setModuleAvailable("user32", true);
    m_sim.setEntryAvailable("user32", "SetLayeredWindowAttributes", true);
    QVERIFY(create(""));
}

void TstTransparent::descriptorAndObject()
{
    QCOMPARE(m_info->title, "Transparent");
    QCOMPARE(m_info->description,
             "Plugin provides windows transparency\n"
             "This plugin works only on Windows 2000 or Windows XP");
    QCOMPARE(m_info->version, "0.9.1");
    QCOMPARE(m_info->flags, 0u);

    QVERIFY(create(nullptr));
    // 0x1000 is 4096, the same number the receiver reports as its priority below.
    QCOMPARE(m_plugin->base(), 0x1000u);
    auto* receiver = dynamic_cast<EventReceiver*>(m_plugin);
    QVERIFY(receiver);
    QCOMPARE(receiver->priority(), 4096u);

    const QMetaObject* mo = object()->metaObject();
    QCOMPARE(mo->className(), "TransparentPlugin");
    QCOMPARE(mo->superClass(), &QObject::staticMetaObject);
    // Subtracting the offset leaves the methods the class declares itself. That one is tick(),
    // which the tests depend on being invokable by name.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 1);
    const QMetaMethod tick = mo->method(mo->methodOffset());
    QCOMPARE(tick.methodSignature(), QByteArray("tick()"));
    QCOMPARE(tick.methodType(), QMetaMethod::Slot);
    QCOMPARE(tick.access(), QMetaMethod::Public);
    QCOMPARE(mo->propertyCount() - mo->propertyOffset(), 0);
    // Without a parent no QObject tree deletes the plug-in; whoever holds the pointer has to.
    QVERIFY(!object()->parent());
    QVERIFY(object()->objectName().isEmpty());

    // The main window exists, hidden, so the constructor has set it up already.
    QVERIFY(timer());
    QCOMPARE(timer()->interval(), 10);
    QVERIFY(!timer()->isSingleShot());
    QVERIFY(timer()->isActive());
}

void TstTransparent::restingAlpha_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("expected");
    // The expected values fit 256 * (100 - percent) / 100, rounded down and capped at 255. So 0 %
    // gives 256 and is capped, 1 % gives 253.44 and thus 253, 60 % gives 102.4 and thus 102, and
    // 99 % gives 2.56 and thus 2.
    QTest::newRow("0 %") << QByteArray("Transparency=0\n") << 255;
    QTest::newRow("1 %") << QByteArray("Transparency=1\n") << 253;
    QTest::newRow("50 %") << QByteArray("Transparency=50\n") << 128;
    QTest::newRow("default 60 %") << QByteArray() << 102;
    QTest::newRow("99 %") << QByteArray("Transparency=99\n") << 2;
    QTest::newRow("100 %") << QByteArray("Transparency=100\n") << 0;
    // A stored value above the range is limited to 100 instead of being refused or replaced by the
    // default.
    QTest::newRow("stored 250 is 100 %") << QByteArray("Transparency=250\n") << 0;
}

void TstTransparent::restingAlpha()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, expected);
    showMain(false);
    QVERIFY(create(settings.constData()));
    settle();
    QCOMPARE(alpha(), expected);

    // Unchanged activation: the resting alpha comes at once, without a fade.
    m_sim.clearLog();
    Event ready(EventHostReady);
    QCOMPARE(ready.process(), nullptr);
    // After clearLog() the list holds one entry, so no value in between was drawn.
    QCOMPARE(steps(), std::vector<int>{expected});
    QVERIFY(!timer()->isActive());

    QVERIFY(activate(m_main.get()));
    settle();
    // An active window is opaque whatever transparency is set, even at 100 %.
    QCOMPARE(alpha(), 255);
}

void TstTransparent::fadeCurves_data()
{
    QTest::addColumn<bool>("toOpaque");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("alphas");
    // The percentage grows from 0 to 60 in 1000 ms and is cut to a whole number before the alpha
    // is worked out. At 100 ms it is 6 %, giving 240; at 990 ms 59.4 becomes 59 %, giving 104.
    QTest::newRow("to translucent")
        << false << QList<int>{0, 100, 500, 990, 1000} << QList<int>{255, 240, 179, 104, 102};
    // Here the percentage still left is cut: 60 * (300 - t) / 300. At 100 ms 40 % remain, giving
    // 153. At 299 ms 0.2 becomes 0, so the window is opaque one millisecond before the timer
    // stops.
    QTest::newRow("to opaque") << true << QList<int>{0, 100, 200, 299, 300}
                               << QList<int>{102, 153, 204, 255, 255};
}

void TstTransparent::fadeCurves()
{
    QFETCH(bool, toOpaque);
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, alphas);
    // Starts in the state opposite to the target, so that the activation below is a real change
    // and starts the fade.
    showMain(!toOpaque);
    QVERIFY(create(""));
    settle();

    QVERIFY(activate(toOpaque ? static_cast<QWidget*>(m_main.get()) : m_other.get()));
    // The simulated clock stands still unless a test moves it, so this is also the time at which
    // the fade began, however long activate() waited.
    const win::DWORD start = m_sim.tickCount();
    QVERIFY(timer()->isActive());
    for (int i = 0; i < times.size(); ++i) {
        tickAt(start, win::DWORD(times[i]));
        QCOMPARE(alpha(), alphas[i]);
        // The fade runs up to its full length and stops exactly there.
        QCOMPARE(timer()->isActive(), i + 1 < times.size());
    }
}

void TstTransparent::lateTickSkipsValuesButEndsOnTime()
{
    showMain(true);
    QVERIFY(create(""));
    settle();
    QVERIFY(activate(m_other.get()));
    const win::DWORD start = m_sim.tickCount();
    m_sim.clearLog();
    tickAt(start, 50);
    tickAt(start, 700); // the timer came 640 ms late
    // 50 ms is 3 % and gives 248; 700 ms is 42 % and gives 148. The values depend on the elapsed
    // time alone, so the missed ticks are not made up for.
    QCOMPARE(steps(), (std::vector<int>{248, 148}));
    QVERIFY(timer()->isActive());
    tickAt(start, 1150); // the last one lands after the end and applies the end value
    QCOMPARE(steps(), (std::vector<int>{248, 148, 102}));
    QVERIFY(!timer()->isActive());
}

void TstTransparent::zeroTransparencyStaysOpaqueButLayered()
{
    showMain(false);
    QVERIFY(create("Transparency=0\n"));
    // The layered style is set even though nothing will ever be translucent with this setting.
    QVERIFY(win::GetWindowLongW(hwnd(), win::GWL_EXSTYLE) & win::WS_EX_LAYERED);
    settle();
    QVERIFY(activate(m_main.get()));
    settle();
    QVERIFY(activate(m_other.get()));
    // Halfway through a fade to translucent, where a transparency of 0 % still has to give 255.
    tickAt(m_sim.tickCount(), 500);
    settle();
    // The set-up draws it invisible once; every fade value after that is opaque.
    QCOMPARE(steps(), (std::vector<int>{0, 255}));
}

void TstTransparent::activeAtSetUpFadesInFromInvisible()
{
    showMain(true);
    const win::LONG before = win::GetWindowLongW(hwnd(), win::GWL_EXSTYLE);
    QVERIFY(!m_main->hasMouseTracking());
    QVERIFY(create(""));
    const win::DWORD start = m_sim.tickCount();
    // The style is extended, not replaced: the bits read before the set-up are still there.
    QCOMPARE(win::GetWindowLongW(hwnd(), win::GWL_EXSTYLE), before | win::WS_EX_LAYERED);
    // No event loop has run since create(), so this 0 was set by the constructor itself and not by
    // a tick.
    QCOMPARE(steps(), std::vector<int>{0});
    QCOMPARE(simWindow()->redraws, 1);
    QVERIFY(m_main->hasMouseTracking());
    QVERIFY(timer()->isActive());

    // The first tick jumps from invisible to the resting alpha 102, because the fade to opaque
    // starts there and not at 0.
    tickAt(start, 0);
    tickAt(start, 150);
    tickAt(start, 300);
    // At 150 ms half of the 60 % is left: 30 % gives 179.
    QCOMPARE(steps(), (std::vector<int>{0, 102, 179, 255}));
    QVERIFY(!timer()->isActive());
    // Drawing again is part of the set-up; the fade steps add no further redraw.
    QCOMPARE(simWindow()->redraws, 1);
}

void TstTransparent::deactivationRestartsAtOpaque()
{
    showMain(true);
    QVERIFY(create(""));
    const win::DWORD start = m_sim.tickCount();
    tickAt(start, 100);
    // A third of the 300 ms has passed, so 40 % are left and the alpha is 153.
    QCOMPARE(alpha(), 153);

    QVERIFY(activate(m_other.get()));
    const win::DWORD restart = m_sim.tickCount();
    // The new fade does not continue from 153 but begins at opaque, so the window brightens for a
    // moment before it fades.
    tickAt(restart, 0);
    QCOMPARE(alpha(), 255);
    tickAt(restart, 1000);
    QCOMPARE(alpha(), 102);
    QCOMPARE(steps(), (std::vector<int>{0, 153, 255, 102}));
}

void TstTransparent::showDuringFadeSetsRestingAlpha()
{
    showMain(true);
    QVERIFY(create(""));
    settle();
    QVERIFY(activate(m_other.get()));
    const win::DWORD start = m_sim.tickCount();
    tickAt(start, 100);
    QCOMPARE(alpha(), 240);

    QShowEvent show;
    // The show event puts the resting alpha on the window at once but does not end the fade. The
    // next tick works from the clock again, so the alpha rises from 102 back to 179 at 500 ms.
    QCoreApplication::sendEvent(m_main.get(), &show);
    QCOMPARE(alpha(), 102);
    QVERIFY(timer()->isActive());
    tickAt(start, 500);
    QCOMPARE(alpha(), 179);
}

void TstTransparent::ignoresActivationWhenNotFollowing()
{
    showMain(false);
    QVERIFY(create("IfInactive=false\n"));
    settle();
    QCOMPARE(alpha(), 102);

    // Emptied so that the empty history below proves that neither activation drew anything.
    m_sim.clearLog();
    QVERIFY(activate(m_main.get()));
    // Long enough for a whole fade to opaque, had one been started.
    m_sim.advance(300);
    QVERIFY(activate(m_other.get()));
    QVERIFY(!timer()->isActive());
    QVERIFY(simWindow()->alphaHistory.empty());

    // Re-applying still follows the window's state, whatever the setting says.
    QVERIFY(activate(m_main.get()));
    Event ready(EventHostReady);
    ready.process();
    QVERIFY(timer()->isActive());
    // The clock has not moved since the event, so counting from now covers the full 300 ms of the
    // fade.
    tickAt(m_sim.tickCount(), 300);
    QCOMPARE(alpha(), 255);
}

void TstTransparent::tickCounterWrap()
{
    showMain(true);
    QVERIFY(create(""));
    settle();
    // 41 ms before the 32-bit counter goes back to 0.
    m_sim.setTickCount(0xFFFFFFFFu - 40);
    QVERIFY(activate(m_other.get()));
    const win::DWORD start = m_sim.tickCount();
    tickAt(start, 100); // the counter is at 59 now
    QCOMPARE(m_sim.tickCount(), 59u);
    // Still the value for 100 ms, so the elapsed time has to be taken modulo 2^32; comparing the
    // raw counts 59 and 4294967255 would go wrong.
    QCOMPARE(alpha(), 240);
    QVERIFY(timer()->isActive());
    tickAt(start, 1000);
    QCOMPARE(alpha(), 102);
    QVERIFY(!timer()->isActive());
}

void TstTransparent::setUpWaitsForHostReady()
{
    // Takes away the window init() made, so that the constructor finds none to set up.
    m_main.reset();
    LateReceiver late;
    QVERIFY(create(""));
    QVERIFY(!timer());

    m_main = std::make_unique<MainWindow>();
    showMain(false);
    // A main window that merely appears does not cause the set-up; it takes the event below.
    QVERIFY(!timer());
    QVERIFY(!(win::GetWindowLongW(hwnd(), win::GWL_EXSTYLE) & win::WS_EX_LAYERED));
    QVERIFY(!simWindow()->alphaSet);

    Event ready(EventHostReady);
    QCOMPARE(ready.process(), nullptr);
    // The later receiver was reached, so the plug-in did not stop the broadcast.
    QCOMPARE(late.hostReady, 1);
    QVERIFY(timer());
    QVERIFY(win::GetWindowLongW(hwnd(), win::GWL_EXSTYLE) & win::WS_EX_LAYERED);
    QCOMPARE(steps(), std::vector<int>{0});
    settle();
    QCOMPARE(alpha(), 102);

    // Set up once: a second announcement only re-applies the resting alpha.
    QTimer* first = timer();
    QCOMPARE(ready.process(), nullptr);
    QCOMPARE(late.hostReady, 2);
    QCOMPARE(timer(), first);
    // Still 1 from the first announcement: a second set-up would have drawn the window again.
    QCOMPARE(simWindow()->redraws, 1);

    // Other events are left alone and not answered.
    Event other(EventRunCommand);
    // Called directly, so the null answer is the plug-in's own and not that of a broadcast.
    QCOMPARE(dynamic_cast<EventReceiver*>(m_plugin)->handleEvent(&other), nullptr);
}

void TstTransparent::mainWindowGoneStopsFade()
{
    showMain(true);
    QVERIFY(create(""));
    QVERIFY(timer()->isActive());
    m_main.reset();
    m_sim.advance(100);
    // A tick that comes after the window is gone has to cope without it, and the timer must be
    // stopped afterwards.
    QVERIFY(QMetaObject::invokeMethod(object(), "tick", Qt::DirectConnection));
    QVERIFY(!timer()->isActive());
}

void TstTransparent::destructorRemovesLayeredStyle()
{
    showMain(false);
    const win::HWND h = hwnd();
    // Every other style bit survives the plug-in (WS_EX_TOPMOST is not one SetWindowLong
    // can set).
    const win::LONG others = 0x7FFFFFFF & ~(win::WS_EX_LAYERED | win::WS_EX_TOPMOST);
    win::SetWindowLongW(h, win::GWL_EXSTYLE, others);
    QVERIFY(create(""));
    // The fade is still going on, so the destructor runs with an active timer.
    tickAt(m_sim.tickCount(), 100);
    // A QPointer, to see afterwards that the timer was deleted along with the plug-in.
    QPointer<QTimer> t = timer();
    QVERIFY(t && t->isActive());
    QCOMPARE(win::GetWindowLongW(h, win::GWL_EXSTYLE), others | win::WS_EX_LAYERED);

    delete m_plugin;
    m_plugin = nullptr;
    QVERIFY(t.isNull());
    // The exact value from before the plug-in is back, with just the layered bit removed.
    QCOMPARE(win::GetWindowLongW(h, win::GWL_EXSTYLE), others);
    QVERIFY(!simWindow()->alphaSet);
    QCOMPARE(simWindow()->redraws, 1);

    // Nothing of the plug-in is left on the window.
    QEvent activateEvent(QEvent::WindowActivate);
    // Had the plug-in left something behind that reacts to activation, this event would reach it
    // after its deletion.
    QCoreApplication::sendEvent(m_main.get(), &activateEvent);
    QVERIFY(!simWindow()->alphaSet);
}

void TstTransparent::destructorWithoutMainWindow()
{
    showMain(false);
    QVERIFY(create(""));
    m_main.reset();
    delete m_plugin;
    m_plugin = nullptr;
    // With the main window gone, the destructor must not fall back on another window and change
    // its style.
    QCOMPARE(m_sim.window(handleOf(m_other.get()))->styleHistory.size(), 0u);
}

void TstTransparent::configRoundTrip()
{
    QVERIFY(create("Transparency=250\nIfInactive=false\n"));
    const std::string saved = m_plugin->getConfig();
    // The limited value is what gets saved, so 250 does not come back with the next start.
    QCOMPARE(QByteArray::fromStdString(saved), QByteArray("Transparency=100\nIfInactive=false\n"));
    // No null is needed here, since create() overwrites the pointer in the next statement.
    delete m_plugin;
    QVERIFY(create(saved.c_str()));
    QCOMPARE(m_plugin->getConfig(), saved);
    delete m_plugin;
    QVERIFY(create(""));
    QCOMPARE(m_plugin->getConfig(), std::string());
}

void TstTransparent::pageMirroredRightToLeft()
{
    // The heading stands at the right, where a right-to-left reader starts, also with the
    // English text.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The direction belongs to the whole application and a failed check returns early, so a scope
    // guard restores it on either path.
    auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    QVERIFY(create(""));
    // Lives on the stack, so the page is deleted with it at the end of the test, before cleanup()
    // deletes the plug-in.
    QWidget parent;
    QWidget* page = m_plugin->createConfigWindow(&parent);
    QVERIFY(page);
    parent.resize(400, 200);
    page->resize(400, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto* label = page->findChild<QLabel*>("TextLabel1");
    QVERIFY(label);
    const auto [first, last] = TestHarness::inkColumns(label);
    // Makes sure that something was drawn at all before its edges are judged.
    QVERIFY(first <= last);
    const int inkLeft = label->mapTo(page, QPoint(first, 0)).x();
    const int inkRight = label->mapTo(page, QPoint(last, 0)).x();
    // At a width of 400 the text has to end right of 381, which is the margin of 11 plus 8 pixels
    // of tolerance, and begin right of 100. The second condition rules out a text that reaches
    // both sides.
    QVERIFY2(inkRight > page->width() - 11 - 8 && inkLeft > page->width() / 4,
             qPrintable(QStringLiteral("heading from %1 to %2").arg(inkLeft).arg(inkRight)));
}

void TstTransparent::pageForm()
{
    QVERIFY(create(""));
    QWidget parent;
    QWidget* page = m_plugin->createConfigWindow(&parent);
    QVERIFY(page);
    QCOMPARE(page->parent(), &parent);
    QVERIFY(m_plugin->createConfigWindow(&parent) != page);
    QVERIFY(isSettingsPage(page));

    const QMetaObject* mo = page->metaObject();
    QCOMPARE(mo->className(), "TransparentCfg");
    QCOMPARE(mo->superClass()->className(), "TransparentCfgBase");
    // The page class declares one method of its own; its base, checked below, declares none.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 1);
    const QMetaObject* base = mo->superClass();
    QCOMPARE(base->superClass(), &QWidget::staticMetaObject);
    QCOMPARE(base->methodCount() - base->methodOffset(), 0);
    QCOMPARE(base->propertyCount() - base->propertyOffset(), 0);

    QCOMPARE(page->objectName(), QStringLiteral("Form1"));
    QCOMPARE(page->size(), QSize(304, 167));
    QCOMPARE(page->windowTitle(), QStringLiteral("Form1"));

    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(layout->spacing(), 6);
    // Heading, slider, check box and the spacer that takes up the remaining height.
    QCOMPARE(layout->count(), 4);

    auto* label = page->findChild<QLabel*>("TextLabel1");
    auto* slider = page->findChild<QSlider*>("sldTransparency");
    auto* check = page->findChild<QCheckBox*>("chkInactive");
    QVERIFY(label && slider && check);
    QCOMPARE(layout->itemAt(0)->widget(), label);
    QCOMPARE(layout->itemAt(1)->widget(), slider);
    QCOMPARE(layout->itemAt(2)->widget(), check);
    QCOMPARE(label->text(), QStringLiteral("Transparency main window:"));
    QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(slider->singleStep(), 5);
    QCOMPARE(slider->pageStep(), 20);
    QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
    QCOMPARE(slider->tickInterval(), 0);
    QCOMPARE(check->text(), QStringLiteral("Transparent only if inactive"));

    QSpacerItem* spacer = layout->itemAt(3)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 20));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // Moving the controls changes nothing until apply().
    m_sim.clearLog();
    slider->setValue(10);
    check->setChecked(false);
    QCOMPARE(m_plugin->getConfig(), std::string());
    // No event loop runs after clearLog(), so the timer of the set-up fade cannot have added a
    // value of its own.
    QVERIFY(simWindow()->alphaHistory.empty());
}

void TstTransparent::pageShowsSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("checked");
    // The defaults are 60 % and following the activation.
    QTest::newRow("defaults") << QByteArray() << 60 << true;
    QTest::newRow("100 at the right end") << QByteArray("Transparency=100\n") << 100 << true;
    QTest::newRow("0 at the left end") << QByteArray("Transparency=0\n") << 0 << true;
    QTest::newRow("stored 250") << QByteArray("Transparency=250\n") << 100 << true;
    QTest::newRow("not following") << QByteArray("IfInactive=false\n") << 60 << false;
}

void TstTransparent::pageShowsSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, value);
    QFETCH(bool, checked);
    QVERIFY(create(settings.constData()));
    QWidget parent;
    QWidget* page = m_plugin->createConfigWindow(&parent);
    auto* slider = page->findChild<QSlider*>("sldTransparency");
    QCOMPARE(slider->value(), value);
    // At the limit the handle's position is compared as well as the value, so the handle really
    // stands at the end.
    if (value == 100) {
        QCOMPARE(slider->value(), slider->maximum());
        QCOMPARE(slider->sliderPosition(), slider->maximum());
    }
    QCOMPARE(page->findChild<QCheckBox*>("chkInactive")->isChecked(), checked);
}

void TstTransparent::pageApplyChangesAlphaAtOnce()
{
    showMain(true);
    QVERIFY(create(""));
    settle();
    // The settings dialog has the focus, so the main window has faded out.
    QWidget dialog;
    QWidget* page = m_plugin->createConfigWindow(&dialog);
    dialog.show();
    QVERIFY(activate(&dialog));
    settle();
    QCOMPARE(alpha(), 102);

    m_sim.clearLog();
    page->findChild<QSlider*>("sldTransparency")->setValue(30);
    QVERIFY(applyPage(page));
    // 30 % gives 256 * 70 / 100 = 179.2 and so 179, set in one step because the main window is
    // inactive and stays so.
    QCOMPARE(steps(), std::vector<int>{179});
    QVERIFY(!timer()->isActive());
    QCOMPARE(m_plugin->getConfig(), std::string("Transparency=30\n"));

    // Back in the main window it fades in to opaque, then out to the new alpha.
    QVERIFY(activate(m_main.get()));
    // The fade to opaque now starts from the newly applied 179 and no longer from 102.
    tickAt(m_sim.tickCount(), 0);
    QCOMPARE(alpha(), 179);
    settle();
    QCOMPARE(alpha(), 255);
    QVERIFY(activate(&dialog));
    settle();
    QCOMPARE(alpha(), 179);
}

void TstTransparent::pageApplyStopsFollowing()
{
    showMain(false);
    QVERIFY(create("Transparency=40\n"));
    settle();
    QWidget parent;
    QWidget* page = m_plugin->createConfigWindow(&parent);
    page->findChild<QCheckBox*>("chkInactive")->setChecked(false);
    page->findChild<QSlider*>("sldTransparency")->setValue(50);
    QVERIFY(applyPage(page));
    QCOMPARE(alpha(), 128);
    // Both values differ from their defaults, so both lines are written.
    QCOMPARE(m_plugin->getConfig(), std::string("Transparency=50\nIfInactive=false\n"));

    // It stays translucent when activated again.
    QVERIFY(activate(m_main.get()));
    m_sim.advance(1000);
    // Gives a timer started by mistake the chance to fire before the alpha is compared.
    QCoreApplication::processEvents();
    QVERIFY(!timer()->isActive());
    QCOMPARE(alpha(), 128);

    // Checking the box again follows from the next activation change on.
    page->findChild<QCheckBox*>("chkInactive")->setChecked(true);
    QVERIFY(applyPage(page));
    // The main window is active at this point, so applying starts the fade to opaque by itself,
    // without another activation.
    QVERIFY(timer()->isActive());
    settle();
    QCOMPARE(alpha(), 255);
}

QTEST_MAIN(TstTransparent)
#include "tst_transparent.moc"
