// SPDX-License-Identifier: MIT
// Name look-ups for fetch() that nobody has to wait for. The system's resolver cannot be
// interrupted: a look-up that hangs (a name server that never answers) holds its thread for
// as long as the resolver's own time-outs and retries say, a minute or more. Each look-up
// therefore runs on a thread of its own that is never joined: a transfer that ends first, or
// an application that exits, leaves it behind, and its answer then goes nowhere.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace Wenlo {

class HostLookup : public QObject {
public:
    using Done = std::function<void(const QList<QHostAddress>&)>;

    // Look-ups still running, abandoned ones included, are at most this many; past it no
    // new one starts, so that a resolver that never answers cannot pile up threads.
    static constexpr int MaxRunning = 16;

    // Starts looking up `name` (in its ASCII form). `done` is called once, on the thread of
    // this object, with the addresses found (none when the name has none), unless this
    // object is gone by then.
    HostLookup(const QByteArray& name, Done done, QObject* parent);
    ~HostLookup() override;

    // False when no look-up could be started: `done` is never called.
    bool started() const { return m_shared != nullptr; }

private:
    struct Shared;
    void deliver(const QList<QHostAddress>& addresses);

    std::shared_ptr<Shared> m_shared;
    Done m_done;
};

} // namespace Wenlo
