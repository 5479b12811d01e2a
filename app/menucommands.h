// SPDX-License-Identifier: MIT
// The host's menu commands: the entries the plug-ins add with EventAddCommand (and the host's
// own Settings, New message and Quit), the menus built from them, their check state asked
// of the owners with EventQueryCommandState, and choosing one with EventRunCommand.
#pragma once

#include "wenlocore/command.h"

#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <utility>

class QAction;
class QMenu;

namespace Wenlo {

class MenuCommands {
public:
    struct Item {
        Command command;
        std::string text;
        QAction* action = nullptr;
    };
    using Items = std::map<unsigned, Item>;

    // `menuOf` gives the menu a menu id stands for, null while it has none; the actions'
    // connections live as long as `context`.
    MenuCommands(QObject* context, std::function<QMenu*(unsigned)> menuOf);

    const Items& items() const { return m_items; }
    // The host's own commands in menu 1.
    void addHostCommands();
    void add(const Command& c);
    void remove(unsigned id);
    // Forgets every command; the menus' actions go with the menus.
    void clear() { m_items.clear(); }
    // Asks the owners of check items for their state, as before the menu opens.
    void refresh(unsigned menuId);
    // Runs a command as choosing it in the menu does; the answer of its owner or null.
    void* run(unsigned id);
    // Called after a command of a plug-in (not one of the host's own) has run.
    void setPluginCommandRan(std::function<void()> ran) { m_pluginCommandRan = std::move(ran); }

private:
    void rebuild(unsigned menuId);

    QObject* m_context;
    std::function<QMenu*(unsigned)> m_menuOf;
    Items m_items;
    std::function<void()> m_pluginCommandRan;
};

} // namespace Wenlo
