// SPDX-License-Identifier: MIT
#include "pluginoptions.h"

#include "host.h"
#include "pluginloader.h"

#include "platform/nodesktop.h"
#include "wenlocore/host.h"
#include "wenlocore/options.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace Wenlo {

// Answers plug-ins' questions about command-line options and remembers what was asked. A question
// arrives as an event in handleEvent(), which notes the option and lets given() look for a value
// among the stored arguments; helpText() turns the notes into text. The notes come only from such
// questions, so probeHelpText() has to create the plug-ins, with a receiver that holds no
// arguments, before it can read any help from them.
PluginOptions::PluginOptions(const QStringList& arguments)
    : EventReceiver(EventReceiver::HostPriority), m_arguments(arguments)
{
}

PluginOptions::~PluginOptions() = default;

void* PluginOptions::handleEvent(Event* event)
{
    if (event->type != EventCommandLineOption || !event->payload)
        return nullptr;
    auto* request = static_cast<CommandLineOption*>(event->payload);
    if (!request->option || !*request->option)
        return nullptr;
    const std::string option = request->option;
    const auto known = std::find_if(m_asked.begin(), m_asked.end(),
                                    [&](const Asked& a) { return a.option == option; });
    // Noted before the lookup, so an option that is not on the command line still reaches the
    // help. A repeated question keeps the first description.
    if (known == m_asked.end())
        m_asked.push_back({option, request->descr ? request->descr : ""});

    std::string value;
    if (!given(option, &value))
        return nullptr;
    if (request->value)
        *request->value = value;
    return request;
}

bool PluginOptions::given(const std::string& option, std::string* value) const
{
    const QString prefix = QFile::decodeName(option.c_str());
    // Searched backwards so that the last argument wins: with "-b:one -b:two", the option "-b:"
    // yields "two". A bare "-b:" counts as given, with an empty value.
    for (auto it = m_arguments.crbegin(); it != m_arguments.crend(); ++it) {
        if (it->startsWith(prefix)) {
            *value = QFile::encodeName(it->mid(prefix.size())).toStdString();
            return true;
        }
    }
    return false;
}

QString PluginOptions::helpText() const
{
    if (m_asked.empty())
        return {};
    QStringList names;
    for (const Asked& a : m_asked)
        names << QString::fromStdString(a.option) + QStringLiteral("<value>");
    int width = 0;
    for (const QString& n : names)
        width = std::max(width, int(n.size()));
    QString text = QStringLiteral("\nPlug-in options:\n");
    for (std::size_t i = 0; i < m_asked.size(); ++i) {
        text += QStringLiteral("  ") + names[int(i)].leftJustified(width + 2)
            + i18n(m_asked[i].descr.c_str()) + QLatin1Char('\n');
    }
    return text;
}

bool PluginOptions::isPluginOption(const QString& argument)
{
    // The length test comes first because at() needs a valid index. "-b:" passes; "-style" fails
    // at its third character.
    return argument.size() >= 3 && argument.at(0) == QLatin1Char('-') && argument.at(1).isLetter()
        && argument.at(2) == QLatin1Char(':');
}

QString PluginOptions::probeHelpText(const HostOptions& options)
{
    if (!options.loadPlugins)
        return {};
    // Chosen, not fallen back on: no warning that the calls fail.
    platform::NoDesktop none;
    platform::setBackend(&none);
    PluginOptions asked{QStringList()};
    PluginLoader loader;
    QStringList errors;
    loader.loadAll(options.pluginFiles, Host::pluginDirOf(options), &errors);
    for (auto& p : loader.plugins())
        loader.create(*p, std::string());
    // Objects go before their libraries, since their destructors run code from them.
    loader.destroyAll();
    loader.unloadAll();
    return asked.helpText();
}

} // namespace Wenlo
