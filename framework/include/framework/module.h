// SPDX-License-Identifier: MIT
// What a plug-in library exports: GetPluginInfo, and through the descriptor it returns, the
// create function that makes the library's one plug-in object.
#pragma once

#include "wenloconfig.h"
#include "wenlocore/plugin.h"

#include <QScopeGuard>

#include <concepts>
#include <cstdint>
#include <new>

namespace Wenlo {

// Runs `make` for a create function. Nothing may be thrown at the host: whatever `make`
// throws (std::bad_alloc above all) makes no plug-in, and the host gets null.
template<class Make> Plugin* createCatching(Make make) noexcept
{
    try {
        return make();
    } catch (...) {
        return nullptr;
    }
}

// For a plug-in's constructor: runs `undo` when a later step throws, so that the failure goes
// on to the create function without leaving the steps done so far behind; dismiss() it at
// the end. What `undo` throws in turn is dropped: one failure is on its way already.
template<class Undo> auto undoOnFailure(Undo undo)
{
    return qScopeGuard([undo]() noexcept {
        try {
            undo();
        } catch (...) {
        }
    });
}

// The create function of a plug-in class made from the host's base and its saved settings
// text, or from the base alone where the class reads no settings. The second argument
// means nothing to any plug-in.
template<class P> Plugin* createPlugin(unsigned base, std::uint32_t, const char* settings) noexcept
{
    return createCatching([&]() -> Plugin* {
        if constexpr (std::constructible_from<P, unsigned, const char*>)
            return new (std::nothrow) P(base, settings);
        else
            return new (std::nothrow) P(base);
    });
}

} // namespace Wenlo

// Defines the library's one export, GetPluginInfo, returning its descriptor: the title,
// the description, the release of this build, the create function and the host's flags.
// The descriptor is constant data, set up before any code runs, so the call has no side
// effects however often it is made.
#define WENLO_PLUGIN_DESCRIPTOR(title, description, create, flags)                                 \
    WENLO_PLUGIN_EXPORT const Wenlo::PluginDescriptor* GetPluginInfo()                             \
    {                                                                                              \
        static constexpr Wenlo::PluginDescriptor descriptor                                        \
            = {title, description, WENLO_VERSION, create, flags};                                  \
        return &descriptor;                                                                        \
    }
