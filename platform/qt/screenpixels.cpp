// SPDX-License-Identifier: MIT
#include "platform/qt/screenpixels.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace platform {

namespace {

// Converts rectangles between the toolkit's coordinates and screen pixels. Both directions share
// one rule: the screen's top-left corner stays fixed and only the distance from it is scaled, by
// the factor from screenScale. A null screen means the primary one; with no screen at all the
// factor is 1 and the origin (0, 0).
const QScreen* orPrimary(const QScreen* screen)
{
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Rounded the same way in both directions, so that a rectangle converted there and back
// keeps its sides wherever the scale allows it.
LONG scaled(int value, int origin, qreal factor)
{
    // With origin 100 and factor 1.5, 110 becomes 100 + 15 = 115, and unscaled() takes 115 back to
    // 110.
    return LONG(origin + std::lround((value - origin) * factor));
}

int unscaled(LONG value, int origin, qreal factor)
{
    return origin + int(std::lround((value - origin) / factor));
}

} // namespace

qreal screenScale(const QScreen* screen)
{
    screen = orPrimary(screen);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Never 0, because unscaled() divides by it.
    return ratio > 0 ? ratio : 1.0;
}

RECT toScreenPixels(const QRect& rect, const QScreen* screen)
{
    screen = orPrimary(screen);
    const qreal f = screenScale(screen);
    const QPoint o = screen ? screen->geometry().topLeft() : QPoint();
    // Left plus width is used because QRect::right() is one less than the exclusive edge a RECT
    // holds.
    return {scaled(rect.left(), o.x(), f), scaled(rect.top(), o.y(), f),
            scaled(rect.left() + rect.width(), o.x(), f),
            scaled(rect.top() + rect.height(), o.y(), f)};
}

QRect fromScreenPixels(const RECT& rect, const QScreen* screen)
{
    screen = orPrimary(screen);
    const qreal f = screenScale(screen);
    const QPoint o = screen ? screen->geometry().topLeft() : QPoint();
    const int left = unscaled(rect.left, o.x(), f);
    const int top = unscaled(rect.top, o.y(), f);
    return QRect(left, top, unscaled(rect.right, o.x(), f) - left,
                 unscaled(rect.bottom, o.y(), f) - top);
}

RECT screenRectOf(const QWidget* widget)
{
    return toScreenPixels(widget->frameGeometry(), widget->screen());
}

} // namespace platform
