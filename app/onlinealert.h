// SPDX-License-Identifier: MIT
// The alert that tells the user a contact has come online.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class MainWindow;

namespace Wenlo {

// Lives as a child of the main window. Before an alert is shown the plug-ins are asked
// with EventOnlineAlertQuery; any non-null answer keeps it quiet (idlewatch answers so
// while the user is away).
class OnlineAlerts : public QObject {
    Q_OBJECT
public:
    explicit OnlineAlerts(MainWindow* window);

    // Marks the contact online and alerts about it; true when the alert was shown.
    // Nothing happens for an unknown contact or one that is online already.
    bool contactCameOnline(const QString& name);
    // The alert on screen, or null.
    QLabel* currentAlert() const { return m_alert.data(); }

    // How long an alert stays when nothing else closes it.
    static constexpr int AlertMs = 5000;

signals:
    void alertShown(const QString& contact);
    void alertSuppressed(const QString& contact, unsigned answer);

private:
    MainWindow* m_window;
    QPointer<QLabel> m_alert;
};

} // namespace Wenlo
