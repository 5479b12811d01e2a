// SPDX-License-Identifier: MIT
#include "edgebarplugin.h"

#include "framework/framework.h"
#include "framework/module.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace Wenlo;
using namespace win;

namespace {

const DataDef edgeBarTable[] = {
    {"AutoHide", DataBool, 1, 0},
    {"State", DataUnsigned, 1, 0xFFFF},
    {"Height", DataUnsigned, 1, 0},
    {nullptr, 0, 0, 0},
};

constexpr UINT NoEdge = 0xFFFF;
constexpr DWORD SlideTime = 400;

// The library's state: one copy per load, since the window procedure is a free function
// and has no other way to reach the plug-in. One plug-in object per load is assumed; each
// new one starts from these initial values.
struct LibraryState {
    EdgeBarPlugin* plugin = nullptr;
    // A guarded pointer: the window can go before the plug-in, and a queued state update or
    // a nested event loop must then find it gone rather than dangling.
    QPointer<QWidget> mainWindow;
    // Its handle as last seen: a window being destroyed reports none any more.
    HWND mainWindowHandle = nullptr;
    UINT appBarMessageId = 0;
    WNDPROC oldWndProc = nullptr;
    bool fullScreenApp = false;
    bool inSizeMove = false;
    bool snapped = false;
    bool expanded = true;
    // The width of the last docked placement, 0 for none. The docked shape keeps it:
    // collapsed, the window is only as wide as its strip, and while the window manager
    // minimises or restores it, its frame passes through every width of the animation. Only
    // the user's own move or size, or docking anew, takes the width from the window again.
    LONG dockedWidth = 0;
    // The window stands collapsed on its strip.
    bool onStrip = false;
    // The height of the window's client area, in the toolkit's pixels, when the plug-in
    // found it, before it docked it: what a move off the edge gives back while the settings
    // hold no height (a Height of 0, as in a file written by hand that only says where to
    // dock).
    int floatingHeight = 0;
};

LibraryState lib{};

HWND mainHandle()
{
    if (!lib.mainWindow)
        return nullptr;
    if (const WId id = lib.mainWindow->internalWinId())
        lib.mainWindowHandle = hwndFromId(std::uintptr_t(id));
    return lib.mainWindowHandle;
}

LONG_PTR procValue(WNDPROC proc)
{
    return reinterpret_cast<LONG_PTR>(proc);
}

// The slide's rectangle after `elapsed` of its SlideTime milliseconds.
RECT slideStep(const RECT& from, const RECT& to, DWORD elapsed)
{
    auto step = [elapsed](LONG a, LONG b) {
        return LONG(a + (std::int64_t(b) - a) * std::int64_t(elapsed) / std::int64_t(SlideTime));
    };
    return {step(from.left, to.left), step(from.top, to.top), step(from.right, to.right),
            step(from.bottom, to.bottom)};
}

} // namespace

WENLO_PLUGIN_DESCRIPTOR("Dock", "Plugin provides dock main window to left or right side of screen",
                        createPlugin<EdgeBarPlugin>, 0)

EdgeBarPlugin::EdgeBarPlugin(unsigned base, const char* settings)
    : QObject(nullptr), Plugin(base), EventReceiver(4095)
{
    // A step that fails (std::bad_alloc) must not leave the command, the window hook or
    // the pointer below behind when the failure goes on to the create function.
    auto undo = undoOnFailure([this] { takeDown(); });
    // One plug-in object per library load; a host that creates it again starts afresh.
    lib = LibraryState{};
    lib.plugin = this;

    load_data(edgeBarTable, &data, settings);
    commandId = registerType();
    attached = false;

    Command cmd;
    cmd.id = commandId;
    cmd.text = "AutoHide";
    cmd.menuId = 1;
    cmd.menuPosition = 0x7001;
    cmd.flags = CmdFlagAskState;
    autoHideTimer = new QTimer(this);
    connect(autoHideTimer, &QTimer::timeout, this, &EdgeBarPlugin::slotAutoHide);
    Event add(EventAddCommand, &cmd);
    add.process();

    lib.appBarMessageId = RegisterWindowMessageA("AppBarNotify");
    attach();
    undo.dismiss();
}

EdgeBarPlugin::~EdgeBarPlugin()
{
    takeDown();
}

void EdgeBarPlugin::takeDown()
{
    unhook();
    if (lib.mainWindow)
        lib.mainWindow->removeEventFilter(this);
    Event remove(EventRemoveCommand, intPayload(commandId));
    remove.process();
    free_data(edgeBarTable, &data);
    if (lib.plugin == this)
        lib.plugin = nullptr;
}

std::string EdgeBarPlugin::getConfig()
{
    return save_data(edgeBarTable, &data);
}

bool EdgeBarPlugin::docked() const
{
    // Where the shell refused the bar, a saved edge is kept for another desktop, and the
    // window floats.
    return registered && edge() != NoEdge;
}

void EdgeBarPlugin::attach()
{
    if (attached)
        return;
    QWidget* w = findMainWindow();
    lib.mainWindow = w;
    if (!w)
        return;
    const HWND hwnd = handleOf(w);
    lib.mainWindowHandle = hwnd;
    if (IsWindowUnicode(hwnd)) {
        LONG_PTR prev = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, procValue(&dockWndProc));
        if (!prev)
            prev = SetWindowLongPtrA(hwnd, GWLP_WNDPROC, procValue(&dockWndProc));
        // A hook left behind by an earlier plug-in object must not become its own
        // predecessor.
        if (reinterpret_cast<WNDPROC>(prev) != &dockWndProc)
            lib.oldWndProc = reinterpret_cast<WNDPROC>(prev);
    }
    // The toolkit's own size: the window manager may not have framed the window yet.
    lib.floatingHeight = w->height();
    registered = appBarMessage(ABM_NEW, NoEdge, 0, nullptr) != 0;
    attached = true;
    applyState(false);
    if (lib.mainWindow)
        lib.mainWindow->installEventFilter(this);
}

void EdgeBarPlugin::unhook()
{
    // The window this plug-in hooked, if it still exists.
    QWidget* w = lib.mainWindow ? lib.mainWindow.data() : findMainWindow();
    if (!w || !lib.oldWndProc)
        return;
    appBarMessage(ABM_REMOVE, NoEdge, 0, nullptr);
    const HWND hwnd = w == lib.mainWindow ? mainHandle() : handleOf(w);
    if (!SetWindowLongPtrW(hwnd, GWLP_WNDPROC, procValue(lib.oldWndProc)))
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, procValue(lib.oldWndProc));
    lib.oldWndProc = nullptr;
}

UINT_PTR EdgeBarPlugin::appBarMessage(DWORD message, UINT edge, LPARAM lParam, RECT* rect)
{
    APPBARDATA abd{};
    abd.cbSize = sizeof(APPBARDATA);
    abd.hWnd = mainHandle();
    abd.uCallbackMessage = lib.appBarMessageId;
    abd.uEdge = edge;
    abd.rc = rect ? *rect : RECT{};
    abd.lParam = lParam;
    const UINT_PTR result = SHAppBarMessage(message, &abd);
    if (rect)
        *rect = abd.rc;
    return result;
}

UINT EdgeBarPlugin::edgeOf(const RECT* rect) const
{
    RECT r{};
    if (rect)
        r = *rect;
    else if (lib.mainWindow)
        GetWindowRect(mainHandle(), &r);
    if (r.left <= 0)
        return ABE_LEFT;
    if (r.right >= GetSystemMetrics(SM_CXSCREEN))
        return ABE_RIGHT;
    return NoEdge;
}

RECT EdgeBarPlugin::queryDockRect(UINT edge, const RECT* sizing)
{
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT r{0, work.top, GetSystemMetrics(SM_CXSCREEN), work.bottom};
    appBarMessage(ABM_QUERYPOS, edge, 0, &r);
    LONG width = 0;
    if (sizing) {
        width = sizing->right - sizing->left;
    } else if (lib.dockedWidth > 0) {
        width = lib.dockedWidth;
    } else if (lib.mainWindow) {
        RECT current;
        if (GetWindowRect(mainHandle(), &current))
            width = current.right - current.left;
    }
    if (edge == ABE_LEFT)
        r.right = r.left + width;
    else if (edge == ABE_RIGHT)
        r.left = r.right - width;
    return r;
}

void EdgeBarPlugin::applyState(bool animate)
{
    if (!attached || !lib.mainWindow)
        return;
    if (docked() && lib.mainWindow->isVisible()) {
        if (data.AutoHide.value && !appBarMessage(ABM_SETAUTOHIDEBAR, edge(), 1, nullptr)) {
            data.AutoHide.value = 0;
            QMessageBox::warning(nullptr, i18n("Error"),
                                 i18n("There is already an auto hidden window on this edge.\n"
                                      "Only one auto hidden window is allowed on each edge."),
                                 QMessageBox::Ok);
            // The box ran an event loop: the window may have gone or been undocked.
            if (!lib.mainWindow)
                return;
        }
        RECT target = queryDockRect(edge(), nullptr);
        lib.dockedWidth = target.right - target.left;
        if (data.AutoHide.value) {
            RECT strip = target;
            const LONG border = GetSystemMetrics(SM_CXBORDER);
            if (edge() == ABE_LEFT)
                strip.right = strip.left + 4 * border;
            else
                strip.left = strip.right - 4 * border;
            appBarMessage(ABM_SETPOS, edge(), 0, &strip);
            if (!lib.expanded)
                target = strip;
        } else {
            appBarMessage(ABM_SETPOS, edge(), 0, &target);
        }
        lib.onStrip = data.AutoHide.value && !lib.expanded;
        moveWindow(target, animate);
    } else {
        appBarMessage(ABM_SETPOS, NoEdge, 0, nullptr);
        // Hidden, the docked shape stays for the next show; floating, it is gone.
        if (!docked()) {
            lib.onStrip = false;
            lib.dockedWidth = 0;
        }
    }
    if (lib.mainWindow && lib.mainWindow->isVisible()) {
        Event zOrder(EventApplyZOrder, intPayload(lib.fullScreenApp ? 1 : 0));
        zOrder.process();
        if (!lib.fullScreenApp && lib.mainWindow && QApplication::activeWindow() == lib.mainWindow)
            appBarMessage(ABM_ACTIVATE, NoEdge, 0, nullptr);
    }
}

void EdgeBarPlugin::moveWindow(const RECT& target, bool animate)
{
    const HWND hwnd = mainHandle();
    BOOL dragFull = FALSE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &dragFull, 0);
    RECT current{};
    GetWindowRect(hwnd, &current);
    if (animate && dragFull && !EqualRect(&current, &target))
        slide(hwnd, current, target);

    Event taskbar(EventShowInTaskbar, intPayload(docked() ? 0 : 1));
    taskbar.process();
    if (!lib.mainWindow)
        return;
    SetWindowPos(hwnd, HWND_TOP, int(target.left), int(target.top), int(target.right - target.left),
                 int(target.bottom - target.top), SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
    UpdateWindow(hwnd);
}

void EdgeBarPlugin::slide(HWND hwnd, const RECT& from, const RECT& to)
{
    lib.mainWindow->setProperty("slideFlag", true);
    // The tick count bounds the slide; the monotonic clock keeps a stalled or jumping
    // counter from holding the GUI thread longer. Elapsed time is taken by subtraction, so
    // the counter wrapping around mid-slide changes nothing. No step starts that would end
    // past the bound, leaving room for the final placement, which costs as much as a step,
    // and a step is taken only when the rectangle has moved on.
    QElapsedTimer clock;
    clock.start();
    constexpr qint64 slideNs = qint64(SlideTime) * 1000000;
    const DWORD t0 = GetTickCount();
    DWORD stepTicks = 0;
    qint64 stepNs = 0;
    RECT placed = from;
    for (DWORD elapsed = 0;
         elapsed + 2 * stepTicks < SlideTime && clock.nsecsElapsed() + 2 * stepNs < slideNs;
         elapsed = GetTickCount() - t0) {
        const RECT r = slideStep(from, to, elapsed);
        if (EqualRect(&r, &placed))
            continue;
        const qint64 start = clock.nsecsElapsed();
        SetWindowPos(hwnd, HWND_TOP, int(r.left), int(r.top), int(r.right - r.left),
                     int(r.bottom - r.top), SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
        UpdateWindow(hwnd);
        placed = r;
        stepNs = std::max(stepNs, clock.nsecsElapsed() - start);
        stepTicks = std::max(stepTicks, GetTickCount() - t0 - elapsed);
    }
    if (lib.mainWindow)
        lib.mainWindow->setProperty("slideFlag", false);
}

LONG EdgeBarPlugin::heightOffTheEdge() const
{
    if (data.Height.value)
        return LONG(data.Height.value);
    if (!lib.mainWindow)
        return 0;
    // The window rectangle holds the frame around the client, as the window has it now.
    const int frame = lib.mainWindow->frameGeometry().height() - lib.mainWindow->height();
    return LONG(qRound((lib.floatingHeight + frame) * lib.mainWindow->devicePixelRatioF()));
}

void EdgeBarPlugin::setAutoHideTimer(bool on)
{
    if (on)
        autoHideTimer->start(1000);
    else
        autoHideTimer->stop();
}

void EdgeBarPlugin::slotSetState()
{
    applyState(false);
}

void EdgeBarPlugin::slotAutoHide()
{
    if (!lib.mainWindow || lib.mainWindow->isActiveWindow())
        return;
    const DWORD pos = GetMessagePos();
    const LONG x = std::int16_t(pos & 0xFFFF);
    const LONG y = std::int16_t(pos >> 16);
    RECT r;
    if (!GetWindowRect(mainHandle(), &r))
        return;
    const LONG reach = 2 * GetSystemMetrics(SM_CXDOUBLECLK);
    r.left -= reach;
    r.right += reach;
    if (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom)
        return;
    if (docked() && data.AutoHide.value && lib.expanded) {
        lib.expanded = false;
        applyState(true);
        setAutoHideTimer(false);
    }
}

bool EdgeBarPlugin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && data.AutoHide.value)
        return true;
    return QObject::eventFilter(watched, event);
}

void* EdgeBarPlugin::handleEvent(Event* event)
{
    switch (event->type) {
    case EventRunCommand: {
        auto* cmd = static_cast<Command*>(event->payload);
        if (!cmd || cmd->id != commandId || !attached)
            return nullptr;
        data.AutoHide.value = boolValue(cmd->flags & CmdFlagChecked);
        lib.expanded = true;
        applyState(false);
        setAutoHideTimer(data.AutoHide.value != 0);
        return event->payload;
    }
    case EventQueryCommandState: {
        auto* cmd = static_cast<Command*>(event->payload);
        if (!cmd || cmd->id != commandId || !docked())
            return nullptr;
        cmd->flags &= ~unsigned(CmdFlagChecked);
        if (data.AutoHide.value)
            cmd->flags |= CmdFlagChecked;
        return event->payload;
    }
    case EventHostReady:
        if (!attached)
            attach();
        return nullptr;
    case EventShowInTaskbar:
        if (docked() && payloadInt(event->payload) != 0) {
            Event noButton(EventShowInTaskbar, intPayload(0));
            noButton.process();
            return event->payload;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

LRESULT CALLBACK EdgeBarPlugin::dockWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC prev = lib.oldWndProc;
    auto passOn = [=] {
        return prev ? CallWindowProcW(prev, hwnd, msg, wParam, lParam)
                    : DefWindowProcW(hwnd, msg, wParam, lParam);
    };
    EdgeBarPlugin* p = lib.plugin;
    if (!p)
        return passOn();

    if (lib.appBarMessageId && msg == lib.appBarMessageId) {
        if (wParam == ABN_POSCHANGED) {
            if (p->docked())
                p->applyState(false);
        } else if (wParam == ABN_FULLSCREENAPP) {
            const bool open = lParam != 0;
            if (open != lib.fullScreenApp) {
                lib.fullScreenApp = open;
                p->applyState(false);
            }
        }
        return passOn();
    }

    switch (msg) {
    case WM_DESTROY: {
        const LRESULT result = passOn();
        p->appBarMessage(ABM_REMOVE, NoEdge, 0, nullptr);
        if (lib.oldWndProc) {
            if (!SetWindowLongPtrW(hwnd, GWLP_WNDPROC, procValue(lib.oldWndProc)))
                SetWindowLongPtrA(hwnd, GWLP_WNDPROC, procValue(lib.oldWndProc));
        }
        lib.oldWndProc = nullptr;
        return result;
    }
    case WM_ACTIVATE:
        if (p->docked()) {
            if (wParam == WA_INACTIVE && p->data.AutoHide.value && lib.expanded) {
                lib.expanded = false;
                p->applyState(false);
                p->setAutoHideTimer(false);
            }
            p->appBarMessage(ABM_ACTIVATE, NoEdge, 0, nullptr);
        }
        return passOn();
    case WM_SHOWWINDOW: {
        const LRESULT result = passOn();
        if (p->docked())
            QTimer::singleShot(0, p, &EdgeBarPlugin::slotSetState);
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = passOn();
        if (p->docked())
            p->appBarMessage(ABM_WINDOWPOSCHANGED, NoEdge, 0, nullptr);
        return result;
    }
    case WM_NCMOUSEMOVE:
        if (p->docked() && p->data.AutoHide.value && !lib.expanded) {
            lib.expanded = true;
            p->applyState(true);
            p->setAutoHideTimer(true);
        }
        return passOn();
    case WM_ENTERSIZEMOVE:
        // Where the shell refused the bar, nothing can dock: the window is moved and
        // sized as it is, and the settings stay those of the desktop that docked it.
        if (!p->registered)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        lib.inSizeMove = true;
        lib.snapped = true;
        if (!p->docked()) {
            lib.snapped = false;
            RECT r;
            if (GetWindowRect(hwnd, &r))
                p->data.Height.value = std::uint32_t(r.bottom - r.top);
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SIZING:
    case WM_MOVING: {
        auto* drag = reinterpret_cast<RECT*>(lParam);
        if (!lib.inSizeMove || !drag)
            return passOn();
        const UINT e = p->edgeOf(drag);
        if (e != NoEdge) {
            *drag = p->queryDockRect(e, drag);
            lib.snapped = true;
        } else if (lib.snapped) {
            drag->bottom = drag->top + std::max<LONG>(1, p->heightOffTheEdge());
            lib.snapped = false;
        }
        return TRUE;
    }
    case WM_EXITSIZEMOVE:
        if (!p->registered)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        lib.inSizeMove = false;
        // The user may have sized the window; a strip keeps the width it expands to.
        if (!lib.onStrip)
            lib.dockedWidth = 0;
        p->data.State.value = p->edgeOf();
        p->applyState(true);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    default:
        return passOn();
    }
}
