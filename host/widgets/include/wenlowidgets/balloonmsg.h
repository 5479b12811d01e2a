// SPDX-License-Identifier: MIT
// A speech-bubble message with buttons that points at a widget.
#pragma once

#include "wenlowidgets/export.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

class QLabel;

// A frameless tool window with a text and a row of buttons, placed below the widget it
// points at (above it when the screen has no room below). show() places and shows it.
//
// Pressing button i emits action(i, param). The balloon ends its own life (it is deleted,
// and destroyed() is the only notice of that) after a button press (see flagB), on Escape
// and on a mouse click elsewhere in the application (see flagA), and with its parent.
class WENLOWIDGETS_EXPORT BalloonMsg : public QWidget {
    Q_OBJECT
public:
    // param:  handed back unchanged with action().
    // parent: the widget pointed at and the balloon's owner; null points at the middle of
    //         the primary screen.
    // rect:   the area pointed at, in global coordinates, instead of the whole parent;
    //         copied, so the caller's rectangle need not outlive the call.
    // flagA:  true keeps the balloon up until a button ends it: Escape and clicks
    //         elsewhere leave it alone.
    // flagB:  true closes the balloon after any button press; false leaves it up, so the
    //         action can be repeated, until Escape, a click elsewhere or its parent ends it.
    BalloonMsg(void* param, const QString& text, const QStringList& buttons, QWidget* parent,
               const QRect* rect = nullptr, bool flagA = false, bool flagB = true);
    ~BalloonMsg() override;

    void* param() const { return m_param; }
    // True while the tip points up at a target above the balloon.
    bool pointsUp() const { return m_up; }
    // The global point the tip touches.
    QPoint tipPoint() const;

signals:
    void action(int button, void* param);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buttonPressed(int index);
    void place();
    QRect targetRect() const;
    QPainterPath outline() const;

    void* m_param;
    QLabel* m_text;
    QRect m_rect;
    bool m_hasRect;
    bool m_stayUp;
    bool m_closeOnButton;
    bool m_up = true;
    int m_tipX = 0;
};
