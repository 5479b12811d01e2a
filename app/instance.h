// SPDX-License-Identifier: MIT
// One wenlo per configuration file: two on one file would each write their own state over
// the other's. The first start owns the file; a later start on the same file asks the
// owner to bring its main window to the front and ends. The owner holds a lock file and
// listens on a local socket, both named after the file, in the user's private runtime
// folder; a lock left by a wenlo that died is taken over.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace Wenlo {

class InstanceLock : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // No other wenlo runs on the file; this one does now.
        Owned,
        // Another wenlo runs on it and was asked to show itself.
        HandedOver,
        // Another wenlo holds the file but does not answer.
        Busy,
        // There is no private folder for the lock: nothing is guarded.
        Unguarded,
    };

    explicit InstanceLock(QObject* parent = nullptr);
    ~InstanceLock() override;

    // Claims `configPath` for this process; `why` says what went wrong for Busy and
    // Unguarded. Files that do not exist yet are named by the folder they will be in. A
    // wenlo that holds the file is asked to show itself only with `askOwner` (else: Busy).
    Claim claim(const QString& configPath, QString* why, bool askOwner = true);
    // Lets the file go (at the end of the run).
    void release();

    // The key the lock and the socket are named after: the same for every name of one file.
    static QString keyOf(const QString& configPath);

signals:
    // A later start on the same file asks for the main window.
    void activationRequested();

private:
    void answer(QLocalSocket* socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace Wenlo
