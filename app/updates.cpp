// SPDX-License-Identifier: MIT
#include "updates.h"

#include "host.h"
#include "mainwindow.h"

#include "wenlocore/command.h"
#include "wenlocore/event.h"
#include "wenlocore/fetch.h"
#include "wenlocore/host.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QToolBar>

namespace Wenlo {

namespace {

// Tells what the button stands for: the check itself runs on the update plug-in's schedule.
void explainUpdates(MainWindow* window, Host* host)
{
    // Two cases lead to the second text: no such library was loaded, or it was loaded but has no
    // plug-in object.
    const LoadedPlugin* update = host->loader().find("update");
    const QString text = update && update->record.plugin
        ? i18n("Wenlo asks the update service once a day whether a newer release exists. "
               "When there is one, a balloon at this button tells you.")
        : i18n("The update plug-in is not loaded, so Wenlo does not look for newer releases.");
    auto* box
        = new QMessageBox(QMessageBox::Information, i18n("Updates"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("updatesInfo"));
    // show() returns at once, so the box has to free itself when the user closes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

void addUpdatesButton(MainWindow* window, Host* host)
{
    QAction* action = window->toolBar()->addAction(i18n("Updates"));
    action->setObjectName(QStringLiteral("cmdCheckUpdates"));
    // findCommandWidget() recognises the button by this number, not by its text or object name.
    action->setData(CmdHostCheckUpdates);
    action->setToolTip(i18n("Newer releases of Wenlo"));
    if (QWidget* button = window->toolBar()->widgetForAction(action))
        button->setObjectName(QStringLiteral("btnCheckUpdates"));
    // Handling the command may destroy the window, so the pointer is tested again after process().
    // The host is captured as a plain pointer and must stay alive as long as the button can be
    // triggered.
    QPointer<MainWindow> guard(window);
    QObject::connect(action, &QAction::triggered, window, [guard, host] {
        Command c;
        c.id = CmdHostCheckUpdates;
        Event run(EventRunCommand, &c);
        // A plug-in may take the command over; otherwise the host explains it.
        if (!run.process() && guard)
            explainUpdates(guard, host);
    });
}

QWidget* findCommandWidget(MainWindow* window, unsigned id)
{
    if (!window)
        return nullptr;
    QToolBar* bar = window->toolBar();
    for (QAction* action : bar->actions()) {
        bool ok = false;
        // An action without data converts to 0 with ok false; testing ok keeps a search for id 0
        // from matching it.
        if (action->data().toUInt(&ok) == id && ok) {
            if (QWidget* w = bar->widgetForAction(action))
                return w;
        }
    }
    return nullptr;
}

// Every call sets the fetch timeout, whichever branch it takes, so a value from an earlier call
// does not linger once the setting is removed or becomes unusable.
QStringList applyNetworkSettings()
{
    QStringList problems;
    const QString configured = hostSetting(UpdateHostSetting).trimmed();
    // Only reports: nothing is stored here. An empty setting is the normal case and gives no
    // message.
    if (!configured.isEmpty() && !isHostAndPort(configured.toStdString())) {
        // The three texts go in with one arg() call, so a "%3" inside the configured value is not
        // taken for a placeholder.
        problems << QStringLiteral("%1=%2 in the configuration is not a host name with an "
                                   "optional port; the update service at %3 is asked instead")
                        .arg(QLatin1String(UpdateHostSetting), configured,
                             QString::fromStdString(updateHost()));
    }
    // Built from the host actually in use, so the proxy is checked for the address that will be
    // asked, even when the configured one was rejected above.
    const std::string proxy = proxyProblem(("http://" + updateHost() + "/").c_str());
    if (!proxy.empty())
        problems << QStringLiteral("%1: the update service cannot be asked")
                        .arg(QString::fromStdString(proxy));
    const QString timeout = hostSetting(FetchTimeoutSetting).trimmed();
    bool ok = false;
    const int seconds = timeout.toInt(&ok);
    // Tested before the number, because an empty text also fails toInt() and would otherwise be
    // reported as a mistake.
    if (timeout.isEmpty()) {
        setFetchTimeout(DefaultFetchTimeout);
    } else if (ok && seconds >= 1 && seconds <= 3600) {
        // The setting is in seconds, the timeout in milliseconds: "30" becomes 30000. "0", "3601"
        // and "30s" go to the branch below. The upper limit also keeps the product at 3600000,
        // well within an int.
        setFetchTimeout(seconds * 1000);
    } else {
        setFetchTimeout(DefaultFetchTimeout);
        problems << QStringLiteral("%1=%2 in the configuration is not a number of seconds from 1 "
                                   "to 3600; transfers end after %3 s")
                        .arg(QLatin1String(FetchTimeoutSetting), timeout)
                        .arg(DefaultFetchTimeout / 1000);
    }
    return problems;
}

void showRefusedAddress(QWidget* parent, const QString& address)
{
    auto* box = new QMessageBox(QMessageBox::Warning, i18n("Address not opened"),
                                i18n("Wenlo opens only web pages (http and https addresses). "
                                     "This address was not opened:\n%1")
                                    .arg(address),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("refusedAddress"));
    // Without this the box would guess the format, and an address containing markup could be
    // rendered instead of shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace Wenlo
