// SPDX-License-Identifier: MIT
#include "keepaboveplugin.h"

#include "keepabovecfg.h"

#include "framework/framework.h"
#include "framework/module.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

using namespace Wenlo;

namespace {

// Settings and host events meet in applyWindowStates(), which sends two events for the main window
// and restacks the open containers itself. handleEvent() receives those two events and passes them
// to applyZOrder() and showInTaskbar(), so another sender of the same events takes the same path.
// An application-wide event filter covers what happens between such calls: dialogs gaining or
// losing activation and containers being shown.
const DataDef keepAboveTable[] = {
    {"KeepAbove", DataBool, 1, 1},
    {"InTask", DataBool, 1, 0},
    {"ContainerKeepAbove", DataBool, 1, 0},
    {nullptr, 0, 0, 0},
};

// With these flags SetWindowPos ignores the position and size arguments, which is why its callers
// pass zeros.
constexpr win::UINT StackOnly = win::SWP_NOSIZE | win::SWP_NOMOVE;

win::HWND insertAfter(int zOrder)
{
    // Going through intptr_t sign-extends the value, so -1 becomes the same handle as HWND_TOPMOST
    // in a 64-bit build too.
    return reinterpret_cast<win::HWND>(std::intptr_t(zOrder));
}

} // namespace

WENLO_PLUGIN_DESCRIPTOR("On Top", "Plugin provides main window and containers always on top",
                        createPlugin<KeepAbovePlugin>, 0)

KeepAbovePlugin::KeepAbovePlugin(unsigned base, const char* settings)
    : QObject(nullptr), Plugin(base), EventReceiver(DefaultPriority)
{
    // Comes first because the steps below, and the undo, read the record.
    load_data(keepAboveTable, &data, settings);

    // A later step that fails (std::bad_alloc) must not leave the command, the filter or
    // a topmost main window behind when the failure goes on to the create function.
    auto undo = undoOnFailure([this] { takeDown(); });
    commandId = registerType();
    Command cmd;
    cmd.id = commandId;
    cmd.text = "Always on top";
    cmd.menuId = 1;
    cmd.menuPosition = 0x7000;
    cmd.flags = CmdFlagAskState;
    Event add(EventAddCommand, &cmd);
    add.process();

    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // The main window may not exist yet; EventHostReady repeats this call.
    applyWindowStates();
    undo.dismiss();
}

KeepAbovePlugin::~KeepAbovePlugin()
{
    takeDown();
}

void KeepAbovePlugin::takeDown()
{
    Event remove(EventRemoveCommand, intPayload(commandId));
    remove.process();
    // Cleared before the states are applied, so that the main window drops back to not topmost.
    data.KeepAbove.value = 0;
    applyWindowStates();
    // Taken out by hand rather than left to ~QObject: the filter reads the record, and
    // nothing may reach it once the record is released.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    free_data(keepAboveTable, &data);
}

QWidget* KeepAbovePlugin::createConfigWindow(QWidget* parent)
{
    return new KeepAboveCfg(parent, this);
}

std::string KeepAbovePlugin::getConfig()
{
    return save_data(keepAboveTable, &data);
}

void KeepAbovePlugin::applyWindowStates()
{
    if (findMainWindow()) {
        // Payload 0 asks for the normal choice between topmost and not topmost; a nonzero one asks
        // for the bottom.
        Event zOrder(EventApplyZOrder, intPayload(0));
        zOrder.process();
        Event taskbar(EventShowInTaskbar, intPayload(data.InTask.value ? 1 : 0));
        taskbar.process();
    }
    const win::HWND place = data.ContainerKeepAbove.value ? win::HWND_TOPMOST : win::HWND_NOTOPMOST;
    const QWidgetList list = QApplication::topLevelWidgets();
    for (QWidget* w : list) {
        if (w->inherits("Container"))
            win::SetWindowPos(handleOf(w), place, 0, 0, 0, 0, StackOnly);
    }
}

void* KeepAbovePlugin::handleEvent(Event* event)
{
    switch (event->type) {
    case EventHostReady:
        applyWindowStates();
        return nullptr;
    case EventRunCommand: {
        auto* cmd = static_cast<Command*>(event->payload);
        // The event carries commands of other owners too; null leaves those alone, while a handled
        // command is returned itself.
        if (!cmd || cmd->id != commandId)
            return nullptr;
        // The checked bit the host passes is not trusted: the setting itself is flipped.
        data.KeepAbove.value = data.KeepAbove.value ? 0 : DataTrue;
        applyWindowStates();
        return cmd;
    }
    case EventQueryCommandState: {
        auto* cmd = static_cast<Command*>(event->payload);
        if (!cmd || cmd->id != commandId)
            return nullptr;
        // Cleared first, so that a checked bit left from an earlier query cannot outlive the
        // setting.
        cmd->flags &= ~unsigned(CmdFlagChecked);
        if (data.KeepAbove.value)
            cmd->flags |= CmdFlagChecked;
        return cmd;
    }
    case EventApplyZOrder:
        applyZOrder(payloadInt(event->payload) != 0);
        return nullptr;
    case EventShowInTaskbar:
        showInTaskbar(payloadInt(event->payload) != 0);
        return nullptr;
    default:
        return nullptr;
    }
}

void KeepAbovePlugin::applyZOrder(bool bottom)
{
    QWidget* main = findMainWindow();
    if (!main)
        return;
    // A request for the bottom wins over the setting: with KeepAbove on, pos goes from -1 to 1.
    int pos = data.KeepAbove.value ? -1 : -2;
    if (bottom)
        pos = 1;
    // zOrderState starts at -2, so with KeepAbove off a first request for the normal place leaves
    // the window untouched.
    if (pos == zOrderState)
        return;
    win::SetWindowPos(handleOf(main), insertAfter(pos), 0, 0, 0, 0,
                      StackOnly | win::SWP_NOACTIVATE);
    zOrderState = pos;
}

void KeepAbovePlugin::showInTaskbar(bool allowButton)
{
    QWidget* main = findMainWindow();
    if (!main)
        return;
    const win::HWND hwnd = handleOf(main);
    const bool wide = win::IsWindowUnicode(hwnd);
    const auto getLong = wide ? win::GetWindowLongW : win::GetWindowLongA;
    const auto setLong = wide ? win::SetWindowLongW : win::SetWindowLongA;

    win::LONG style = getLong(hwnd, win::GWL_EXSTYLE);
    // A button needs both the request and the setting: payload 1 cannot force one while InTask is
    // off, and payload 0 hides it even while InTask is on.
    if (allowButton && data.InTask.value) {
        style &= ~win::WS_EX_TOOLWINDOW;
        style |= win::WS_EX_APPWINDOW;
        setLong(hwnd, win::GWL_EXSTYLE, style);
        return;
    }
    // The button is already hidden, so the resizing below is spared.
    if (style & win::WS_EX_TOOLWINDOW)
        return;
    style &= ~win::WS_EX_APPWINDOW;
    style |= win::WS_EX_TOOLWINDOW;
    setLong(hwnd, win::GWL_EXSTYLE, style);

    // The task bar only notices the new style when the window's frame changes.
    const QPoint pos(main->x(), main->y());
    const QSize size = main->size();
    // Resizing to the current size would change nothing, so the width goes up by one pixel and
    // back, for example 300 to 301 to 300.
    main->resize(size.width() + 1, size.height());
    main->resize(size.width(), size.height());
    if (wide)
        main->move(pos);
}

bool KeepAbovePlugin::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // An active dialog is made topmost so that it is not covered by a main window or container
        // that is topmost itself, and gives the place up when deactivated. The class check also
        // rules out objects that are not widgets, which the cast below relies on.
        if ((data.KeepAbove.value || data.ContainerKeepAbove.value)
            && watched->inherits("QDialog")) {
            const bool active = event->type() == QEvent::WindowActivate;
            win::SetWindowPos(handleOf(static_cast<QWidget*>(watched)),
                              active ? win::HWND_TOPMOST : win::HWND_NOTOPMOST, 0, 0, 0, 0,
                              StackOnly);
        }
        break;
    case QEvent::Show:
        // applyWindowStates() reaches only containers that exist when it runs; one opened later
        // gets its place here.
        if (data.ContainerKeepAbove.value && watched->inherits("Container"))
            win::SetWindowPos(handleOf(static_cast<QWidget*>(watched)), win::HWND_TOPMOST, 0, 0, 0,
                              0, StackOnly);
        break;
    default:
        break;
    }
    // The base implementation returns false, so the watched object still receives each event.
    return QObject::eventFilter(watched, event);
}
