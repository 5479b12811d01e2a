// SPDX-License-Identifier: MIT
#include "platform/qt/backendfactory.h"

#include "platform/qt/toolkitbackend.h"

#include <algorithm>
#include <cstring>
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

std::vector<std::string> desktopNames()
{
    std::vector<std::string> names{"x11", "toolkit"};
    for (const DesktopRegistration& r : registrations()) {
        if (std::find(names.begin(), names.end(), r.name) == names.end())
            names.emplace_back(r.name);
    }
    return names;
}

std::unique_ptr<Backend> createBackend(const std::string& name, BackendFailure* failure)
{
    BackendFailure why = BackendFailure::None;
    std::unique_ptr<Backend> made;
    if (const DesktopRegistration* registered = registration(name.c_str())) {
        made = registered->create();
        if (!made)
            why = BackendFailure::Unreachable;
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
