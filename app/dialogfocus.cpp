// SPDX-License-Identifier: MIT
#include "dialogfocus.h"

#include "mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace Wenlo {

// Follows the activation and hide events of all the application's windows to learn when the dialog
// in use goes away, then asks for another window to be activated. eventFilter() keeps m_active up
// to date and calls giveBack() on such a hide; giveBack() picks the window and activateLater()
// makes the request from the event loop. It only observes: the filter returns false throughout, so
// each event still reaches its receiver.
DialogFocus::DialogFocus(MainWindow* main, QObject* parent) : QObject(parent), m_main(main)
{
    qApp->installEventFilter(this);
}

bool DialogFocus::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Hide && type != QEvent::WindowActivate && type != QEvent::WindowDeactivate)
        || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (type == QEvent::WindowActivate) {
        m_active = widget;
        if (widget != m_givenBack)
            m_givenBack = nullptr;
    } else if (type == QEvent::WindowDeactivate) {
        // A dialog loses the focus as it is hidden, before its hide event.
        if (m_active == widget && !widget->testAttribute(Qt::WA_WState_Hidden))
            m_active = nullptr;
        // A loss within kTakenBackWithin gets one more request. That one is made with watch false,
        // so a window manager that insists is not fought in a loop.
        if (widget == m_givenBack) {
            m_givenBack = nullptr;
            if (!m_givenBackAt.hasExpired(kTakenBackWithin))
                activateLater(widget, false);
        }
    } else if (dialog && m_active == dialog) {
        m_active = nullptr;
        giveBack(dialog);
    }
    return false;
}

void DialogFocus::giveBack(QDialog* dialog)
{
    QWidget* back = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!back || !back->isVisible())
        back = m_main.data();
    activateLater(back, true);
}

void DialogFocus::activateLater(QWidget* window, bool watch)
{
    QTimer::singleShot(0, this, [this, back = QPointer<QWidget>(window), watch] {
        // Checked when the timer fires, not when it is set: by then the window may be gone, hidden
        // or minimised, or another window of ours may be active.
        if (!back || !back->isVisible() || back->isMinimized() || QApplication::activeModalWidget()
            || QApplication::activeWindow())
            return;
        if (watch) {
            m_givenBack = back;
            m_givenBackAt.start();
        }
        back->activateWindow();
    });
}

} // namespace Wenlo
