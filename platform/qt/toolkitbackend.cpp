// SPDX-License-Identifier: MIT
#include "platform/qt/toolkitbackend.h"

#include "platform/qt/windowbridge.h"
#include "platform/qt/screenpixels.h"
#include "platform/qt/sessionidle.h"
#include "platform/qt/userdesktop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

// Carries out window, desktop and input calls on the toolkit, finding the QWidget behind an HWND
// through the WindowBridge; calls that need a widget return false when there is none. Extended
// styles are kept in m_styles. The idle source is chosen once, at construction, and whether m_idle
// is null then decides what lastInputTick, hasEntry, effects and idleSource report.
ToolkitBackend::ToolkitBackend() : ToolkitBackend(userRegistry()) {}

// The base is constructed before the members, so it takes the raw pointer while the parameter
// still owns the registry. Moving the shared pointer into m_registry afterwards leaves that
// pointer valid and keeps the registry alive.
ToolkitBackend::ToolkitBackend(std::shared_ptr<Registry> registry)
    : Backend({this, this, this, this, registry.get(), this, &systemClocks()}),
      m_registry(std::move(registry)), m_idle(sessionIdle())
{
}

ToolkitBackend::~ToolkitBackend() = default;

QWidget* ToolkitBackend::widgetOf(HWND hwnd) const
{
    // The bridge may be absent, so a null handle and a missing bridge both give null.
    WindowBridge* bridge = WindowBridge::instance();
    return hwnd && bridge ? bridge->widget(hwnd) : nullptr;
}

bool ToolkitBackend::isWindow(HWND hwnd) const
{
    return widgetOf(hwnd) != nullptr;
}

// Refuses the whole call, size included, unless both SWP_NOZORDER and SWP_NOMOVE are set.
bool ToolkitBackend::setWindowPos(HWND hwnd, HWND, int, int, int cx, int cy, UINT flags)
{
    QWidget* widget = widgetOf(hwnd);
    // Stacking and placement belong to the compositor; only the size is the client's.
    if (!widget || !(flags & SWP_NOZORDER) || !(flags & SWP_NOMOVE))
        return false;
    if (!(flags & SWP_NOSIZE)) {
        // The size comes in the window system's pixels.
        const QRect frame = widget->frameGeometry();
        const QSize client = widget->size();
        const qreal scale = screenScale(widget->screen());
        const QSize outer(qRound(cx / scale), qRound(cy / scale));
        // cx and cy cover the frame, but resize() takes the size without it, so the frame's share
        // is subtracted. At scale 2, cx 1632 is 816 outside; a frame 16 wider than the client
        // leaves 800. The floor of 1 keeps a tiny request from giving an empty or negative size.
        widget->resize(std::max(1, outer.width() - (frame.width() - client.width())),
                       std::max(1, outer.height() - (frame.height() - client.height())));
    }
    // Sent after the resize, so the procedure runs with the new size requested, and also when
    // SWP_NOSIZE left the size alone.
    procedures().send(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
    return true;
}

bool ToolkitBackend::windowRect(HWND hwnd, RECT* rect) const
{
    QWidget* widget = widgetOf(hwnd);
    if (!widget)
        return false;
    // The position is the toolkit's guess: a Wayland client is not told where it is.
    *rect = screenRectOf(widget);
    return true;
}

LONG ToolkitBackend::exStyle(HWND hwnd) const
{
    return m_styles.get(hwnd);
}

bool ToolkitBackend::setExStyle(HWND hwnd, LONG style)
{
    if (!isWindow(hwnd))
        return false;
    // The style is only recorded for exStyle() to return; the widget itself is not changed.
    m_styles.set(hwnd, style);
    return true;
}

void ToolkitBackend::windowRemoved(HWND hwnd)
{
    m_styles.forget(hwnd);
}

bool ToolkitBackend::setLayeredAlpha(HWND, BYTE, DWORD)
{
    return false;
}

bool ToolkitBackend::redraw(HWND hwnd, UINT flags)
{
    QWidget* widget = widgetOf(hwnd);
    if (!widget)
        return false;
    // repaint() paints before it returns, while update() queues a paint for the event loop and
    // lets several requests merge.
    if (flags & RDW_UPDATENOW)
        widget->repaint();
    else
        widget->update();
    return true;
}

bool ToolkitBackend::updateWindow(HWND hwnd)
{
    QWidget* widget = widgetOf(hwnd);
    if (!widget)
        return false;
    widget->repaint();
    return true;
}

int ToolkitBackend::systemMetric(int index) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Logical size times ratio gives pixels: 1280x720 at 1.5 is 1920x1080.
    const QSize size = screen ? screen->size() * screen->devicePixelRatio() : QSize();
    switch (index) {
    case SM_CXSCREEN:
        return size.width();
    case SM_CYSCREEN:
        return size.height();
    default:
        return toolkitMetric(index);
    }
}

bool ToolkitBackend::workArea(RECT* rect) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    *rect = toScreenPixels(screen->availableGeometry(), screen);
    return true;
}

bool ToolkitBackend::appDataFolder(std::u16string* folder, bool create)
{
    return userAppDataFolder(folder, create);
}

bool ToolkitBackend::cursorPos(POINT* point) const
{
    // Where the pointer was last seen over one of this program's windows.
    const QPoint p = QCursor::pos();
    *point = {p.x(), p.y()};
    return true;
}

bool ToolkitBackend::lastInputTick(DWORD* tick) const
{
    // The idle time is subtracted from this backend's own tick count, so the result can be
    // compared with other ticks from clocks().
    return m_idle && m_idle->lastInputTick(clocks().tickCount(), tick);
}

bool ToolkitBackend::hasEntry(const std::string& module, const std::string& entry) const
{
    // Without an idle source the entry is reported as absent, so a caller that looks it up first
    // learns that before calling it.
    if (canonicalModuleName(module) == "user32" && entry == "GetLastInputInfo" && !m_idle)
        return false;
    return Modules::hasEntry(module, entry);
}

DesktopEffects ToolkitBackend::effects() const
{
    DesktopEffects e;
    e.onTop = false;
    e.translucency = false;
    e.docking = false;
    e.idleInput = m_idle != nullptr;
    return e;
}

std::string ToolkitBackend::idleSource() const
{
    return m_idle ? m_idle->name() : "pointer movement over wenlo's windows only";
}

} // namespace platform
