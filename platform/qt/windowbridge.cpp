#include "platform/qt/windowbridge.h"

#include "platform/sim/simdesktop.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

namespace win {

namespace {

WindowBridge* g_bridge = nullptr;

bool isTrackable(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop
        && type != Qt::SplashScreen;
}

} // namespace

WindowBridge::WindowBridge(SimDesktop* sim, QObject* parent) : QObject(parent), m_sim(sim)
{
    g_bridge = this;
    qApp->installEventFilter(this);
    if (m_sim) {
        m_sim->onRectChanged = [this](HWND hwnd, const RECT& r) {
            QWidget* w = widget(hwnd);
            if (!w)
                return;
            // The desktop's rectangle is the outer one, frame included, as rectOf() reports.
            const QRect frame = w->frameGeometry();
            const QRect inner = w->geometry();
            const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                                   frame.right() - inner.right(), frame.bottom() - inner.bottom());
            const QRect outer(int(r.left), int(r.top), int(r.right - r.left),
                              int(r.bottom - r.top));
            m_applyingSimRect = true;
            w->setGeometry(outer.marginsRemoved(margins));
            m_applyingSimRect = false;
        };
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (isTrackable(w) && w->testAttribute(Qt::WA_WState_Created))
            track(w);
    }
}

WindowBridge::~WindowBridge()
{
    if (m_sim)
        m_sim->onRectChanged = nullptr;
    if (g_bridge == this)
        g_bridge = nullptr;
}

WindowBridge* WindowBridge::instance()
{
    return g_bridge;
}

HWND WindowBridge::handle(QWidget* widget)
{
    return widget ? hwndFromId(std::uintptr_t(widget->winId())) : nullptr;
}

QWidget* WindowBridge::widget(HWND hwnd) const
{
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.data();
}

RECT WindowBridge::rectOf(QWidget* w) const
{
    const QRect g = w->frameGeometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void WindowBridge::track(QWidget* w)
{
    if (!w || !isTrackable(w))
        return;
    const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
    if (!hwnd || m_windows.count(hwnd))
        return;
    m_windows[hwnd] = w;
    if (m_sim)
        m_sim->addWindow(hwnd, rectOf(w), w->isVisible());
    connect(w, &QObject::destroyed, this, [this, hwnd] { windowGone(hwnd); });
}

void WindowBridge::windowGone(HWND hwnd)
{
    if (!m_windows.count(hwnd))
        return;
    backend()->send(hwnd, WM_DESTROY, 0, 0);
    m_windows.erase(hwnd);
    if (m_sim)
        m_sim->removeWindow(hwnd);
    else
        backend()->forgetWindow(hwnd);
}

bool WindowBridge::eventFilter(QObject* watched, QEvent* event)
{
    // On the simulated desktop the only input is what reaches the toolkit's windows.
    if (m_sim) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel: {
            const QPoint p = QCursor::pos();
            m_sim->setCursorPos({p.x(), p.y()});
            m_sim->setLastInputTick(m_sim->tickCount());
            break;
        }
        default:
            break;
        }
    }
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow())
        return false;

    switch (event->type()) {
    case QEvent::WinIdChange:
        if (w->internalWinId())
            track(w);
        break;
    case QEvent::Show:
    case QEvent::Hide: {
        track(w);
        const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
        if (!m_windows.count(hwnd))
            break;
        const bool shown = event->type() == QEvent::Show;
        if (m_sim)
            m_sim->setVisible(hwnd, shown);
        backend()->send(hwnd, WM_SHOWWINDOW, shown ? TRUE : FALSE, 0);
        break;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
        if (m_windows.count(hwnd)) {
            const bool active = event->type() == QEvent::WindowActivate;
            backend()->send(hwnd, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
        }
        break;
    }
    case QEvent::Move:
    case QEvent::Resize: {
        const HWND hwnd = hwndFromId(std::uintptr_t(w->internalWinId()));
        if (!m_windows.count(hwnd) || m_applyingSimRect)
            break;
        const RECT r = rectOf(w);
        if (m_sim) {
            RECT old;
            if (m_sim->windowRect(hwnd, &old) && EqualRect(&old, &r))
                break;
            m_sim->setRect(hwnd, r);
        }
        WINDOWPOS pos;
        pos.hwnd = hwnd;
        pos.x = r.left;
        pos.y = r.top;
        pos.cx = r.right - r.left;
        pos.cy = r.bottom - r.top;
        pos.flags = SWP_NOZORDER | SWP_NOACTIVATE
            | (event->type() == QEvent::Move ? SWP_NOSIZE : SWP_NOMOVE);
        backend()->send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace win
