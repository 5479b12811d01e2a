// SPDX-License-Identifier: MIT
#include "onlinealert.h"

#include "contactlist.h"
#include "mainwindow.h"

#include "wenlocore/contacts.h"
#include "wenlocore/event.h"
#include "wenlocore/host.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace Wenlo {

// Turns a contact's change to online into a short-lived popup in the lower right corner of the
// screen the main window is on. The contact is marked and the list reloaded first; then the
// plug-ins are asked, and their answer decides between alertSuppressed and a popup followed by
// alertShown.
OnlineAlerts::OnlineAlerts(MainWindow* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("onlineAlerts"));
}

bool OnlineAlerts::contactCameOnline(const QString& name)
{
    std::vector<Contact>& contacts = getContacts()->contacts();
    auto it = std::find_if(contacts.begin(), contacts.end(),
                           [&](const Contact& c) { return c.name == name; });
    if (it == contacts.end() || it->online)
        return false;
    // Set before the query, so the plug-ins see the contact online and the list is right even when
    // the alert is suppressed.
    it->online = true;
    m_window->contactList()->reload();

    Event query(EventOnlineAlertQuery, &*it);
    if (void* answer = query.process()) {
        emit alertSuppressed(name, unsigned(payloadInt(answer)));
        return false;
    }

    // One alert at a time: the newest replaces the one still showing.
    delete m_alert.data();
    auto* alert = new QLabel(i18n("%1 is online").arg(name), m_window, Qt::ToolTip);
    // The QPointer turns null when the label deletes itself on closing, so the delete above never
    // meets a stale pointer.
    m_alert = alert;
    alert->setObjectName(QStringLiteral("onlineAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setAttribute(Qt::WA_ShowWithoutActivating);
    alert->setMargin(12);
    alert->adjustSize();
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Keeps 16 pixels from the edges: with right 1919, bottom 1079 and a 200 x 40 label, it
        // goes to 1703, 1023.
        alert->move(area.right() - alert->width() - 16, area.bottom() - alert->height() - 16);
    }
    alert->show();
    // With the alert as context, the timer dies with it and cannot close a newer one.
    QTimer::singleShot(AlertMs, alert, &QWidget::close);
    emit alertShown(name);
    return true;
}

} // namespace Wenlo
