// SPDX-License-Identifier: MIT
#include "platform/qt/backendfactory.h"

#include "platform/qt/toolkitbackend.h"
#include "platform/sim/simdesktop.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace win {

namespace {

std::vector<DesktopRegistration>& registrations()
{
    static std::vector<DesktopRegistration> list;
    return list;
}

const DesktopRegistration* registration(const char* name)
{
    for (const DesktopRegistration& r : registrations()) {
        if (std::strcmp(r.name, name) == 0)
            return &r;
    }
    return nullptr;
}

} // namespace

void registerDesktop(const DesktopRegistration& desktop)
{
    for (DesktopRegistration& r : registrations()) {
        if (std::strcmp(r.name, desktop.name) == 0) {
            r = desktop;
            return;
        }
    }
    registrations().push_back(desktop);
}

std::unique_ptr<Backend> createBackend(const std::string& name, const BackendOptions& options,
                                       BackendFailure* failure)
{
    BackendFailure why = BackendFailure::None;
    std::unique_ptr<Backend> made;
    if (const DesktopRegistration* registered = registration(name.c_str())) {
        made = registered->create();
        if (!made)
            why = BackendFailure::Unreachable;
    } else if (name == "sim") {
        auto sim = std::make_unique<SimDesktop>();
        sim->setTime(std::time(nullptr));
        sim->setFollowsRealClock(options.followsRealClock);
        sim->setAppDataFolder(options.appDataFolder);
        made = std::move(sim);
    } else if (name == "toolkit") {
        made = std::make_unique<ToolkitBackend>();
    } else {
        why = BackendFailure::NotBuilt;
    }
    if (failure)
        *failure = why;
    return made;
}

bool xServerReachable(const char* display)
{
    const DesktopRegistration* x11 = registration("x11");
    return x11 && x11->serverReachable(display);
}

} // namespace win
