// SPDX-License-Identifier: MIT
// The host's side of the update check: the main window's button for the host command
// "Updates" (0x20015), which the update plug-in finds with EventFindCommandWidget and points
// its release balloon at; the network settings of the configuration; refused addresses.
#pragma once

#include <QStringList>

class MainWindow;
class QWidget;

namespace Wenlo {

class Host;

constexpr char FetchTimeoutSetting[] = "FetchTimeout";

// Adds the button to the main window's tool bar.
void addUpdatesButton(MainWindow* window, Host* host);
// The widget on the main window that shows host command `id`, or null.
QWidget* findCommandWidget(MainWindow* window, unsigned id);

// Host settings of the configuration for the network: "UpdateHost" (checked here, read by
// updateHost()) and "FetchTimeout" (seconds). One line for each value that is not usable;
// the default stands in for it. One more when the proxy of the environment cannot be used
// for the update service.
QStringList applyNetworkSettings();

// Tells the user that an address was not opened because it is not a web page.
void showRefusedAddress(QWidget* parent, const QString& address);

} // namespace Wenlo
