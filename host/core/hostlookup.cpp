// SPDX-License-Identifier: MIT
#include "hostlookup.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <netdb.h>
#include <sys/socket.h>

namespace Wenlo {

namespace {

std::atomic<int> g_running{0};

QList<QHostAddress> resolve(const QByteArray& name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    QList<QHostAddress> out;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0)
        return out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const QHostAddress address(a->ai_addr);
        if (!address.isNull() && !out.contains(address))
            out.append(address);
    }
    ::freeaddrinfo(found);
    return out;
}

} // namespace

// What the look-up's thread and its owner share: the owner while it lives.
struct HostLookup::Shared {
    std::mutex mutex;
    HostLookup* owner = nullptr;
};

HostLookup::HostLookup(const QByteArray& name, Done done, QObject* parent)
    : QObject(parent), m_done(std::move(done))
{
    if (g_running.fetch_add(1) >= MaxRunning) {
        g_running.fetch_sub(1);
        return;
    }
    m_shared = std::make_shared<Shared>();
    m_shared->owner = this;
    try {
        std::thread([shared = m_shared, name] {
            const QList<QHostAddress> addresses = resolve(name);
            g_running.fetch_sub(1);
            // The owner cannot go away while the lock is held, and the call posted to it is
            // dropped should it go away before the call runs.
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (HostLookup* owner = shared->owner)
                QMetaObject::invokeMethod(
                    owner, [owner, addresses] { owner->deliver(addresses); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        g_running.fetch_sub(1);
        m_shared.reset();
    }
}

HostLookup::~HostLookup()
{
    if (m_shared) {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
}

void HostLookup::deliver(const QList<QHostAddress>& addresses)
{
    if (m_done)
        std::exchange(m_done, nullptr)(addresses);
}

} // namespace Wenlo
