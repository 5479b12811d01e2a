// SPDX-License-Identifier: MIT
#include "listbackground.h"

#include "wenlocore/event.h"
#include "wenlocore/paint.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace Wenlo {

ListBackground::ListBackground(QWidget* list) : QObject(list), m_list(list)
{
    m_list->installEventFilter(this);
    watchFrame();
}

QWidget* ListBackground::frame() const
{
    QWidget* parent = m_list->parentWidget();
    // Inside a scroll area the list is as tall as its rows; the viewport is what shows.
    if (parent && qobject_cast<QAbstractScrollArea*>(parent->parentWidget()))
        return parent;
    return m_list;
}

void ListBackground::watchFrame()
{
    QWidget* f = frame();
    if (f == m_frame)
        return;
    if (m_frame && m_frame != m_list)
        m_frame->removeEventFilter(this);
    m_frame = f;
    if (f != m_list)
        f->installEventFilter(this);
}

ListBackground::Area ListBackground::paint(QPainter& painter, const QRect& area, int itemHeight)
{
    // Plug-ins may cover only part of the area (a picture narrower than the list, rows above
    // a picture anchored at the bottom), so the list's colour goes down first.
    painter.fillRect(area, m_list->palette().base());

    QWidget* f = frame();
    const QPoint origin = f == m_list ? area.topLeft() : m_list->mapTo(f, area.topLeft());
    painter.save();
    painter.translate(area.topLeft());
    PaintListBackground record{&painter,   origin.x(), origin.y(), area.width(), area.height(),
                               itemHeight, 0,          f,          false};
    Event e(EventPaintListBackground, &record);
    e.process();
    painter.restore();

    m_windowPicture = record.windowPicture;
    // A margin from a hand-edited setting must not push the rows out of sight.
    return {qBound(0, record.margin, m_list->width() / 2), record.windowPicture};
}

bool ListBackground::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_list)
            watchFrame();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Scrolling moves the list under its frame and Qt reuses the pixels it already
        // has, but a picture anchored to the frame must stay where it is.
        if (m_windowPicture && (watched == m_list || watched == m_frame))
            m_list->update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Wenlo
