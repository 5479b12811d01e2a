// SPDX-License-Identifier: MIT
#include "tlsserver.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace {

// Made for these tests alone: valid from 2000 to 2999, for updates.example.test and
// 127.0.0.1, its own authority.
const char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBfDCCASKgAwIBAgIUT6pikP+OcH3OdYwippZa/dVDitUwCgYIKoZIzj0EAwIw
HzEdMBsGA1UEAwwUdXBkYXRlcy5leGFtcGxlLnRlc3QwIBcNMDAwMTAxMDAwMDAw
WhgPMjk5OTEyMzEwMDAwMDBaMB8xHTAbBgNVBAMMFHVwZGF0ZXMuZXhhbXBsZS50
ZXN0MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEhn3hWClHRvby0oCc4zPc5yXg
856EwSAukhSKNd3SNH2x2DMpaSiLDJBu+x5rcDb6Wc/3FBvzhVUWU4EYskmYQqM6
MDgwJQYDVR0RBB4wHIIUdXBkYXRlcy5leGFtcGxlLnRlc3SHBH8AAAEwDwYDVR0T
AQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiEAhXhwOs40FQCbmxxvngEX3ND5
URw+pdAUKA9gO3FA61kCIEkvRVQZj4T9JRUJaYphgQLWxGMHtupxEy34QZ1E6YqQ
-----END CERTIFICATE-----
)";
const char kKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgUNZ79V0CEsuSH+lS
loEiGw/lTrSn6BpKxi71dVQQJy+hRANCAASGfeFYKUdG9vLSgJzjM9znJeDznoTB
IC6SFIo13dI0fbHYMylpKIsMkG77HmtwNvpZz/cUG/OFVRZTgRiySZhC
-----END PRIVATE KEY-----
)";

QSslCertificate certificate()
{
    return QSslCertificate(QByteArray(kCertificate), QSsl::Pem);
}

} // namespace

TlsServer::TlsServer(Role role, const QByteArray& reply) : m_role(role), m_reply(reply)
{
    listen(QHostAddress::LocalHost, 0);
}

QSslConfiguration TlsServer::trust()
{
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration config = before;
    config.addCaCertificate(certificate());
    QSslConfiguration::setDefaultConfiguration(config);
    return before;
}

QByteArray TlsServer::url(const QByteArray& path) const
{
    return "https://127.0.0.1:" + QByteArray::number(serverPort()) + path;
}

void TlsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate());
    socket->setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec));
    connect(socket, &QSslSocket::encrypted, this, [this] { ++m_handshakes; });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    if (m_role == Origin)
        socket->startServerEncryption();
}

void TlsServer::onReadyRead(QSslSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    m_heads.append(buffer.left(end));
    if (!socket->isEncrypted()) {
        // The CONNECT request: the tunnel is open, and its far end is here.
        socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
        socket->flush();
        socket->startServerEncryption();
        return;
    }
    socket->write(m_reply);
    socket->disconnectFromHost();
}
