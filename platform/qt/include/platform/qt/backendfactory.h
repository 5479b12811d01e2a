// SPDX-License-Identifier: MIT
// The desktops this build can run on, made by name, so that the program choosing one
// needs to know neither their classes nor which of them were built.
#pragma once

#include "platform/backend.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class BackendFailure {
    None,
    // This build has no desktop of that name.
    NotBuilt,
    // The desktop exists, but what it runs on cannot be reached (no X11 connection).
    Unreachable,
    // The desktop is not for this session (the X11 desktop where Qt does not run on xcb).
    NotHere,
};

// "x11": the X11 desktop, on the toolkit's xcb connection (make it after the
// QGuiApplication and destroy it before); "toolkit": the toolkit's windows alone, without
// desktop effects; any other name a registered desktop's. Null, with `failure` saying
// why, when it cannot be made.
WENLO_PLATFORM_EXPORT std::unique_ptr<Backend> createBackend(const std::string& name,
                                                             BackendFailure* failure = nullptr);

// The names createBackend() knows: x11 (whether this build has it or not) and toolkit,
// then the other registered desktops.
WENLO_PLATFORM_EXPORT std::vector<std::string> desktopNames();

// The desktop the host runs on, from an ordered list of candidates: x11 where Qt runs on
// its xcb platform, else toolkit where there is a QGuiApplication. The first candidate
// that is available and can be made is the one kept; the one named in `asked`, when not
// empty, is tried before them all (whether it is available or not: the user asked for
// it). Where none can be made, a NoDesktop, with a warning. The choice and why each
// candidate before it was passed over go to the log (platformlog.h).
struct DesktopChoice {
    std::unique_ptr<Backend> desktop;
    // The desktop asked for, or else the first candidate, when it is not the one made:
    // its name and why.
    std::string passedOver;
    BackendFailure failure = BackendFailure::None;
};
WENLO_PLATFORM_EXPORT DesktopChoice chooseDesktop(const std::string& asked = {});

// Whether an X server takes a connection at `display` (null: $DISPLAY), for choosing the
// toolkit's platform before it exists; false in a build without the X11 desktop.
WENLO_PLATFORM_EXPORT bool xServerReachable(const char* display);

// A desktop built into a library of its own, which registers it here when it is loaded:
// the factory then makes it by name without knowing its class.
struct DesktopRegistration {
    const char* name;
    // Null when what the desktop runs on cannot be reached.
    std::unique_ptr<Backend> (*create)();
    // Whether its display server takes a connection at `display` (null: the default one);
    // null for a desktop without a display server.
    bool (*serverReachable)(const char* display);
};
// A second registration of the same name replaces the first.
WENLO_PLATFORM_EXPORT void registerDesktop(const DesktopRegistration& desktop);

} // namespace platform
