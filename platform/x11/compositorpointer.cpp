// SPDX-License-Identifier: MIT
#include "compositorpointer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform {

namespace {

const QString KWinService = QStringLiteral("org.kde.KWin");
const QString ScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString ObjectPath = QStringLiteral("/org/wenlo/CompositorPointer");

QDBusMessage kwinCall(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

CompositorPointer::CompositorPointer()
{
    // A new owner of KWin's name is a new compositor: whatever the old one ran is gone, and
    // the new one may take the script.
    m_watcher = new QDBusServiceWatcher(KWinService, QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        const bool wanted = m_follow;
        forget();
        m_absent = false;
        if (wanted)
            follow(true);
    });
}

CompositorPointer::~CompositorPointer()
{
    // Waited for: the process may be on its way out, and a message only queued would be
    // lost with the connection, leaving the script running in the compositor.
    if (!m_pluginName.isEmpty())
        QDBusConnection::sessionBus().call(kwinCall(m_kwin, QStringLiteral("/Scripting"),
                                                    ScriptingInterface,
                                                    QStringLiteral("unloadScript"), {m_pluginName}),
                                           QDBus::Block, 1000);
    forget();
}

QByteArray CompositorPointer::script(const QString& service)
{
    static const QRegularExpression uniqueName(
        QRegularExpression::anchoredPattern(QStringLiteral(":[0-9]+\\.[0-9]+")));
    if (!uniqueName.match(service).hasMatch())
        return {};
    QByteArray text = QByteArrayLiteral(
        "// Sends the cursor's place when it moves: at most every 200 ms, and always once\n"
        "// it rests.\n"
        "var timer = new QTimer();\n"
        "timer.singleShot = true;\n"
        "timer.interval = 200;\n"
        "function send() {\n"
        "    var at = workspace.cursorPos;\n"
        "    callDBus(\"@SERVICE@\", \"@PATH@\", \"@INTERFACE@\", \"moved\", at.x, at.y);\n"
        "}\n"
        "timer.timeout.connect(send);\n"
        "workspace.cursorPosChanged.connect(function() {\n"
        "    if (!timer.active)\n"
        "        timer.start();\n"
        "});\n"
        "send();\n");
    text.replace("@SERVICE@", service.toLatin1());
    text.replace("@PATH@", ObjectPath.toLatin1());
    text.replace("@INTERFACE@", "org.wenlo.CompositorPointer");
    return text;
}

QString CompositorPointer::scriptFile() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("pointer.js")) : QString();
}

void CompositorPointer::follow(bool on)
{
    if (on == m_follow)
        return;
    m_follow = on;
    if (on)
        load();
    else
        unload();
}

bool CompositorPointer::position(Clock::time_point since, POINT* point) const
{
    if (!m_loaded || !m_known || m_when <= since)
        return false;
    *point = m_at;
    return true;
}

void CompositorPointer::moved(int x, int y)
{
    if (!calledFromDBus())
        return;
    // Only the compositor that runs our script says where the pointer is, and only places
    // an X coordinate can name.
    if (!m_loaded || message().service() != m_kwin) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the compositor"));
        return;
    }
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("out of range"));
        return;
    }
    m_at = {x, y};
    m_when = Clock::now();
    m_known = true;
}

void CompositorPointer::load()
{
    if (m_loading || m_loaded || m_absent)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_absent = true;
        return;
    }
    if (!m_registered) {
        m_registered = bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots);
        if (!m_registered) {
            m_absent = true;
            return;
        }
    }
    m_loading = true;
    // Each step checks that it is still wanted: a stop or a new compositor in between
    // leaves `m_loading` cleared.
    auto step = [this](const QDBusMessage& message, auto then) {
        auto* watcher = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(message, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, then](QDBusPendingCallWatcher*) {
                    watcher->deleteLater();
                    if (!m_loading)
                        return;
                    const QDBusMessage reply = watcher->reply();
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                        // No KWin, or one without scripting: asked again only once
                        // somebody else owns its name.
                        forget();
                        m_absent = true;
                        return;
                    }
                    then(reply.arguments().constFirst());
                });
    };
    step(kwinCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"),
                  {KWinService}),
         [this, step, bus](const QVariant& owner) {
             m_kwin = owner.toString();
             const QByteArray text = script(bus.baseService());
             // A folder only we can enter, in the session's own runtime folder where
             // there is one.
             const QString runtime
                 = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
             m_dir
                 = std::make_unique<QTemporaryDir>((runtime.isEmpty() ? QDir::tempPath() : runtime)
                                                   + QStringLiteral("/wenlo-pointer-XXXXXX"));
             QFile file(scriptFile());
             if (text.isEmpty() || !m_dir->isValid() || !file.open(QIODevice::WriteOnly)
                 || file.write(text) != text.size() || !file.flush()) {
                 forget();
                 m_absent = true;
                 return;
             }
             file.close();
             m_pluginName = QStringLiteral("wenlo-pointer-")
                 + bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('-'));
             step(kwinCall(m_kwin, QStringLiteral("/Scripting"), ScriptingInterface,
                           QStringLiteral("loadScript"), {file.fileName(), m_pluginName}),
                  [this, step](const QVariant& idValue) {
                      bool ok = false;
                      const int id = idValue.toInt(&ok);
                      if (!ok || id < 0) {
                          forget();
                          m_absent = true;
                          return;
                      }
                      // Loaded from here on: a stop unloads it even before it runs.
                      m_loaded = true;
                      // KWin 5.27 puts a loaded script at /<id>, later ones at
                      // /Scripting/Script<id>.
                      auto run = [this, id](const QString& path, auto orElse) {
                          auto* watcher = new QDBusPendingCallWatcher(
                              QDBusConnection::sessionBus().asyncCall(
                                  kwinCall(m_kwin, path, QStringLiteral("org.kde.kwin.Script"),
                                           QStringLiteral("run")),
                                  2000),
                              this);
                          connect(watcher, &QDBusPendingCallWatcher::finished, this,
                                  [this, watcher, orElse](QDBusPendingCallWatcher*) {
                                      watcher->deleteLater();
                                      if (!m_loading)
                                          return;
                                      if (watcher->isError()) {
                                          orElse();
                                          return;
                                      }
                                      m_loading = false;
                                  });
                      };
                      run(QStringLiteral("/%1").arg(id), [this, run, id] {
                          run(QStringLiteral("/Scripting/Script%1").arg(id), [this] {
                              unload();
                              m_absent = true;
                          });
                      });
                  });
         });
}

void CompositorPointer::unload()
{
    // Also while a load is under way: the compositor takes the calls in order.
    if (!m_pluginName.isEmpty())
        QDBusConnection::sessionBus().asyncCall(
            kwinCall(m_kwin, QStringLiteral("/Scripting"), ScriptingInterface,
                     QStringLiteral("unloadScript"), {m_pluginName}));
    forget();
}

void CompositorPointer::forget()
{
    m_loading = false;
    m_loaded = false;
    m_known = false;
    m_kwin.clear();
    m_pluginName.clear();
    m_dir.reset();
}

} // namespace platform
