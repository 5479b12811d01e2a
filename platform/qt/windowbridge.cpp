// SPDX-License-Identifier: MIT
#include "platform/qt/windowbridge.h"

#include "platform/qt/screenpixels.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// Ties the toolkit's top-level windows to a desktop backend, in both directions. The constructor
// installs an application-wide event filter, and eventFilter() turns show, hide, move, resize and
// activation events into hook calls and window messages. The other way, the desktop calls follow()
// with a new rectangle, and m_following keeps the resulting toolkit events from being reported
// back. Both directions look windows up in m_windows, which track() fills and windowGone()
// empties. Popups are not tracked; they are only shifted sideways when they open.
WindowBridge* g_bridge = nullptr;

// Windows of the excluded types never enter m_windows, so the later lookups by handle drop their
// events too.
bool isTrackable(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop
        && type != Qt::SplashScreen;
}

// Where a popup's opener wants its left side, in global coordinates: a list under its box,
// a menu under its title in a menu bar, any other menu at the pointer.
std::optional<int> openerLeft(QWidget* popup, QWidget* owner)
{
    // The walk stops before the owner, so only a combo box between the popup and its window
    // counts.
    for (QWidget* w = popup->parentWidget(); w && w != owner; w = w->parentWidget()) {
        if (auto* box = qobject_cast<QComboBox*>(w))
            return box->mapToGlobal(QPoint(0, 0)).x();
    }
    auto* menu = qobject_cast<QMenu*>(popup);
    if (!menu)
        return std::nullopt;
    for (QMenuBar* bar : owner->findChildren<QMenuBar*>()) {
        // Only menus that hang directly in a bar match here; a submenu or context menu falls
        // through to the pointer position.
        if (!bar->actions().contains(menu->menuAction()))
            continue;
        const QRect title = bar->actionGeometry(menu->menuAction());
        // Right to left, the right edges line up. QRect's right side is inclusive, hence the + 1:
        // a title ending at x = 299 and a popup 120 wide give 180, which covers 180 to 299.
        if (bar->isRightToLeft())
            return bar->mapToGlobal(title.topRight()).x() - popup->width() + 1;
        return bar->mapToGlobal(title.topLeft()).x();
    }
    return QCursor::pos().x();
}

// A plain function, because inputSeen() takes a function pointer and leaves it to the desktop when
// to read the pointer.
POINT toolkitCursor()
{
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

} // namespace

void WindowBridge::keepPopupAtItsOpener(QWidget* popup) const
{
    // The toolkit keeps popups inside the work area. A window on its own reserved strip
    // stands outside it, so its menus would open away from their titles: its own window
    // is room for them as well.
    QWidget* owner = popup->parentWidget() ? popup->parentWidget()->window() : nullptr;
    if (!owner || owner->windowType() == Qt::Popup || !m_windows.count(handle(owner)))
        return;
    QScreen* screen = popup->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect whole = screen->geometry();
    const QRect own = owner->frameGeometry();
    // The allowed range is the work area stretched to take in the owner, but never past the
    // screen. With a screen of 0 to 1919, a work area ending at 1819 and an owner at 1820 to 1919,
    // it becomes 0 to 1919.
    const int left = std::max(whole.left(), std::min(available.left(), own.left()));
    const int right = std::min(whole.right(), std::max(available.right(), own.right()));
    const QRect placed = popup->geometry();
    // Only a popup that the toolkit pushed against the work area's side next to the window.
    const bool pushed = (left < available.left() && placed.left() == available.left())
        || (right > available.right() && placed.right() == available.right());
    if (!pushed)
        return;
    const std::optional<int> wanted = openerLeft(popup, owner);
    if (!wanted)
        return;
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires; a popup wider than the range starts at its left side. In a range of 0 to 1919, a
    // popup 200 wide that wants 1830 lands at 1720.
    const int x = std::clamp(*wanted, left, std::max(left, right - placed.width() + 1));
    if (x != placed.x())
        popup->move(x, placed.y());
}

WindowBridge::WindowBridge(Backend* desktop, QObject* parent)
    : QObject(parent), m_desktop(desktop ? desktop : backend())
{
    g_bridge = this;
    qApp->installEventFilter(this);
    m_desktop->hooks().setWindowFollower([this](HWND hwnd, const RECT& r) { follow(hwnd, r); });
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows without a native handle are left for later: WinIdChange or Show brings them in
        // through eventFilter().
        if (isTrackable(w) && w->testAttribute(Qt::WA_WState_Created))
            track(w);
    }
}

WindowBridge::~WindowBridge()
{
    // The follower captures this object, so it must be taken back before the object goes.
    m_desktop->hooks().setWindowFollower(nullptr);
    // A bridge made later may have replaced this one as the instance, and then keeps its place.
    if (g_bridge == this)
        g_bridge = nullptr;
}

void WindowBridge::follow(HWND hwnd, const RECT& r)
{
    QWidget* w = widget(hwnd);
    if (!w)
        return;
    // The desktop's rectangle is the outer one, frame included, as rectOf() reports.
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    // setGeometry() takes the rectangle without the frame, so the frame's present thickness is
    // measured and taken off. A frame at 100,100 around contents at 104,130 gives a left margin of
    // 4 and a top margin of 30.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QRect outer = fromScreenPixels(r, w->screen());
    // setGeometry() can deliver Move and Resize before it returns. The flag makes eventFilter()
    // ignore them, as the desktop already knows this rectangle.
    m_following = true;
    w->setGeometry(outer.marginsRemoved(margins));
    m_following = false;
}

WindowBridge* WindowBridge::instance()
{
    return g_bridge;
}

HWND WindowBridge::handle(QWidget* widget)
{
    // winId() creates the native window if there is none yet. The event paths use internalWinId()
    // instead, which only reports an existing one.
    return widget ? hwndFromId(std::uintptr_t(widget->winId())) : nullptr;
}

QWidget* WindowBridge::widget(HWND hwnd) const
{
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.data();
}

RECT WindowBridge::rectOf(QWidget* w) const
{
    // Desktops count the window system's pixels, as Windows does.
    return screenRectOf(w);
}

// Can be called repeatedly for the same window: a handle already in the map is left alone, so
// windowAdded() is called once per entry.
void WindowBridge::track(QWidget* w)
{
    if (!w || !isTrackable(w))
        return;
    const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
    if (!hwnd || m_windows.count(hwnd))
        return;
    m_windows[hwnd] = w;
    m_desktop->hooks().windowAdded(hwnd, rectOf(w), w->isVisible());
    // The handle is captured by value because a widget being destroyed can no longer be asked for
    // it.
    connect(w, &QObject::destroyed, this, [this, hwnd] { windowGone(hwnd); });
}

void WindowBridge::windowGone(HWND hwnd)
{
    if (!m_windows.count(hwnd))
        return;
    // WM_DESTROY goes out first, while the window is still in the map and the desktop has not yet
    // been told that it is gone.
    backend()->procedures().send(hwnd, WM_DESTROY, 0, 0);
    m_windows.erase(hwnd);
    m_desktop->windowGone(hwnd);
}

// Only observes: every path returns false, so the event still reaches its target.
bool WindowBridge::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // Stands before the widget checks, so input to any object of the application counts, child
        // widgets and non-widgets included.
        m_desktop->hooks().inputSeen(&toolkitCursor);
        break;
    default:
        break;
    }
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow())
        return false;
    if (event->type() == QEvent::Show && w->windowType() == Qt::Popup) {
        keepPopupAtItsOpener(w);
        return false;
    }

    switch (event->type()) {
    case QEvent::WinIdChange:
        // The id also changes to zero when the native window is destroyed, and then there is
        // nothing to track.
        if (w->internalWinId())
            track(w);
        break;
    case QEvent::Show:
    case QEvent::Hide: {
        // Showing may be the first sign of a window, so it is registered before its state is
        // reported; the lookup below then drops the untrackable types.
        track(w);
        const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
        if (!m_windows.count(hwnd))
            break;
        const bool shown = event->type() == QEvent::Show;
        // The desktop is updated before the message goes out, so a procedure that asks it meets
        // the new state.
        m_desktop->hooks().windowShown(hwnd, shown);
        backend()->procedures().send(hwnd, WM_SHOWWINDOW, shown ? TRUE : FALSE, 0);
        break;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
        if (m_windows.count(hwnd)) {
            const bool active = event->type() == QEvent::WindowActivate;
            backend()->procedures().send(hwnd, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
        }
        break;
    }
    case QEvent::Move:
    case QEvent::Resize: {
        const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
        if (!m_windows.count(hwnd) || m_following)
            break;
        const RECT r = rectOf(w);
        // False means the desktop already holds this rectangle, as SimDesktop answers when a
        // second event reports the same change; no message follows then.
        if (!m_desktop->hooks().windowMoved(hwnd, r))
            break;
        WINDOWPOS pos;
        pos.hwnd = hwnd;
        pos.x = r.left;
        pos.y = r.top;
        pos.cx = r.right - r.left;
        pos.cy = r.bottom - r.top;
        pos.flags = SWP_NOZORDER | SWP_NOACTIVATE
            | (event->type() == QEvent::Move ? SWP_NOSIZE : SWP_NOMOVE);
        // The structure is a local, so the pointer in lParam is good only until send() returns.
        backend()->procedures().send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace platform
