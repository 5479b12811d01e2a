// The toolkit window the platform tests put on a desktop, and how long they wait for it.
#pragma once

#include "x11probe.h"

#include "platform/qt/windowbridge.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

using x11probe::kDesktopWait;

class Window : public QWidget {
public:
    explicit Window(const QRect& geometry, QWidget* parent = nullptr) : QWidget(parent)
    {
        setGeometry(geometry);
    }
    xcb_window_t id() const { return xcb_window_t(winId()); }
    win::HWND hwnd() { return win::WindowBridge::handle(this); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

// Shown and taken on by the window manager.
inline bool showManaged(Window* w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w, kDesktopWait))
        return false;
    return QTest::qWaitFor([w] { return x11probe::stacking().contains(w->id()); }, kDesktopWait);
}

inline QRect toQRect(const win::RECT& r)
{
    return QRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
}
