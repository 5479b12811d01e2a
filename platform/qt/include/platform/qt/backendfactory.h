// SPDX-License-Identifier: MIT
// The desktops this build can run on, made by name, so that the program choosing one
// needs to know neither their classes nor which of them were built.
#pragma once

#include "platform/backend.h"

#include <memory>
#include <string>

namespace win {

// What a desktop is made with. Only the simulated desktop takes these: the others have
// the real clock and the user's own folders.
struct BackendOptions {
    // Its tick count and clock follow the real ones (else they move only when told).
    bool followsRealClock = false;
    // The folder it reports as the application-data folder.
    std::u16string appDataFolder;
};

enum class BackendFailure {
    None,
    // This build has no desktop of that name.
    NotBuilt,
    // The desktop exists, but what it runs on cannot be reached (no X11 connection).
    Unreachable,
};

// "x11": the X11 desktop, on the toolkit's xcb connection (make it after the
// QGuiApplication and destroy it before); "sim": a simulated desktop at the present time;
// "toolkit": the toolkit's windows alone, without desktop effects. Null, with `failure`
// saying why, when it cannot be made.
WENLO_PLATFORM_EXPORT std::unique_ptr<Backend> createBackend(const std::string& name,
                                                             const BackendOptions& options = {},
                                                             BackendFailure* failure = nullptr);

// Whether an X server takes a connection at `display` (null: $DISPLAY), for choosing the
// toolkit's platform before it exists; false in a build without the X11 desktop.
WENLO_PLATFORM_EXPORT bool xServerReachable(const char* display);

// A desktop built into a library of its own, which registers it here when it is loaded:
// the factory then makes it by name without knowing its class.
struct DesktopRegistration {
    const char* name;
    // Null when what the desktop runs on cannot be reached.
    std::unique_ptr<Backend> (*create)();
    // Whether its display server takes a connection at `display` (null: the default one).
    bool (*serverReachable)(const char* display);
};
// A second registration of the same name replaces the first.
WENLO_PLATFORM_EXPORT void registerDesktop(const DesktopRegistration& desktop);

} // namespace win
