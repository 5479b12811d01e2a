// SPDX-License-Identifier: MIT
#include "idlewatchplugin.h"

#include "idlewatchconfig.h"

#include "framework/framework.h"
#include "framework/module.h"

#include <QTimer>

using namespace Wenlo;

namespace {

// Every ten seconds a timer compares the time since the last input with two limits, moves the
// global status to Away and then N/A, and puts the saved status back once input returns. timeout()
// decides, idleSeconds() measures, and applyStatus() hands the result to the clients and announces
// it. The settings page writes into the same record that timeout() reads, so a change counts from
// the next tick. The table below, in the order of IdleWatchData's fields, drives loading, saving
// and freeing that record.
const DataDef idleWatchTable[] = {
    {"AwayTime", DataUnsigned, 1, 3}, {"EnableAway", DataBool, 1, 1},
    {"NATime", DataUnsigned, 1, 10},  {"EnableNA", DataBool, 1, 1},
    {"DisableAlert", DataBool, 1, 1}, {nullptr, 0, 0, 0},
};

// Shared by every object of this library, like the platform entry point it caches.
win::PFN_GetLastInputInfo lastInputInfo = nullptr;
// State for the fallback in idleSeconds(). While this is false the first sample counts as a
// movement, so idle time starts at 0 instead of being measured from a zero timestamp.
bool cursorSeen = false;
win::POINT lastCursor;
std::time_t lastCursorMove = 0;

} // namespace

WENLO_PLUGIN_DESCRIPTOR("IdleWatch", "Plugin provides set away and N/A status after some idle time",
                        createPlugin<IdleWatchPlugin>, 0)

IdleWatchPlugin::IdleWatchPlugin(unsigned base, const char* settings)
    : QObject(nullptr), Plugin(base), EventReceiver(2048)
{
    load_data(idleWatchTable, &data, settings);

    // Only a module that is already in the process counts; nothing is loaded for this.
    lastInputInfo = nullptr;
    if (win::HMODULE user32 = win::GetModuleHandleA("user32"))
        // Through void (*)(), which casts to any function type without a warning.
        lastInputInfo = reinterpret_cast<win::PFN_GetLastInputInfo>(
            reinterpret_cast<void (*)()>(win::GetProcAddress(user32, "GetLastInputInfo")));

    char coreName[] = "_core";
    Event e(EventFindPlugin, coreName);
    if (auto* record = static_cast<PluginRecord*>(e.process()))
        corePlugin = dynamic_cast<CorePlugin*>(record->plugin);

    awayByIdle = false;
    naByIdle = false;

    idleTimer = new QTimer(this);
    connect(idleTimer, &QTimer::timeout, this, &IdleWatchPlugin::timeout);
    idleTimer->start(10000);
}

IdleWatchPlugin::~IdleWatchPlugin()
{
    free_data(idleWatchTable, &data);
}

QWidget* IdleWatchPlugin::createConfigWindow(QWidget* parent)
{
    return new IdleWatchConfig(parent, this);
}

std::string IdleWatchPlugin::getConfig()
{
    return save_data(idleWatchTable, &data);
}

bool IdleWatchPlugin::idleSeconds(std::uint32_t* seconds)
{
    if (lastInputInfo) {
        win::LASTINPUTINFO lii{};
        lii.cbSize = 8;
        // A query that fails leaves the record as it was: its zero would make the idle
        // time the whole time since the machine started.
        if (!lastInputInfo(&lii))
            return false;
        *seconds = (win::GetTickCount() - lii.dwTime) / 1000;
        return true;
    }

    win::POINT p{};
    win::GetCursorPos(&p);
    const std::time_t now = win::time(nullptr);
    if (!cursorSeen || p.x != lastCursor.x || p.y != lastCursor.y) {
        cursorSeen = true;
        lastCursor = p;
        lastCursorMove = now;
    }
    *seconds = std::uint32_t(now - lastCursorMove);
    return true;
}

void IdleWatchPlugin::timeout()
{
    // Without the host's core plug-in there is no global status to watch or change.
    if (!corePlugin)
        return;

    // No idle time known, no change: a guess would switch the status and back again,
    // and the contacts would see both.
    std::uint32_t idle = 0;
    if (!idleSeconds(&idle))
        return;
    const std::uint32_t awaySecs = data.awayTime.value * 60;
    const std::uint32_t naSecs = data.naTime.value * 60;
    const bool enableAway = data.enableAway.value != 0;
    const bool enableNA = data.enableNA.value != 0;

    if ((awayByIdle && enableAway && idle < awaySecs) || (naByIdle && enableNA && idle < naSecs)) {
        awayByIdle = false;
        naByIdle = false;
        applyStatus(savedStatus);
        return;
    }

    if (!awayByIdle) {
        if (naByIdle)
            return;
        if (enableAway && idle > awaySecs) {
            const std::uint32_t s = corePlugin->globalStatus;
            if (s == StatusAway || s == StatusNA || s == StatusOffline)
                return;
            savedStatus = s;
            awayByIdle = true;
            applyStatus(StatusAway);
            return;
        }
    }

    if (naByIdle || !enableNA || idle <= naSecs)
        return;
    const std::uint32_t s = corePlugin->globalStatus;
    if (s == StatusNA || s == StatusOffline)
        return;
    // After an automatic Away the status to come back to is the one from before it.
    if (!awayByIdle)
        savedStatus = s;
    naByIdle = true;
    applyStatus(StatusNA);
}

void IdleWatchPlugin::applyStatus(std::uint32_t status)
{
    // A client's setStatus may add or drop clients, so the count is asked every time.
    ContactList* contacts = getContacts();
    for (unsigned i = 0; i < contacts->nClients(); ++i) {
        Client* client = contacts->getClient(i);
        if (client && client->followsGlobalStatus)
            client->setStatus(status, true);
    }
    // Set before the event goes out, so that its receivers read the new status.
    corePlugin->globalStatus = status;
    Event e(EventStatusChanged);
    e.process();
}

void* IdleWatchPlugin::handleEvent(Event* event)
{
    if (event->type != EventOnlineAlertQuery || !data.disableAlert.value)
        return nullptr;
    ContactList* contacts = getContacts();
    for (unsigned i = 0; i < contacts->nClients(); ++i) {
        Client* client = contacts->getClient(i);
        if (!client || !client->followsGlobalStatus)
            continue;
        // The first client that follows the global status decides alone: Online or Offline gives
        // no answer, and another status is returned as the answer.
        if (client->status == StatusOnline || client->status == StatusOffline)
            return nullptr;
        return intPayload(client->status);
    }
    return nullptr;
}
