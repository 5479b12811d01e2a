// SPDX-License-Identifier: MIT
#include "trayicon.h"

#include "wenlocore/host.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace Wenlo {

QIcon hostIcon()
{
    // Not kept in a static: its engine comes from an image plug-in, which must not outlive
    // the application object.
    return QIcon::fromTheme(QStringLiteral("io.github.wenlo.Wenlo"),
                            QIcon(QStringLiteral(":/icons/wenlo.svg")));
}

TrayIcon::TrayIcon(QWidget* mainWindow, const std::vector<Status>& statuses, QObject* parent)
    : QObject(parent), m_window(mainWindow), m_icon(new QSystemTrayIcon(hostIcon(), this)),
      m_menu(new QMenu), m_statuses(new QActionGroup(m_menu)),
      m_available(QSystemTrayIcon::isSystemTrayAvailable())
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    for (const Status& s : statuses) {
        QAction* a = m_menu->addAction(s.second);
        a->setCheckable(true);
        a->setData(s.first);
        m_statuses->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, value = s.first] { emit statusChosen(value); });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(i18n("Settings…")), &QAction::triggered, this,
            &TrayIcon::settingsChosen);
    connect(m_menu->addAction(i18n("Quit")), &QAction::triggered, this, &TrayIcon::quitChosen);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    // Shown even without a tray: the toolkit embeds it when one appears.
    m_icon->show();
    if (!m_available) {
        // The X11 platform says when a tray takes the manager selection; asking the desktop
        // on a timer would wake an idle host for nothing. Elsewhere there is only asking.
        auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
        if (!native || native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") < 0
            || !connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(recheck()))) {
            m_recheck = new QTimer(this);
            connect(m_recheck, &QTimer::timeout, this, &TrayIcon::recheck);
            m_recheck->start(RecheckMs);
        }
    }
}

TrayIcon::~TrayIcon()
{
    delete m_icon;
    delete m_menu;
}

void TrayIcon::setStatus(unsigned status, const QString& text, const QString& note)
{
    for (QAction* a : m_statuses->actions())
        a->setChecked(a->data().toUInt() == status);
    QString tip = QStringLiteral("Wenlo: ") + text;
    if (!note.isEmpty())
        tip += QLatin1Char('\n') + note;
    m_icon->setToolTip(tip);
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_window || (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick))
        return;
    // Put away only what the user is looking at; anything else is brought to the front.
    if (m_window->isVisible() && !m_window->isMinimized() && m_window->isActiveWindow())
        m_window->hide();
    else
        raiseWindow(m_window);
}

void TrayIcon::recheck()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_available = true;
    if (m_recheck)
        m_recheck->stop();
    // Shown anew so that the new tray takes it.
    m_icon->hide();
    m_icon->show();
    emit becameAvailable();
}

} // namespace Wenlo
