// SPDX-License-Identifier: MIT
#include "updateplugin.h"

#include "wenloconfig.h"

#include "headervalue.h"

#include "framework/framework.h"
#include "framework/module.h"
#include "wenlocore/command.h"
#include "wenlocore/contacts.h"
#include "wenlocore/fetch.h"
#include "wenlocore/host.h"
#include "wenlowidgets/balloonmsg.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

const char kVersion[] = WENLO_VERSION;
const std::uint32_t kCheckInterval = 86400; // seconds between two checks without news

const Wenlo::DataDef updateTable[] = {
    {"Time", Wenlo::DataUnsigned, 1, 0},
    {nullptr, 0, 0, 0},
};

std::uint32_t now()
{
    return std::uint32_t(win::time(nullptr));
}

// The user-interface language as the service reads it: space, '%', '&' and '=' as two hex
// digits, everything up to 'w' as itself, and from 'x' on '#' with four hex digits.
std::string encodeLanguageWord(const QString& word)
{
    std::string out;
    char buf[8];
    for (const QChar ch : word) {
        const unsigned c = ch.unicode();
        if (c == 0x20 || c == 0x25 || c == 0x26 || c == 0x3D) {
            std::snprintf(buf, sizeof buf, "%02X", c);
            out += buf;
        } else if (c <= 0x77) {
            out += char(c);
        } else {
            // One group per UTF-16 unit: 'x' (0x78) becomes "#0078", and a character beyond U+FFFF
            // gives two groups, one for each surrogate.
            std::snprintf(buf, sizeof buf, "#%04X", c);
            out += buf;
        }
    }
    return out;
}

std::string requestAddress()
{
    // The translation of this phrase tells the service the language: with the count filled in, "1
    // message" loses its "1 " and "message" is sent.
    QString word = Wenlo::i18n("Message", "%n messages", 1);
    word.remove(QStringLiteral("1 "));
    std::string address = "http://" + Wenlo::updateHost() + "/cgi-bin/update1.pl?v=" + kVersion;
    address += "&os=1";
    address += "&release";
    address += "&l=";
    // A bare '#' would end the query and cut the word off before it reaches the service:
    // it travels escaped, and the service's query decoding gives back the word as encoded.
    for (const char c : encodeLanguageWord(word)) {
        if (c == '#')
            address += "%23";
        else
            address += c;
    }
    return address;
}

} // namespace

UpdatePlugin::UpdatePlugin(unsigned base, const char* config)
    : QObject(), Plugin(base), EventReceiver(Wenlo::EventReceiver::DefaultPriority)
{
    Wenlo::load_data(updateTable, &data, config);
    fetchId = 0;
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &UpdatePlugin::timeout);
    timer->start(60000);
}

UpdatePlugin::~UpdatePlugin()
{
    Wenlo::free_data(updateTable, &data);
}

std::string UpdatePlugin::getConfig()
{
    return Wenlo::save_data(updateTable, &data);
}

void UpdatePlugin::timeout()
{
    if (!Wenlo::getSocketFactory()->isActive())
        return;
    if (fetchId)
        return;
    // With the default Time of 0, the first tick that gets this far sends a request; with 1000000
    // saved, none goes out before 1086400. The cast keeps the sum in the same 32 bits as now().
    if (now() < std::uint32_t(data.Time.value + kCheckInterval))
        return;
    fetchId = Wenlo::fetch(nullptr, requestAddress().c_str(), nullptr, nullptr);
}

void* UpdatePlugin::handleEvent(Wenlo::Event* event)
{
    if (event->type != Wenlo::EventFetchDone)
        return nullptr;
    const auto* result = static_cast<const Wenlo::FetchResult*>(event->payload);
    // With nothing in flight no reply is ours, whatever id it carries.
    if (!result || !fetchId || result->id != fetchId)
        return nullptr;
    const std::string location = Update::headerValue("Location", result->headers);
    if (location.empty()) {
        // Only a 200 without a Location counts as no news. Any other status leaves Time alone, so
        // the next tick can ask again instead of waiting a day.
        if (result->status == 200) {
            data.Time.value = now();
            Wenlo::Event save(Wenlo::EventSaveState);
            save.process();
        }
        fetchId = 0;
        return nullptr;
    }
    // fetchId keeps its value here, which holds off further checks while the balloon is up.
    announceRelease(location);
    return nullptr;
}

void UpdatePlugin::announceRelease(const std::string& location)
{
    QWidget* mainWindow = Wenlo::findMainWindow();
    if (!mainWindow)
        return;
    Wenlo::Command cmd;
    cmd.id = Wenlo::CmdHostCheckUpdates;
    Wenlo::Event find(Wenlo::EventFindCommandWidget, &cmd);
    auto* widget = static_cast<QWidget*>(find.process());
    if (!widget)
        return;
    detailsUrl = location;
    QStringList buttons;
    buttons.append(Wenlo::i18n("Show details"));
    buttons.append(Wenlo::i18n("Remind later"));
    Wenlo::raiseWindow(mainWindow);
    auto* msg = new BalloonMsg(nullptr, Wenlo::i18n("New version Wenlo is released"), buttons,
                               widget, nullptr, false, true);
    connect(msg, &BalloonMsg::action, this, &UpdatePlugin::showDetails);
    connect(msg, &QObject::destroyed, this, &UpdatePlugin::msgDestroyed);
    msg->show();
}

void UpdatePlugin::showDetails(int n, void*)
{
    // Button 0 is "Show details", the first one appended; any other answer only puts off the next
    // check by a day.
    if (n == 0) {
        Wenlo::Event open(Wenlo::EventOpenUrl, const_cast<char*>(detailsUrl.c_str()));
        open.process();
    }
    data.Time.value = now();
    // Cleared only after process() returns, since the event carries a pointer into this string.
    detailsUrl.clear();
    fetchId = 0;
    Wenlo::Event save(Wenlo::EventSaveState);
    save.process();
}

void UpdatePlugin::msgDestroyed()
{
    data.Time.value = now();
    fetchId = 0;
}

WENLO_PLUGIN_DESCRIPTOR("Update", "Plugin provides notifications about update Wenlo software",
                        Wenlo::createPlugin<UpdatePlugin>, 0)
