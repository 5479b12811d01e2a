// SPDX-License-Identifier: MIT
#include "keepabovefixture.h"

#include <QApplication>
#include <QDialog>

using namespace Wenlo;
using Band = platform::SimDesktop::Band;

// Loads the keepabove plug-in on a simulated desktop and checks the stacking calls, style bits,
// resizes and host events it causes. init() builds the desktop, the event recorder and a visible
// main window; a test then creates the plug-in, which acts at once on the windows it finds, and
// sends it events or activates windows. Results are read from the desktop's log, which tests clear
// whenever earlier calls must not count. cleanup() ends the plug-in first, while the windows,
// recorder and desktop still exist.
Q_DECLARE_METATYPE(win::LONG)

namespace {

// Sizes of the resize events a window gets, and optionally a window manager that
// re-places the window the first time its size changes.
class ResizeWatch : public QObject {
public:
    // The watch must exist before the action under test, since it records only resizes that arrive
    // after this. Qt drops the filter when the watch is destroyed, so a local watch may go before
    // its window.
    explicit ResizeWatch(QWidget* w) : m_widget(w) { w->installEventFilter(this); }

    QList<QSize> sizes;
    // A zero shift, the default, means that the window is left where it is.
    QPoint shiftOnFirstResize;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            sizes.append(static_cast<QResizeEvent*>(event)->size());
            if (!shiftOnFirstResize.isNull()) {
                const QPoint shift = shiftOnFirstResize;
                // Cleared before the move, so only the first resize shifts the window. With (7,
                // 5), a window at (100, 120) goes to (107, 125) once, and the second resize of the
                // pair adds nothing.
                shiftOnFirstResize = {};
                m_widget->move(m_widget->pos() + shift);
            }
        }
        // False lets the event go on to the window, which still handles its resize.
        return false;
    }

private:
    QWidget* m_widget;
};

// Places as table data: the special insert-after handles are small integers.
win::HWND placeOf(qintptr value)
{
    // For instance -1 becomes HWND_TOPMOST and -2 becomes HWND_NOTOPMOST, which lets the data
    // tables hold plain numbers.
    return reinterpret_cast<win::HWND>(value);
}

// The tests get nullptr back even for private events the plug-in acts on, so they judge the effect
// by the desktop and not by this result.
void* send(unsigned type, std::uintptr_t payload)
{
    Event e(type, intPayload(payload));
    return e.process();
}

void activate(QWidget* w)
{
    w->activateWindow();
    // Activation may arrive only through the event loop, hence the wait. If it times out, only
    // this helper returns and the test goes on.
    QTRY_VERIFY(w->isActiveWindow());
}

} // namespace

class TestKeepAbove : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void descriptor();
    void defaultsAtCreation();
    void keepAboveOffAtCreation();
    void commandFlipsKeepAbove();
    void commandOfAnotherOwner();
    void applyZOrder_data();
    void applyZOrder();
    void showInTaskbar_data();
    void showInTaskbar();
    void resizePairPosition_data();
    void resizePairPosition();
    void dialogLiftedWhileActive_data();
    void dialogLiftedWhileActive();
    void containerOnTop_data();
    void containerOnTop();
    void noMainWindowUntilHostReady();
    void destruction_data();
    void destruction();

private:
    // The members are destroyed in reverse order, so the plug-in goes before the recorder and the
    // desktop, the same order cleanup() uses.
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<TestHarness::EventRecorder> host;
    std::unique_ptr<Plugin> plugin;
    // Turns null by itself when the window is deleted, whether by cleanup() or by a test that
    // starts without a main window.
    QPointer<MainWindow> main;
    const QRect mainGeometry{100, 120, 240, 480};
};

void TestKeepAbove::init()
{
    desktop = std::make_unique<Desktop>();
    host = std::make_unique<TestHarness::EventRecorder>();
    main = new MainWindow;
    main->setGeometry(mainGeometry);
    desktop->track(main);
    main->show();
}

void TestKeepAbove::cleanup()
{
    plugin.reset();
    // Also frees the containers and dialogs that tests create and never delete. These have no
    // parent, so none of them is deleted twice.
    qDeleteAll(QApplication::topLevelWidgets());
    host.reset();
    desktop.reset();
}

void TestKeepAbove::descriptor()
{
    const PluginDescriptor* info = keepAbove().info();
    QCOMPARE(keepAbove().info(), info);
    QCOMPARE(info->title, "On Top");
    QCOMPARE(info->description, "Plugin provides main window and containers always on top");
    QCOMPARE(info->version, "0.9.1");
    QCOMPARE(info->flags, 0u);

    // The second argument means nothing to this plug-in.
    std::unique_ptr<Plugin> other = keepAbove().create("KeepAbove=false\n", 7, 0xDEADBEEF);
    QVERIFY(other);
    QCOMPARE(other->getConfig(), std::string("KeepAbove=false\n"));
    QCOMPARE(other->base(), 7u);
}

void TestKeepAbove::defaultsAtCreation()
{
    // Installed before the plug-in is created, because the resizes already happen during creation.
    ResizeWatch watch(main);
    plugin = keepAbove().create();
    QVERIFY(plugin);

    const auto calls = desktop->calls(main);
    QCOMPARE(calls.size(), 1u);
    QCOMPARE(calls[0].insertAfter, win::HWND_TOPMOST);
    QCOMPARE(calls[0].flags, 0x13u);
    QCOMPARE(calls[0].x + calls[0].y + calls[0].cx + calls[0].cy, 0);
    QCOMPARE(desktop->band(main), Band::Topmost);

    QCOMPARE(desktop->exStyle(main), win::WS_EX_TOOLWINDOW);
    // The width goes up by one and back, 240 to 241 to 240, so the window gets two real resize
    // events and still ends with its old geometry.
    const QList<QSize> pair{QSize(241, 480), QSize(240, 480)};
    QCOMPARE(watch.sizes, pair);
    QCOMPARE(main->geometry(), mainGeometry);

    QVERIFY(host->added.id != 0);
    QCOMPARE(host->addedText, QStringLiteral("Always on top"));
    QCOMPARE(host->added.menuId, 1u);
    QCOMPARE(host->added.menuPosition, 0x7000u);
    QCOMPARE(host->added.flags, unsigned(CmdFlagAskState));

    // The private events reach the host too, stacking first.
    const auto zOrder = host->of(EventApplyZOrder);
    const auto taskbar = host->of(EventShowInTaskbar);
    QCOMPARE(zOrder.size(), 1u);
    QCOMPARE(taskbar.size(), 1u);
    QCOMPARE(zOrder[0].payload, 0u);
    QCOMPARE(taskbar[0].payload, 0u);
    // One event of each kind was recorded, so the taskbar event being last proves that the
    // stacking event came before it.
    QCOMPARE(host->events.back().type, unsigned(EventShowInTaskbar));

    // Nothing to change a second time: no style write, no resize.
    desktop->sim.clearLog();
    watch.sizes.clear();
    QCOMPARE(send(EventShowInTaskbar, 0), nullptr);
    QVERIFY(desktop->sim.window(desktop->track(main))->styleHistory.empty());
    QVERIFY(watch.sizes.isEmpty());

    // Defaults save as nothing, and come back the same.
    QCOMPARE(plugin->getConfig(), std::string());
}

void TestKeepAbove::keepAboveOffAtCreation()
{
    plugin = keepAbove().create("KeepAbove=false\n");
    // With KeepAbove off the main window isn't stacked at all, not even with HWND_NOTOPMOST. The
    // tool window style is still set, so it doesn't depend on this setting.
    QVERIFY(desktop->calls(main).empty());
    QCOMPARE(desktop->band(main), Band::Normal);
    QCOMPARE(desktop->exStyle(main), win::WS_EX_TOOLWINDOW);
}

void TestKeepAbove::commandFlipsKeepAbove()
{
    plugin = keepAbove().create();
    const unsigned id = host->added.id;

    struct Step {
        Band band;
        win::HWND insertAfter;
        unsigned checked;
    };
    // The plug-in starts with KeepAbove on, so the first command turns it off. The checked column
    // is the state after each command.
    const Step steps[] = {
        {Band::Normal, win::HWND_NOTOPMOST, 0},
        {Band::Topmost, win::HWND_TOPMOST, CmdFlagChecked},
        {Band::Normal, win::HWND_NOTOPMOST, 0},
    };
    for (const Step& step : steps) {
        desktop->sim.clearLog();
        Command cmd;
        cmd.id = id;
        // The host's idea of the new state is ignored: always the opposite of the truth.
        cmd.flags = CmdFlagAskState | (step.checked ^ CmdFlagChecked);
        Event run(EventRunCommand, &cmd);
        // Getting the command itself back means that it was handled; a command of another owner
        // gives nullptr.
        QCOMPARE(run.process(), static_cast<void*>(&cmd));

        const auto calls = desktop->calls(main);
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(calls[0].insertAfter, step.insertAfter);
        QCOMPARE(calls[0].flags, 0x13u);
        QCOMPARE(desktop->band(main), step.band);

        Command query;
        query.id = id;
        // The query goes in with the wrong checked bit and a foreign bit, and only the checked bit
        // may change. In the first step AskState, Checked and 0x100 go in, and AskState and 0x100
        // come out.
        query.flags = CmdFlagAskState | (step.checked ^ CmdFlagChecked) | 0x100;
        Event ask(EventQueryCommandState, &query);
        QCOMPARE(ask.process(), static_cast<void*>(&query));
        QCOMPARE(query.flags, unsigned(CmdFlagAskState | 0x100 | step.checked));
    }

    // The last state carries over to the next start.
    const std::string config = plugin->getConfig();
    QCOMPARE(config, std::string("KeepAbove=false\n"));
    plugin.reset();
    // Destroying the plug-in may log calls of its own, so the log is cleared before the new one is
    // created.
    desktop->sim.clearLog();
    plugin = keepAbove().create(config.c_str());
    QVERIFY(desktop->calls(main).empty());
}

void TestKeepAbove::commandOfAnotherOwner()
{
    plugin = keepAbove().create();
    desktop->sim.clearLog();
    host->events.clear();

    Command cmd;
    // One past the plug-in's own id, so it must neither answer nor touch the flags. The empty
    // config at the end shows that KeepAbove is still on.
    cmd.id = host->added.id + 1;
    cmd.flags = CmdFlagAskState | CmdFlagChecked;
    Event run(EventRunCommand, &cmd);
    QCOMPARE(run.process(), nullptr);
    Event ask(EventQueryCommandState, &cmd);
    QCOMPARE(ask.process(), nullptr);
    QCOMPARE(cmd.flags, unsigned(CmdFlagAskState | CmdFlagChecked));
    QVERIFY(desktop->calls(main).empty());
    QCOMPARE(host->of(EventApplyZOrder).size(), 0u);
    QCOMPARE(plugin->getConfig(), std::string());
}

void TestKeepAbove::applyZOrder_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<quintptr>("bottomPayload");
    QTest::addColumn<qintptr>("normalPlace");
    QTest::addColumn<Band>("normalBand");

    QTest::newRow("KeepAbove on") << QByteArray() << quintptr(1) << qintptr(-1) << Band::Topmost;
    QTest::newRow("KeepAbove on, any non-zero payload")
        << QByteArray() << quintptr(0x7F) << qintptr(-1) << Band::Topmost;
    // With KeepAbove off, leaving the bottom means HWND_NOTOPMOST and the normal band; with it on,
    // the window goes back to topmost.
    QTest::newRow("KeepAbove off")
        << QByteArray("KeepAbove=false\n") << quintptr(1) << qintptr(-2) << Band::Normal;
}

void TestKeepAbove::applyZOrder()
{
    QFETCH(QByteArray, settings);
    QFETCH(quintptr, bottomPayload);
    QFETCH(qintptr, normalPlace);
    QFETCH(Band, normalBand);

    plugin = keepAbove().create(settings.constData());
    // Creation may already have stacked the window, so without this calls[0] would not be the move
    // to the bottom.
    desktop->sim.clearLog();

    QCOMPARE(send(EventApplyZOrder, bottomPayload), nullptr);
    auto calls = desktop->calls(main);
    QCOMPARE(calls.size(), 1u);
    QCOMPARE(calls[0].insertAfter, win::HWND_BOTTOM);
    QCOMPARE(calls[0].flags, 0x13u);
    QCOMPARE(desktop->band(main), Band::Bottom);
    QCOMPARE(host->of(EventApplyZOrder).back().payload, bottomPayload);

    // Already at the bottom: not stacked again.
    send(EventApplyZOrder, 1);
    QCOMPARE(desktop->calls(main).size(), 1u);

    send(EventApplyZOrder, 0);
    // Fetched again because calls() returns a copy. Across the four sends, payloads N, 1, 0 and 0,
    // the number of calls goes 1, 1, 2, 2: only a real change of place is stacked.
    calls = desktop->calls(main);
    QCOMPARE(calls.size(), 2u);
    QCOMPARE(calls[1].insertAfter, placeOf(normalPlace));
    QCOMPARE(calls[1].flags, 0x13u);
    QCOMPARE(desktop->band(main), normalBand);

    send(EventApplyZOrder, 0);
    QCOMPARE(desktop->calls(main).size(), 2u);
}

void TestKeepAbove::showInTaskbar_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<win::LONG>("style");
    QTest::addColumn<quintptr>("payload");
    QTest::addColumn<win::LONG>("expected");
    QTest::addColumn<bool>("resized");

    const win::LONG other = 0x100; // a bit of someone else's, kept as it is
    const win::LONG tool = win::WS_EX_TOOLWINDOW;
    const win::LONG app = win::WS_EX_APPWINDOW;
    // A taskbar button needs both a non-zero payload and InTask on. Only the rows that newly gain
    // the tool window bit expect the resize pair. In the last row that bit is set already, so even
    // the app window bit beside it stays.
    QTest::newRow("button allowed, InTask on")
        << QByteArray("InTask=true\n") << (other | tool) << quintptr(1) << (other | app) << false;
    QTest::newRow("button allowed, InTask off")
        << QByteArray() << (other | app) << quintptr(1) << (other | tool) << true;
    QTest::newRow("no button, InTask on")
        << QByteArray("InTask=true\n") << (other | app) << quintptr(0) << (other | tool) << true;
    QTest::newRow("no button, tool window already")
        << QByteArray() << (other | tool | app) << quintptr(0) << (other | tool | app) << false;
}

void TestKeepAbove::showInTaskbar()
{
    QFETCH(QByteArray, settings);
    QFETCH(win::LONG, style);
    QFETCH(quintptr, payload);
    QFETCH(win::LONG, expected);
    QFETCH(bool, resized);

    plugin = keepAbove().create(settings.constData());
    const win::HWND hwnd = desktop->track(main);
    // Set after creation, because the plug-in writes its own style while it is created and would
    // replace this starting value.
    win::SetWindowLongW(hwnd, win::GWL_EXSTYLE, style);
    desktop->sim.clearLog();
    ResizeWatch watch(main);

    QCOMPARE(send(EventShowInTaskbar, payload), nullptr);
    QCOMPARE(desktop->exStyle(main), expected);
    // Both bits are swapped in a single write, for example from other and tool to other and app.
    // When nothing changes there is no write.
    QCOMPARE(desktop->sim.window(hwnd)->styleHistory.size(), expected == style ? 0u : 1u);
    QCOMPARE(watch.sizes.size(), resized ? 2 : 0);
    QCOMPARE(main->size(), mainGeometry.size());
    QVERIFY(desktop->calls(main).empty());
}

void TestKeepAbove::resizePairPosition_data()
{
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<QPoint>("moved");

    // The window is shifted by (7, 5) during the first resize. For a Unicode window the second
    // resize also restores the old position, so the expected offset is zero; otherwise the shift
    // remains.
    QTest::newRow("W pair moves back") << true << QPoint();
    QTest::newRow("A pair stays") << false << QPoint(7, 5);
}

void TestKeepAbove::resizePairPosition()
{
    QFETCH(bool, unicode);
    QFETCH(QPoint, moved);

    const win::HWND hwnd = desktop->track(main);
    desktop->sim.setUnicode(hwnd, unicode);
    const QPoint start = main->pos();
    ResizeWatch watch(main);
    watch.shiftOnFirstResize = QPoint(7, 5);

    // Created only after the Unicode flag, the watch and the shift are set, since creation
    // triggers the resize pair.
    plugin = keepAbove().create();
    QCOMPARE(desktop->exStyle(main), win::WS_EX_TOOLWINDOW);
    QCOMPARE(watch.sizes.size(), 2);
    QCOMPARE(main->pos(), start + moved);
    QCOMPARE(main->size(), mainGeometry.size());
}

void TestKeepAbove::dialogLiftedWhileActive_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("lifted");

    // Either setting alone is enough to lift dialogs.
    QTest::newRow("KeepAbove") << QByteArray() << true;
    QTest::newRow("ContainerKeepAbove")
        << QByteArray("KeepAbove=false\nContainerKeepAbove=true\n") << true;
    QTest::newRow("neither") << QByteArray("KeepAbove=false\n") << false;
}

void TestKeepAbove::dialogLiftedWhileActive()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, lifted);

    plugin = keepAbove().create(settings.constData());
    activate(main);
    // One call with KeepAbove on and none with it off. The count is compared again at the end,
    // after the main window has been activated once more.
    const std::size_t mainCalls = desktop->calls(main).size();

    auto* dialog = new QDialog;
    desktop->track(dialog);
    dialog->show();
    activate(dialog);

    auto calls = desktop->calls(dialog);
    if (!lifted) {
        // Going back to the main window must not lower a dialog that was never lifted, so no call
        // is expected here either.
        activate(main);
        QVERIFY(desktop->calls(dialog).empty());
        return;
    }
    QCOMPARE(calls.size(), 1u);
    QCOMPARE(calls[0].insertAfter, win::HWND_TOPMOST);
    // Dialogs and containers are stacked with 0x3, while the main window's calls carry 0x13.
    QCOMPARE(calls[0].flags, 0x3u);
    QCOMPARE(desktop->band(dialog), Band::Topmost);

    activate(main);
    // The lowering call may come after the main window already reports itself active, so the test
    // waits for it.
    QTRY_COMPARE(desktop->calls(dialog).size(), 2u);
    calls = desktop->calls(dialog);
    QCOMPARE(calls[1].insertAfter, win::HWND_NOTOPMOST);
    QCOMPARE(calls[1].flags, 0x3u);
    QCOMPARE(desktop->band(dialog), Band::Normal);

    // Only dialogs are lifted: the main window's activation left it alone.
    QCOMPARE(desktop->calls(main).size(), mainCalls);
}

void TestKeepAbove::containerOnTop_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<qintptr>("place");

    QTest::newRow("on") << QByteArray("ContainerKeepAbove=true\n") << qintptr(-1);
    QTest::newRow("off") << QByteArray() << qintptr(-2);
}

void TestKeepAbove::containerOnTop()
{
    QFETCH(QByteArray, settings);
    QFETCH(qintptr, place);
    const bool on = placeOf(place) == win::HWND_TOPMOST;

    auto* open = new Container;
    open->setGeometry(400, 100, 300, 200);
    desktop->track(open);
    open->show();
    auto* plain = new QWidget;
    desktop->track(plain);
    plain->show();

    plugin = keepAbove().create(settings.constData());
    auto calls = desktop->calls(open);
    // A container that is already open gets one call in both rows: with the setting off it is put
    // to HWND_NOTOPMOST. A container shown later gets no call in that case.
    QCOMPARE(calls.size(), 1u);
    QCOMPARE(calls[0].insertAfter, placeOf(place));
    QCOMPARE(calls[0].flags, 0x3u);
    QCOMPARE(desktop->band(open), on ? Band::Topmost : Band::Normal);

    // A container opened later is lifted as it is shown.
    auto* later = new Container;
    desktop->track(later);
    desktop->sim.clearLog();
    later->show();
    calls = desktop->calls(later);
    QCOMPARE(calls.size(), on ? 1u : 0u);
    if (on) {
        QCOMPARE(calls[0].insertAfter, win::HWND_TOPMOST);
        QCOMPARE(calls[0].flags, 0x3u);
        QCOMPARE(desktop->band(later), Band::Topmost);
    }

    // Other windows are not containers.
    QVERIFY(desktop->calls(plain).empty());
}

void TestKeepAbove::noMainWindowUntilHostReady()
{
    // Empties the QPointer as well, so the plug-in is created with no main window to find.
    delete main;
    auto* container = new Container;
    desktop->track(container);
    container->show();

    plugin = keepAbove().create();
    // Without a main window creation sends neither private event, yet the open container is still
    // stacked. Sending the two events by hand must do no harm.
    QVERIFY(host->of(EventApplyZOrder).empty());
    QVERIFY(host->of(EventShowInTaskbar).empty());
    QCOMPARE(desktop->calls(container).size(), 1u);
    QCOMPARE(send(EventApplyZOrder, 0), nullptr);
    QCOMPARE(send(EventShowInTaskbar, 1), nullptr);

    main = new MainWindow;
    main->setGeometry(mainGeometry);
    desktop->track(main);
    main->show();
    // Showing a main window is not enough for the plug-in to take it up; that happens on
    // EventHostReady.
    QVERIFY(desktop->calls(main).empty());

    QCOMPARE(send(EventHostReady, 0), nullptr);
    QCOMPARE(host->of(EventHostReady).size(), 1u);
    const auto calls = desktop->calls(main);
    QCOMPARE(calls.size(), 1u);
    QCOMPARE(calls[0].insertAfter, win::HWND_TOPMOST);
    QCOMPARE(desktop->exStyle(main), win::WS_EX_TOOLWINDOW);
    // The host-ready event goes over the open containers again. The log was not cleared, so this
    // is the call from creation plus one more.
    QCOMPARE(desktop->calls(container).size(), 2u);
}

void TestKeepAbove::destruction_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("wasTopmost");

    QTest::newRow("KeepAbove on") << QByteArray("ContainerKeepAbove=true\n") << true;
    QTest::newRow("KeepAbove off")
        << QByteArray("KeepAbove=false\nContainerKeepAbove=true\n") << false;
}

void TestKeepAbove::destruction()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, wasTopmost);

    auto* container = new Container;
    desktop->track(container);
    container->show();
    plugin = keepAbove().create(settings.constData());
    // Copied before the plug-in goes, to compare with the id that its removal event carries.
    const unsigned id = host->added.id;
    desktop->sim.clearLog();
    host->events.clear();

    plugin.reset();

    const auto removed = host->of(EventRemoveCommand);
    QCOMPARE(removed.size(), 1u);
    QCOMPARE(removed[0].payload, std::uintptr_t(id));
    QCOMPARE(host->events.front().type, unsigned(EventRemoveCommand));

    const auto calls = desktop->calls(main);
    // Only a main window that was topmost is put back; with KeepAbove off destruction stacks
    // nothing.
    QCOMPARE(calls.size(), wasTopmost ? 1u : 0u);
    if (wasTopmost) {
        QCOMPARE(calls[0].insertAfter, win::HWND_NOTOPMOST);
        QCOMPARE(calls[0].flags, 0x13u);
    }
    QCOMPARE(desktop->band(main), Band::Normal);
    // Destruction takes back only the main window's place: the tool window style stays, and an
    // open container remains topmost.
    QCOMPARE(desktop->exStyle(main), win::WS_EX_TOOLWINDOW);
    QCOMPARE(desktop->band(container), Band::Topmost);

    // The filter went with the plug-in: new windows and activations are left alone.
    desktop->sim.clearLog();
    auto* later = new Container;
    desktop->track(later);
    later->show();
    auto* dialog = new QDialog;
    desktop->track(dialog);
    dialog->show();
    activate(dialog);
    activate(main);
    // Asks for the calls on all windows, so neither the new container, nor the dialog, nor the
    // main window may have been stacked.
    QVERIFY(desktop->sim.posCalls().empty());
}

QTEST_MAIN(TestKeepAbove)
#include "tst_keepabove.moc"
