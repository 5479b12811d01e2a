// SPDX-License-Identifier: MIT
#include "httpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

// Accepts connections, gathers what each client sends until one whole request is there, records it
// and answers with the next queued reply or, when none is left, the default one. What is known of
// a connection (its bytes, whether it was answered, where its request ends) is kept as properties
// on its socket. Replies are taken in the order in which requests become complete, not in which
// connections open.
QByteArray HttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

HttpServer::HttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress& address)
{
    // Port 0 lets the system pick a free one, which port() then tells.
    return m_server.listen(address, 0);
}

bool HttpServer::listen()
{
    return listen(QHostAddress::LocalHost);
}

QByteArray HttpServer::hostAndPort() const
{
    return m_server.serverAddress().toString().toLatin1() + ':' + QByteArray::number(port());
}

QByteArray HttpServer::response(int status, const QList<QByteArray>& headerLines,
                                const QByteArray& body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const QByteArray& line : headerLines)
        out += line + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

void HttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    if (socket->property("answered").toBool()) {
        // The whole remainder is stored again each time, so nothing is added twice. The index is
        // checked because clear() may have emptied the list meanwhile.
        const int index = socket->property("request").toInt();
        if (index < m_requests.size())
            m_requests[index].following = buffer.mid(socket->property("end").toInt());
        return;
    }
    const int end = buffer.indexOf("\r\n\r\n");
    // The header is still incomplete; the bytes stay in the property for the next readyRead.
    if (end < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // Without the header this is 0, and the request is complete at its blank line.
    const int length = request.header("Content-Length").toInt();
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    socket->setProperty("answered", true);
    socket->setProperty("request", int(m_requests.size()));
    // With the blank line found at 40 and a length of 5, the body is bytes 44 to 48 and what
    // follows starts at 49.
    socket->setProperty("end", end + 4 + length);
    m_requests.append(request);

    Reply reply = m_default;
    if (!m_replies.empty()) {
        reply = m_replies.front();
        m_replies.pop_front();
    }
    socket->write(reply.bytes);
    // The socket closes only once the written reply has gone out.
    if (!reply.hang)
        socket->disconnectFromHost();
    emit requestReceived();
}
