// SPDX-License-Identifier: MIT
// The toolkit places windows in device-independent pixels, the window system in its own.
// With a scale other than 1 (QT_SCALE_FACTOR, Xft.dpi) the two differ, and every rectangle
// the platform layer hands out or takes is in the window system's pixels, as on Windows.
// This is the one conversion between them. The toolkit keeps each screen's top-left corner
// where the window system has it and scales from there.
#pragma once

#include "platform/winapi.h"

#include <QRect>

class QScreen;
class QWidget;

namespace platform {

// The scale of `screen` (null: the primary one): window-system pixels per toolkit pixel.
WENLO_PLATFORM_EXPORT qreal screenScale(const QScreen* screen);
// A rectangle of toolkit coordinates on `screen`, in the window system's pixels.
WENLO_PLATFORM_EXPORT RECT toScreenPixels(const QRect& rect, const QScreen* screen);
// A rectangle of the window system's pixels, in toolkit coordinates on `screen`.
WENLO_PLATFORM_EXPORT QRect fromScreenPixels(const RECT& rect, const QScreen* screen);
// A top-level widget's outer rectangle, frame included, in the window system's pixels.
WENLO_PLATFORM_EXPORT RECT screenRectOf(const QWidget* widget);

} // namespace platform
