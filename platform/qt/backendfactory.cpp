// SPDX-License-Identifier: MIT
#include "platform/qt/backendfactory.h"

#include "platform/nodesktop.h"
#include "platform/qt/platformlog.h"
#include "platform/qt/toolkitbackend.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Keeps the list of registered desktops and makes one by name or by preference. Libraries add
// entries through registerDesktop(); createBackend() looks there first and then falls back on the
// built-in toolkit desktop. chooseDesktop() tries the name asked for, then the candidates in
// order, and ends with a NoDesktop, so its caller gets an object in each case. Registrations must
// come before the choice to count in it.
std::vector<DesktopRegistration>& registrations()
{
    // Built on the first call, so a library that registers while static objects are still being
    // set up finds the list ready.
    static std::vector<DesktopRegistration> list;
    return list;
}

// The pointer goes into the vector: a later registerDesktop() may move the entries, so use it at
// once and don't keep it.
const DesktopRegistration* registration(const char* name)
{
    for (const DesktopRegistration& r : registrations()) {
        if (std::strcmp(r.name, name) == 0)
            return &r;
    }
    return nullptr;
}

// The desktops chosen without being asked for, in the order they are preferred in.
struct Candidate {
    const char* name;
    bool (*isAvailable)();
};

// The order matters: under xcb both tests pass, and x11 wins only by standing first.
const Candidate kCandidates[] = {
    // On the toolkit's own xcb connection.
    {"x11", [] { return QGuiApplication::platformName() == QLatin1String("xcb"); }},
    {"toolkit",
     [] { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }},
};

const char* failureText(BackendFailure failure)
{
    switch (failure) {
    case BackendFailure::None:
        break;
    case BackendFailure::NotBuilt:
        return "not built";
    case BackendFailure::Unreachable:
        return "cannot reach what it runs on";
    case BackendFailure::NotHere:
        return "not for this session";
    }
    return "";
}

} // namespace

void registerDesktop(const DesktopRegistration& desktop)
{
    for (DesktopRegistration& r : registrations()) {
        if (std::strcmp(r.name, desktop.name) == 0) {
            // Only the name's pointer is copied, not its text, so the string must live as long as
            // the entry.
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
        // A registered x11 is already in the list and must not appear twice.
        if (std::find(names.begin(), names.end(), r.name) == names.end())
            names.emplace_back(r.name);
    }
    return names;
}

std::unique_ptr<Backend> createBackend(const std::string& name, BackendFailure* failure)
{
    BackendFailure why = BackendFailure::None;
    std::unique_ptr<Backend> made;
    // A registration goes before the built-in name, so one called "toolkit" would replace
    // ToolkitBackend. The X11 desktop is reached only this way; unregistered, "x11" ends as
    // NotBuilt.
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

DesktopChoice chooseDesktop(const std::string& asked)
{
    DesktopChoice choice;
    const auto passOver = [&](const std::string& name, BackendFailure why) {
        qCDebug(lcPlatform, "desktop %s: %s", name.c_str(), failureText(why));
        // Only the first refusal is kept for the caller; later ones go to the log alone. With
        // "foo" asked for but not registered, passedOver stays "foo" with NotBuilt, even if x11
        // fails after it.
        if (choice.passedOver.empty()) {
            choice.passedOver = name;
            choice.failure = why;
        }
    };
    if (!asked.empty()) {
        BackendFailure why = BackendFailure::None;
        choice.desktop = createBackend(asked, &why);
        if (!choice.desktop)
            passOver(asked, why);
    }
    for (const Candidate& candidate : kCandidates) {
        if (choice.desktop)
            break;
        // Already tried above; a second try would only repeat the failure.
        if (candidate.name == asked)
            continue;
        // Stands when the test below fails; otherwise createBackend() overwrites it.
        BackendFailure why = BackendFailure::NotHere;
        if (candidate.isAvailable())
            choice.desktop = createBackend(candidate.name, &why);
        if (!choice.desktop)
            passOver(candidate.name, why);
    }
    if (!choice.desktop) {
        qCWarning(lcPlatform, "no desktop can be made here: every desktop call fails");
        choice.desktop = std::make_unique<NoDesktop>();
        return choice;
    }
    qCDebug(lcPlatform, "desktop: %s", choice.desktop->name());
    return choice;
}

bool xServerReachable(const char* display)
{
    const DesktopRegistration* x11 = registration("x11");
    return x11 && x11->serverReachable(display);
}

} // namespace platform
