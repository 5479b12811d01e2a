// SPDX-License-Identifier: MIT
// Command-line options that plug-ins ask the host about (EventCommandLineOption), such as
// "-b:DIR". They are written as the option text with its argument joined to it, unlike the
// host's own Qt-style options.
#pragma once

#include "wenlocore/event.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace Wenlo {

struct HostOptions;

class PluginOptions : public EventReceiver {
public:
    struct Asked {
        std::string option;
        std::string descr;
    };

    // `arguments`: the command-line arguments meant for plug-ins.
    explicit PluginOptions(const QStringList& arguments);
    ~PluginOptions() override;

    // Answers EventCommandLineOption: when an argument starts with the option text, the
    // rest of the last such argument is the value.
    void* handleEvent(Event* event) override;
    // Whether `option` is on the command line, with the value handleEvent() hands out.
    bool given(const std::string& option, std::string* value) const;
    // Every option asked about, once each, in the order first asked.
    const std::vector<Asked>& asked() const { return m_asked; }
    // The "Plug-in options" part of the help text; empty when nobody asked.
    QString helpText() const;

    // Whether `argument` has the plug-in form: a dash, one letter, a colon.
    static bool isPluginOption(const QString& argument);
    // The help text of the options that the plug-ins named in `options` ask about when
    // they are created. They are made on a NoDesktop, where every desktop call fails, so
    // no registry, folder or window of the user's is touched, and destroyed again.
    static QString probeHelpText(const HostOptions& options);

private:
    QStringList m_arguments;
    std::vector<Asked> m_asked;
};

} // namespace Wenlo
