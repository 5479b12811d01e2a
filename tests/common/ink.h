// SPDX-License-Identifier: MIT
// Where a widget paints: the first and last column, in its own coordinates, of the
// pixels that differ from its top-left one (its background), for tests of layouts that
// cannot tell where a label or a painted row puts its text.
#pragma once

#include <algorithm>

#include <QColor>
#include <QImage>
#include <QPair>
#include <QWidget>

namespace TestHarness {

// Columns from `first` to `last`; last < first where nothing is painted. `colour`, when
// valid, counts only pixels of that colour.
inline QPair<int, int> inkColumns(QWidget* widget, const QColor& colour = QColor())
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    const QRgb background = image.pixel(0, 0);
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (colour.isValid() ? p == colour.rgb() : p != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {int(first / ratio), int(last / ratio)};
}

} // namespace TestHarness
