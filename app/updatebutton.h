// The main window's button for the host command "Updates" (0x20015), the widget that the
// update plug-in finds with EventFindCommandWidget and points its release balloon at.
#pragma once

#include <QStringList>

class MainWindow;
class QWidget;

namespace Wenlo {

class Host;

// Adds the button to the main window's tool bar.
void addUpdatesButton(MainWindow* window, Host* host);
// The widget on the main window that shows host command `id`, or null.
QWidget* findCommandWidget(MainWindow* window, unsigned id);

// A line for the configuration's update service address when it is not a host name with
// an optional port (the default is used then); empty otherwise.
QStringList updateHostProblems();

// Tells the user that an address was not opened because it is not a web page.
void showRefusedAddress(QWidget* parent, const QString& address);

} // namespace Wenlo
