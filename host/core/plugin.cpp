// SPDX-License-Identifier: MIT
#include "wenlocore/command.h"
#include "wenlocore/contacts.h"
#include "wenlocore/plugin.h"

#include <atomic>

namespace Wenlo {

// Supplies the default behaviour of the plugin, command, client and contact list types, plus the
// process-wide objects that other code reaches through getter functions. Those objects are built
// on the first call of their getter, and callers get a pointer they must not delete.
Plugin::~Plugin() = default;

QWidget* Plugin::createConfigWindow(QWidget*)
{
    return nullptr;
}

std::string Plugin::getConfig()
{
    return {};
}

CorePlugin::~CorePlugin() = default;

std::string CorePlugin::getConfig()
{
    return "Status=" + std::to_string(globalStatus) + "\n";
}

Command::Command()
    : id(0), text(nullptr), icon(nullptr), iconChecked(nullptr), accel(nullptr), toolbarId(0),
      toolbarPosition(0), menuId(0), menuPosition(0), popupId(0), flags(0), param(nullptr)
{
}

// Ids count up from 0x40000: the first call returns that, the second 0x40001. They depend on the
// order of calls, so they can differ between runs.
unsigned registerType()
{
    static unsigned next = 0x40000;
    return next++;
}

Client::Client(const QString& name) : m_name(name) {}
Client::~Client() = default;

void Client::setStatus(unsigned s, bool)
{
    status = s;
}

ContactList::ContactList() = default;
ContactList::~ContactList() = default;

void ContactList::addClient(std::unique_ptr<Client> client)
{
    m_clients.push_back(std::move(client));
}

void ContactList::clearClients()
{
    m_clients.clear();
}

ContactList* getContacts()
{
    static ContactList list;
    return &list;
}

SocketFactory* getSocketFactory()
{
    static SocketFactory factory;
    return &factory;
}

} // namespace Wenlo
