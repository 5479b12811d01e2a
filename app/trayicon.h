// SPDX-License-Identifier: MIT
// The host's icon in the system tray: the user's status in its tool tip, a click that
// brings the main window back (or puts it away), and a menu with the statuses, the
// settings and Quit. Where the desktop has no tray yet it takes one as soon as it appears.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <utility>
#include <vector>

class QActionGroup;
class QMenu;
class QTimer;
class QWidget;

namespace Wenlo {

// The host's icon: the desktop theme's for the application id, else the one built in.
QIcon hostIcon();

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // How often a desktop without a tray is asked again whether one has appeared.
    static constexpr int RecheckMs = 3000;

    using Status = std::pair<unsigned, QString>;
    TrayIcon(QWidget* mainWindow, const std::vector<Status>& statuses, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows tray icons.
    bool available() const { return m_available; }
    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    // The status the tool tip names and the menu checks; `note` is a line below it.
    void setStatus(unsigned status, const QString& text, const QString& note);

signals:
    void statusChosen(unsigned status);
    void settingsChosen();
    void quitChosen();
    // A tray appeared on a desktop that had none.
    void becameAvailable();

private slots:
    // Called by name from the platform's own notice of a new tray.
    void recheck();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QPointer<QWidget> m_window;
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
    QActionGroup* m_statuses;
    QTimer* m_recheck = nullptr;
    bool m_available;
};

} // namespace Wenlo
