// SPDX-License-Identifier: MIT
// The record the contact list sends with EventPaintListBackground for each area it paints.
#pragma once

class QPainter;
class QWidget;

namespace Wenlo {

struct PaintListBackground {
    // The area's top-left corner is at the painter's origin.
    QPainter* painter;
    // The area in the coordinates of `widget`.
    int x;
    int y;
    int width;
    int height;
    // Height of one contact row.
    int itemHeight;
    // Out: the icon margin, written by a receiver that painted a picture.
    int margin;
    // The list widget; its size anchors pictures that span the whole list.
    QWidget* widget;
    // Out: set to true (never to false) by a receiver that painted a picture spanning the
    // whole list, so the list leaves out its own background there.
    bool windowPicture;
};

} // namespace Wenlo
