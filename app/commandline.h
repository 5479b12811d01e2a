// SPDX-License-Identifier: MIT
// wenlo's command line, read whole and checked before anything is made: a usage error is
// found whatever else the line asks for, and nothing has been created or written by then.
#pragma once

#include "host.h"

#include <QString>
#include <QStringList>

namespace Wenlo {

struct CommandLine {
    // What the line asks wenlo to do.
    enum class Action {
        Run,
        Help,
        // The help with Qt's own options (showHelpWithQtOptions()).
        HelpAll,
        Version,
        ListPlugins,
        AboutDesktop,
    };
    Action action = Action::Run;
    HostOptions options;
    // --autosave in milliseconds; 0: not asked for.
    int autosaveMs = 0;
    // --update-host; empty: not given.
    QString updateHost;
    // The options of wenlo itself, as --help lists them (without the plug-ins').
    QString helpText;
    // The usage error, as the words after "wenlo: "; empty when the line is good.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// `arguments` as the application object leaves them (the program first, Qt's own options
// taken off). Plug-in options ("-b:DIR") go to options.arguments.
CommandLine parseCommandLine(const QStringList& arguments);

// Prints the help with Qt's own options, as Qt does, and ends the process.
[[noreturn]] void showHelpWithQtOptions(const QStringList& arguments);

// What --help says after the options.
QString helpEpilogue(bool pointToQtOptions);

} // namespace Wenlo
