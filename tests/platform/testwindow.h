// SPDX-License-Identifier: MIT
// The toolkit window the platform tests put on a desktop, and how long they wait for it.
#pragma once

#include "x11probe.h"

#include "platform/qt/windowbridge.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>

using x11probe::kDesktopWait;

class Window : public QWidget {
public:
    explicit Window(const QRect& geometry, QWidget* parent = nullptr) : QWidget(parent)
    {
        setGeometry(geometry);
    }
    xcb_window_t id() const { return xcb_window_t(winId()); }
    win::HWND hwnd() { return platform::WindowBridge::handle(this); }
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

// The two windows a case works with, made but not shown: the other one overlaps the
// subject's lower right part.
inline void makeSubjectAndOther(std::unique_ptr<Window>& subject, std::unique_ptr<Window>& other)
{
    subject = std::make_unique<Window>(QRect(200, 150, 320, 240));
    subject->setWindowTitle(QStringLiteral("subject"));
    other = std::make_unique<Window>(QRect(260, 200, 320, 240));
    other->setWindowTitle(QStringLiteral("other"));
}
