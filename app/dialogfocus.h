// SPDX-License-Identifier: MIT
// Gives the focus back when a dialog the user was working in goes away: to the window it
// belongs to, else to the main window. Window managers need not (openbox does not for a
// window without a task-bar button), and an inactive main window looks inactive (plug-ins
// make it translucent) until clicked. Watches every dialog, the plug-ins' own included.
//
// Some window managers (xfwm4) pick a window of their own choosing for the focus a little
// after the dialog is unmapped, and so undo a request that they had already granted: when
// the window we gave the focus back to loses it again to no window of ours, shortly and
// before anything else of ours was activated, it is asked for once more.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class MainWindow;
class QDialog;
class QWidget;

namespace Wenlo {

class DialogFocus : public QObject {
public:
    DialogFocus(MainWindow* main, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How soon after the request a window manager's own choice still counts as undoing it
    // rather than as the user going to another window.
    static constexpr int kTakenBackWithin = 1000;

    void giveBack(QDialog* dialog);
    // After the events of the moment: another dialog taking over keeps the focus, and the
    // deactivation of a window may be followed at once by the activation of another of ours.
    void activateLater(QWidget* window, bool watch);

    // The window of ours that has the focus, as far as its activation events tell.
    QPointer<QWidget> m_active;
    QPointer<MainWindow> m_main;
    // The window the focus was last given back to, while a window manager may still undo it.
    QPointer<QWidget> m_givenBack;
    QElapsedTimer m_givenBackAt;
};

} // namespace Wenlo
