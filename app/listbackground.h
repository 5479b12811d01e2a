// SPDX-License-Identifier: MIT
// The contact list's background: the list's own colour with whatever the plug-ins paint
// over it (EventPaintListBackground).
#pragma once

#include <QObject>
#include <QPointer>

class QPainter;
class QRect;
class QWidget;

namespace Wenlo {

class ListBackground : public QObject {
public:
    // `list` is the widget that holds the rows; it owns this object.
    explicit ListBackground(QWidget* list);

    struct Area {
        // Extra indent for the row's icon and text.
        int margin;
        // A plug-in painted a picture that spans the list: rows leave out their own fills.
        bool windowPicture;
    };

    // Paints the background of `area`, given in the list's coordinates.
    Area paint(QPainter& painter, const QRect& area, int itemHeight);

    // The widget whose size anchors pictures that span the list: the visible part of the
    // list when it scrolls, else the list itself.
    QWidget* frame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchFrame();

    QWidget* m_list;
    QPointer<QWidget> m_frame;
    bool m_windowPicture = false;
};

} // namespace Wenlo
