// SPDX-License-Identifier: MIT
// The contact list and the protocol clients that connect it.
#pragma once

#include "wenlocore/export.h"

#include <QString>

#include <memory>
#include <vector>

namespace Wenlo {

class WENLOCORE_EXPORT Client {
public:
    explicit Client(const QString& name);
    virtual ~Client();

    // Changes the client's status; `global` is true when the change follows the
    // user's global status.
    virtual void setStatus(unsigned status, bool global);

    QString name() const { return m_name; }

    unsigned status = 40;
    unsigned followsGlobalStatus = 1;

private:
    QString m_name;
};

struct Contact {
    QString name;
    QString group;
    bool online = false;
};

class WENLOCORE_EXPORT ContactList {
public:
    ContactList();
    ~ContactList();

    unsigned nClients() const { return unsigned(m_clients.size()); }
    Client* getClient(unsigned i) const
    {
        return i < m_clients.size() ? m_clients[i].get() : nullptr;
    }
    void addClient(std::unique_ptr<Client> client);
    void clearClients();

    std::vector<Contact>& contacts() { return m_contacts; }
    const std::vector<Contact>& contacts() const { return m_contacts; }

private:
    std::vector<std::unique_ptr<Client>> m_clients;
    std::vector<Contact> m_contacts;
};

WENLOCORE_EXPORT ContactList* getContacts();

class WENLOCORE_EXPORT SocketFactory {
public:
    bool isActive() const { return m_active; }
    void setActive(bool on) { m_active = on; }

private:
    bool m_active = true;
};

WENLOCORE_EXPORT SocketFactory* getSocketFactory();

} // namespace Wenlo
