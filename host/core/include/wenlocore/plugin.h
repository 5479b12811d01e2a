// SPDX-License-Identifier: MIT
// What a plug-in library is to the host: its descriptor, create function and object.
#pragma once

#include "wenlocore/export.h"

#include <cstdint>
#include <string>

class QWidget;

namespace Wenlo {

class WENLOCORE_EXPORT Plugin {
public:
    explicit Plugin(unsigned base) : m_base(base) {}
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The plug-in's settings page as a child of `parent`; null when it has none.
    virtual QWidget* createConfigWindow(QWidget* parent);
    // The settings text the host stores and hands back to the create function.
    virtual std::string getConfig();

    unsigned base() const { return m_base; }

private:
    unsigned m_base;
};

using CreatePluginFn = Plugin* (*)(unsigned base, std::uint32_t flag, const char* settings);

struct PluginDescriptor {
    const char* title;
    const char* description;
    const char* version;
    CreatePluginFn create;
    unsigned flags;
};

// The host's core plug-in ("_core"): it keeps the user's global status.
class WENLOCORE_EXPORT CorePlugin : public Plugin {
public:
    explicit CorePlugin(unsigned base) : Plugin(base) {}
    ~CorePlugin() override;
    std::string getConfig() override;

    unsigned globalStatus = 40;
};

// The host's record of one loaded plug-in, the answer to EventFindPlugin.
struct PluginRecord {
    Plugin* plugin = nullptr;
    std::string name;
    const PluginDescriptor* info = nullptr;
    unsigned base = 0;
};

// Status values of the host.
enum : unsigned {
    StatusOffline = 1,
    StatusNA = 10,
    StatusDND = 20,
    StatusAway = 30,
    StatusOnline = 40,
    StatusOccupied = 50,
};

} // namespace Wenlo

#define WENLO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
