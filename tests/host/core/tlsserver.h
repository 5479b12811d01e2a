// SPDX-License-Identifier: MIT
// An https origin on 127.0.0.1 for the tests, with a certificate of its own for the names
// updates.example.test and 127.0.0.1 (trust() makes the TLS sockets made afterwards in this
// process accept it, until the default configuration it returns is set again).
// As a proxy it first takes a CONNECT request and opens the "tunnel" by answering it, then
// plays the origin at the tunnel's end itself. It records what it was asked and answers every
// request with the same reply.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>

class QSslSocket;

class TlsServer : public QTcpServer {
public:
    enum Role { Origin, TunnellingProxy };
    TlsServer(Role role, const QByteArray& reply);

    static QSslConfiguration trust();

    QByteArray url(const QByteArray& path) const;
    // The CONNECT request's head (as a proxy), then the head of each request in TLS.
    const QList<QByteArray>& heads() const { return m_heads; }
    int handshakes() const { return m_handshakes; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QSslSocket* socket);

    const Role m_role;
    const QByteArray m_reply;
    QList<QByteArray> m_heads;
    int m_handshakes = 0;
};
