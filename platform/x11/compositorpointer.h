// SPDX-License-Identifier: MIT
// Where KWin says the pointer is, for an X client under XWayland.
//
// XWayland stops following the pointer once it leaves the X windows for a Wayland surface,
// and after any motion over an X window it says nothing of the leaving: the pointer stays
// over that window for every X client. No Wayland protocol tells a client where the pointer
// is outside its own surfaces, but KWin runs scripts that can read its cursor and call back
// over the session bus. While the X side believes the pointer is over one of our windows,
// one small script of ours stays loaded in KWin and sends the cursor's place whenever it
// moves, at most five times a second and always once it rests. Elsewhere nothing is loaded
// and nothing is asked. Where there is no KWin, or it does not answer, this knows nothing
// and the X side's answer stands.
#pragma once

#include "platform/winapi.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QTemporaryDir;

namespace platform {

class WENLO_PLATFORM_EXPORT CompositorPointer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.wenlo.CompositorPointer")

public:
    using Clock = std::chrono::steady_clock;

    CompositorPointer();
    // Unloads the script and removes its file.
    ~CompositorPointer() override;

    // Whether the cursor's place is wanted from now on. Loading happens in the background;
    // the first answer comes a few milliseconds after the script runs.
    void follow(bool on);
    bool following() const { return m_follow; }
    // The compositor's last answer where it came after `since`; false where there is none.
    bool position(Clock::time_point since, POINT* point) const;

    // The script for a receiver at `service` (a unique bus name, ":1.42"), or empty where
    // the name is not one: nothing but that name goes into the script's fixed text.
    static QByteArray script(const QString& service);
    // The name the script is loaded under in KWin and its file, while it is.
    QString pluginName() const { return m_pluginName; }
    QString scriptFile() const;

public Q_SLOTS:
    // For the script's call: `x` and `y` on the X root, from KWin only.
    Q_SCRIPTABLE void moved(int x, int y);

private:
    void load();
    void unload();
    void forget();

    bool m_follow = false;
    // Asked for the compositor's name, loading or loaded.
    bool m_loading = false;
    bool m_loaded = false;
    // Once nobody owns KWin's name, nothing is asked until somebody does.
    bool m_absent = false;
    // The unique name that owned KWin's name when the script was loaded: the only sender
    // whose calls count.
    QString m_kwin;
    QString m_pluginName;
    std::unique_ptr<QTemporaryDir> m_dir;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_registered = false;
    bool m_known = false;
    POINT m_at{};
    Clock::time_point m_when{};
};

} // namespace platform
