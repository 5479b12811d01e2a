// SPDX-License-Identifier: MIT
// A hostile peer on 127.0.0.1 for the tests: it answers every request with a fixed start and
// then the same piece over and over, as fast as the client takes it, until the client closes
// the connection. It runs on a thread of its own, as a remote server would, so that it keeps
// sending whatever the client's GUI thread is doing.
#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>

class QThread;
class FloodWorker;

class FloodServer {
public:
    // `head` goes out once per connection, after the request; `piece` follows for ever. With an
    // empty `piece` the server says nothing more and keeps the connection open.
    FloodServer(const QByteArray& head, const QByteArray& piece);
    ~FloodServer();
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    bool isListening() const { return m_port != 0; }
    QByteArray url(const QByteArray& path) const;

    // Connections accepted so far, and those of them the client has not closed yet.
    int connections() const { return m_state->accepted.load(); }
    int openConnections() const { return m_state->open.load(); }
    // Bytes handed to the operating system on all connections so far.
    qint64 bytesSent() const { return m_state->sent.load(); }

    struct State {
        std::atomic<int> accepted{0};
        std::atomic<int> open{0};
        std::atomic<qint64> sent{0};
    };

private:
    std::shared_ptr<State> m_state;
    QThread* m_thread = nullptr;
    FloodWorker* m_worker = nullptr;
    quint16 m_port = 0;
};
