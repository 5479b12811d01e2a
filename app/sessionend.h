// SPDX-License-Identifier: MIT
// The ways a running host ends other than its own Quit: a signal (a shutdown, the desktop
// session ending, the terminal closing, Ctrl+C) and the display server going away. Each
// keeps what the user changed.
#pragma once

class QCoreApplication;

namespace Wenlo {

class Host;

// SIGTERM, SIGINT and SIGHUP end the event loop like closing the main window, so the
// configuration is saved and the plug-ins are taken down in order. SIGPIPE is ignored: a
// closed terminal or pipe on stdout or stderr only makes those writes fail.
void quitOnSignals(QCoreApplication* app);

// While `host` is set (null: no longer), a display connection that breaks has its
// configuration saved. Qt ends the process itself at once from inside its event loop when
// that happens, after a warning: the save runs on that warning, when everything the save
// needs is still alive.
void saveWhenDisplayIsLost(Host* host);

} // namespace Wenlo
