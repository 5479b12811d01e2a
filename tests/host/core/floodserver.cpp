// SPDX-License-Identifier: MIT
#include "floodserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Keeps this much queued per connection: enough that the client never waits for us, little
// enough that our own memory stays flat.
constexpr qint64 QueuedBytes = 256 * 1024;

} // namespace

class FloodWorker : public QObject {
public:
    FloodWorker(const QByteArray& head, const QByteArray& piece,
                std::shared_ptr<FloodServer::State> state)
        : m_head(head), m_state(std::move(state))
    {
        // Write in batches of about 64 KiB: one write call per piece would be slower than any
        // client reads.
        while (!piece.isEmpty() && m_batch.size() < 64 * 1024)
            m_batch += piece;
    }

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
        return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
    }

private:
    void accept(QTcpSocket* socket)
    {
        ++m_state->accepted;
        ++m_state->open;
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        auto started = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, started] {
            *request += socket->readAll();
            if (*started || !request->contains("\r\n\r\n"))
                return;
            *started = true;
            socket->write(m_head);
            pump(socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 n) {
            m_state->sent += n;
            pump(socket);
        });
        auto closed = std::make_shared<bool>(false);
        auto onClosed = [this, socket, closed] {
            if (*closed)
                return;
            *closed = true;
            --m_state->open;
            socket->deleteLater();
        };
        QObject::connect(socket, &QTcpSocket::disconnected, socket, onClosed);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, onClosed);
    }

    void pump(QTcpSocket* socket)
    {
        while (!m_batch.isEmpty() && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < QueuedBytes)
            socket->write(m_batch);
    }

    QByteArray m_head;
    QByteArray m_batch;
    std::shared_ptr<FloodServer::State> m_state;
    QTcpServer* m_server = nullptr;
};

FloodServer::FloodServer(const QByteArray& head, const QByteArray& piece)
    : m_state(std::make_shared<State>())
{
    m_thread = new QThread;
    m_worker = new FloodWorker(head, piece, m_state);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

FloodServer::~FloodServer()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QByteArray FloodServer::url(const QByteArray& path) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
}
