// SPDX-License-Identifier: MIT
#include "wenlowidgets/linklabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

// Makes a plain-text label look and act like a link for mouse and keyboard. The constructor sets
// the look, and changeEvent() reapplies it when font, palette or style change. A mouse click needs
// a left press followed by a release inside the label, with m_pressed carrying the state between
// the two handlers; mouse and keyboard both end in click().
LinkLabel::LinkLabel(QWidget* parent, const char* name) : QLabel(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyLinkLook();
}

LinkLabel::~LinkLabel() = default;

void LinkLabel::applyLinkLook()
{
    QFont f = font();
    // Setting the font or palette triggers changeEvent(), which calls this method again; the two
    // checks end that loop once the look is in place.
    if (!f.underline()) {
        f.setUnderline(true);
        setFont(f);
    }
    QPalette p = palette();
    const QColor link = p.color(QPalette::Link);
    if (p.color(QPalette::WindowText) != link) {
        p.setColor(QPalette::WindowText, link);
        setPalette(p);
    }
}

void LinkLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new style or application palette brings its own link colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        applyLinkLook();
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // Like a button: letting go elsewhere takes the click back.
        if (rect().contains(event->position().toPoint()))
            emit click();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key clicks once; its repeats go to the base class.
        if (!event->isAutoRepeat()) {
            event->accept();
            emit click();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // The frame is drawn over the finished label, and shows a keyboard user that Space or Enter
    // will act here.
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
