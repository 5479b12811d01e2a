// SPDX-License-Identifier: MIT
#include "instance.h"

#include "wenlocore/host.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace Wenlo {

namespace {

const char kActivate[] = "activate\n";
const char kDone[] = "ok\n";
// A start holds the lock a moment before it listens; a busy machine makes that longer.
constexpr int kConnectMs = 5000;

// Whether the other end of a connected local socket runs as this user: nobody else may
// hand over to us, nor take a start of ours.
bool peerIsThisUser(qintptr fd)
{
    ucred cred = {};
    socklen_t size = sizeof cred;
    return fd >= 0 && ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0
        && cred.uid == ::geteuid();
}

} // namespace

InstanceLock::InstanceLock(QObject* parent) : QObject(parent) {}

InstanceLock::~InstanceLock()
{
    release();
}

QString InstanceLock::keyOf(const QString& configPath)
{
    // The folder is resolved (links, "..") when it exists; the file may not exist yet.
    const QFileInfo file(configPath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString name
        = folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
    return QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(name)),
                                                        QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(32));
}

InstanceLock::Claim InstanceLock::claim(const QString& configPath, QString* why, bool askOwner)
{
    release();
    // Private to the user (Qt checks that it is theirs and 0700), so nobody else can take
    // the names first.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        *why = i18n("there is no private runtime folder: a second wenlo on %1 is not stopped")
                   .arg(configPath);
        return Claim::Unguarded;
    }
    const QString base = dir + QStringLiteral("/wenlo-") + keyOf(configPath);
    const QString socketName = base + QStringLiteral(".socket");
    m_lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // A held lock never grows stale with age, only when its wenlo is gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        // A socket left by a wenlo that died is ours now.
        QLocalServer::removeServer(socketName);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = m_server->nextPendingConnection())
                answer(s);
        });
        if (!m_server->listen(socketName)) {
            *why = i18n("cannot listen at %1: %2; a second wenlo on %3 cannot hand over")
                       .arg(socketName, m_server->errorString(), configPath);
            delete m_server;
            m_server = nullptr;
        }
        return Claim::Owned;
    }
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error != QLockFile::LockFailedError) {
        *why = i18n("cannot make the lock in %1: a second wenlo on %2 is not stopped")
                   .arg(dir, configPath);
        return Claim::Unguarded;
    }
    if (!askOwner) {
        *why = i18n("another wenlo runs on %1").arg(configPath);
        return Claim::Busy;
    }
    // Another wenlo holds it: it is asked to show itself.
    QDeadlineTimer deadline(kConnectMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            if (!peerIsThisUser(socket.socketDescriptor()))
                break;
            socket.write(kActivate);
            if (socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)))
                && socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))
                && socket.readLine() == kDone)
                return Claim::HandedOver;
            break;
        }
        QThread::msleep(50);
    }
    *why = i18n("another wenlo runs on %1 but does not answer").arg(configPath);
    return Claim::Busy;
}

void InstanceLock::answer(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            // Nothing longer than the one request is ever sent.
            if (socket->bytesAvailable() > 64)
                socket->abort();
            return;
        }
        if (socket->readLine(64) == kActivate) {
            emit activationRequested();
            socket->write(kDone);
        }
        socket->disconnectFromServer();
    });
}

void InstanceLock::release()
{
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
}

} // namespace Wenlo
