// SPDX-License-Identifier: MIT
// The Wayland protocol ext_idle_notifier_v1 on a connection of its own (beside the
// toolkit's, whatever platform that is on). The protocol tells when the user has been idle
// for a timeout and when input comes back, not an idle time; one short notification is
// enough: while it reports idle, the last input was the timeout before its "idled" event.
#include "platform/qt/sessionidle.h"

#include "ext-idle-notify-v1-client-protocol.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include <poll.h>

namespace platform {

namespace {

// The idle time is known to within this much; an active user costs two events per pause
// as long.
constexpr uint32_t kTimeoutMs = 2000;

class ExtIdle : public SessionIdle {
public:
    ExtIdle() = default;
    ~ExtIdle() override
    {
        m_readable.reset();
        if (m_notification)
            ext_idle_notification_v1_destroy(m_notification);
        if (m_notifier)
            ext_idle_notifier_v1_destroy(m_notifier);
        if (m_seat)
            wl_seat_destroy(m_seat);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_display)
            wl_display_disconnect(m_display);
    }
    ExtIdle(const ExtIdle&) = delete;
    ExtIdle& operator=(const ExtIdle&) = delete;

    const char* name() const override { return "ext_idle_notifier_v1"; }

    bool connect()
    {
        // Not the library's default socket name: only a session that names its compositor.
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
            return false;
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return false;
        m_registry = wl_display_get_registry(m_display);
        static const wl_registry_listener registryListener
            = {&ExtIdle::global, &ExtIdle::globalRemove};
        wl_registry_add_listener(m_registry, &registryListener, this);
        if (wl_display_roundtrip(m_display) < 0 || !m_seat || !m_notifier)
            return false;
        m_notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, kTimeoutMs, m_seat);
        static const ext_idle_notification_v1_listener notificationListener
            = {&ExtIdle::idled, &ExtIdle::resumed};
        ext_idle_notification_v1_add_listener(m_notification, &notificationListener, this);
        if (wl_display_roundtrip(m_display) < 0)
            return false;
        // Events are taken as they come, so the time of "idled" is the time it was sent.
        m_readable = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display),
                                                       QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                         [this] { dispatch(); });
        return true;
    }

    bool msSinceInput(std::uint64_t* ms) override
    {
        dispatch();
        if (m_broken)
            return false;
        *ms = m_idle ? kTimeoutMs + std::uint64_t(m_since.elapsed()) : 0;
        return true;
    }

private:
    void dispatch()
    {
        if (m_broken)
            return;
        if (wl_display_prepare_read(m_display) == 0) {
            if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(m_display);
            } else {
                pollfd pfd = {wl_display_get_fd(m_display), POLLIN, 0};
                if (::poll(&pfd, 1, 0) > 0)
                    wl_display_read_events(m_display);
                else
                    wl_display_cancel_read(m_display);
            }
        }
        if (wl_display_dispatch_pending(m_display) < 0 || wl_display_get_error(m_display)) {
            // The compositor went away: nothing more will come on this connection.
            m_broken = true;
            if (m_readable)
                m_readable->setEnabled(false);
        }
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t)
    {
        auto* self = static_cast<ExtIdle*>(data);
        if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            self->m_seat
                = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!self->m_notifier
                 && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
            self->m_notifier = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    static void idled(void* data, ext_idle_notification_v1*)
    {
        auto* self = static_cast<ExtIdle*>(data);
        self->m_idle = true;
        self->m_since.start();
    }
    static void resumed(void* data, ext_idle_notification_v1*)
    {
        static_cast<ExtIdle*>(data)->m_idle = false;
    }

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
    std::unique_ptr<QSocketNotifier> m_readable;
    bool m_idle = false;
    bool m_broken = false;
    QElapsedTimer m_since;
};

} // namespace

std::unique_ptr<SessionIdle> extIdleNotifier()
{
    auto idle = std::make_unique<ExtIdle>();
    if (!idle->connect())
        return nullptr;
    return idle;
}

} // namespace platform
