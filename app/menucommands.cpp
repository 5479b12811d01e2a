// SPDX-License-Identifier: MIT
#include "menucommands.h"

#include "wenlocore/event.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace Wenlo {

namespace {

// Keeps the commands in a map by id and builds the menus from it: adding or removing a command
// empties that command's menu and fills it again. A chosen action comes back to run() with only
// its id; run() sends the command to its owner as an event, then has refresh() ask the owners for
// the check marks again.
struct HostCommand {
    unsigned id;
    const char* text;
    unsigned position;
};

// The top four bits of a position form its group: 0x1000, 0x2000 and 0xF000 give groups 1, 2 and
// 15, so separators keep these three apart.
const HostCommand kHostCommands[] = {
    {CmdHostSettings, QT_TRANSLATE_NOOP("Wenlo", "&Settings..."), 0x1000},
    {CmdHostNewContainer, QT_TRANSLATE_NOOP("Wenlo", "New &message..."), 0x2000},
    {CmdHostQuit, QT_TRANSLATE_NOOP("Wenlo", "&Quit"), 0xF000},
};

} // namespace

MenuCommands::MenuCommands(QObject* context, std::function<QMenu*(unsigned)> menuOf)
    : m_context(context), m_menuOf(std::move(menuOf))
{
}

void MenuCommands::addHostCommands()
{
    for (const HostCommand& hc : kHostCommands) {
        Command c;
        c.id = hc.id;
        c.text = hc.text;
        c.menuId = 1;
        c.menuPosition = hc.position;
        add(c);
    }
}

void MenuCommands::add(const Command& c)
{
    // An id already present is overwritten, so adding it again replaces the command.
    Item& mc = m_items[c.id];
    mc.command = c;
    mc.text = c.text ? c.text : "";
    mc.command.text = nullptr; // the sender's text lives as long as its library
    rebuild(c.menuId);
}

void MenuCommands::remove(unsigned id)
{
    auto it = m_items.find(id);
    if (it == m_items.end())
        return;
    // Copied first, because rebuild() needs it after the item is gone.
    const unsigned menuId = it->second.command.menuId;
    delete it->second.action;
    m_items.erase(it);
    rebuild(menuId);
}

void MenuCommands::rebuild(unsigned menuId)
{
    QMenu* m = m_menuOf(menuId);
    if (!m)
        return;
    m->clear(); // deletes the actions it owns
    std::vector<Item*> items;
    for (auto& [id, mc] : m_items) {
        mc.action = nullptr;
        if (mc.command.menuId == menuId)
            items.push_back(&mc);
    }
    // Equal positions keep the map's order, which is by ascending id.
    std::stable_sort(items.begin(), items.end(), [](const Item* a, const Item* b) {
        return a->command.menuPosition < b->command.menuPosition;
    });
    // Starting from the first item's group keeps a separator from heading the menu.
    unsigned group = items.empty() ? 0 : items.front()->command.menuPosition >> 12;
    for (Item* mc : items) {
        if ((mc->command.menuPosition >> 12) != group) {
            m->addSeparator();
            group = mc->command.menuPosition >> 12;
        }
        QAction* a = m->addAction(QCoreApplication::translate("Wenlo", mc->text.c_str()));
        a->setObjectName(QString::fromStdString(mc->text));
        a->setData(mc->command.id);
        if (mc->command.flags & CmdFlagAskState)
            a->setCheckable(true);
        // The connection captures the id and looks the command up when triggered, so it holds no
        // pointer into the map.
        const unsigned id = mc->command.id;
        QObject::connect(a, &QAction::triggered, m_context, [this, id] { run(id); });
        mc->action = a;
    }
}

void MenuCommands::refresh(unsigned menuId)
{
    for (auto& [id, mc] : m_items) {
        if (mc.command.menuId != menuId || !(mc.command.flags & CmdFlagAskState) || !mc.action)
            continue;
        // The owner answers by changing flags in this copy; the stored command keeps its own. The
        // text is lent from the item because the stored pointer is null.
        Command c = mc.command;
        c.text = mc.text.c_str();
        Event e(EventQueryCommandState, &c);
        // Nobody answering leaves the item unchecked.
        const bool checked = e.process() && (c.flags & CmdFlagChecked);
        // setChecked() does not emit triggered, so updating the mark cannot run the command.
        mc.action->setChecked(checked);
    }
}

void* MenuCommands::run(unsigned id)
{
    auto it = m_items.find(id);
    if (it == m_items.end())
        return nullptr;
    Command c = it->second.command;
    c.text = it->second.text.c_str();
    // Qt flips a checkable action before it emits triggered, so the mark is fetched from the owner
    // again. The event then carries the state wanted: an item that was checked is sent without
    // CmdFlagChecked.
    if (c.flags & CmdFlagAskState) {
        // The state the item had before this choice, as its owner last reported it.
        refresh(c.menuId);
        const bool wasChecked = it->second.action && it->second.action->isChecked();
        if (wasChecked)
            c.flags &= ~CmdFlagChecked;
        else
            c.flags |= CmdFlagChecked;
    }
    Event e(EventRunCommand, &c);
    void* answer = e.process();
    refresh(c.menuId);
    const bool hostCommand = std::any_of(std::begin(kHostCommands), std::end(kHostCommands),
                                         [id](const HostCommand& hc) { return hc.id == id; });
    if (!hostCommand && m_pluginCommandRan)
        m_pluginCommandRan();
    return answer;
}

} // namespace Wenlo
