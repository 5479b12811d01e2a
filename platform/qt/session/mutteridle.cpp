// SPDX-License-Identifier: MIT
#include "platform/qt/sessionidle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>

namespace platform {

namespace {

const char kService[] = "org.gnome.Mutter.IdleMonitor";
const char kPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
const char kInterface[] = "org.gnome.Mutter.IdleMonitor";
// Asked on the GUI thread at every tick of the idle timer: a session that hangs must not
// hold it for long.
constexpr int kCallTimeoutMs = 500;
// The first call, at start-up, may wait a while for a busy session.
constexpr int kFirstCallTimeoutMs = 3000;

class MutterIdle : public SessionIdle {
public:
    const char* name() const override { return "org.gnome.Mutter.IdleMonitor"; }

    bool msSinceInput(std::uint64_t* ms) override { return idleTime(ms); }

    static bool idleTime(std::uint64_t* ms, int timeoutMs = kCallTimeoutMs)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
            QStringLiteral("GetIdletime"));
        const QDBusReply<qulonglong> reply = bus.call(call, QDBus::Block, timeoutMs);
        if (!reply.isValid())
            return false;
        *ms = reply.value();
        return true;
    }
};

} // namespace

std::unique_ptr<SessionIdle> mutterIdleMonitor()
{
    // Without a session bus to name, the bus library would try to launch one.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(QFile::decodeName(runtime + "/bus"))))
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asking the bus first keeps a session without the service from starting one by
    // activation, and from a call that waits for its time-out.
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QLatin1String(kService)).value())
        return nullptr;
    std::uint64_t ms = 0;
    if (!MutterIdle::idleTime(&ms, kFirstCallTimeoutMs))
        return nullptr;
    // The first tick's call has a shorter time-out and may miss a busy session.
    auto idle = std::make_unique<MutterIdle>();
    idle->keepFirstAnswer(ms);
    return idle;
}

} // namespace platform
