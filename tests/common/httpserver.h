// SPDX-License-Identifier: MIT
// A small HTTP/1.1 server on 127.0.0.1 for the tests: it records each request and answers
// with the scripted replies, in order, one connection per request.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <deque>

class QHostAddress;
class QTcpSocket;

class HttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // What the client sent on the connection after the request (through a tunnel).
        QByteArray following;
        QByteArray header(const QByteArray& name) const;
    };

    struct Reply {
        QByteArray bytes; // sent as they are
        bool hang = false; // then keep the connection open without a word more
    };

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:port", or the address listened on
    QByteArray hostAndPort() const;
    QByteArray url(const QByteArray& path) const { return "http://" + hostAndPort() + path; }

    // The replies to the next requests, in order; when they run out, the default reply (200
    // with an empty body unless set).
    void queue(const Reply& reply) { m_replies.push_back(reply); }
    void queueHang() { m_replies.push_back({QByteArray(), true}); }
    // The reply once the queue is empty.
    void setDefaultReply(const Reply& reply) { m_default = reply; }

    static QByteArray response(int status, const QList<QByteArray>& headerLines,
                               const QByteArray& body = QByteArray());

    const QList<Request>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }
    // Connections accepted so far (a request need not have arrived on them).
    int connections() const { return m_connections; }

signals:
    void requestReceived();

private:
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    std::deque<Reply> m_replies;
    Reply m_default{response(200, {}), false};
    QList<Request> m_requests;
    int m_connections = 0;
};
