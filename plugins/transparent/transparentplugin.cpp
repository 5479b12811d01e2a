// SPDX-License-Identifier: MIT
#include "transparentplugin.h"

#include "transparentcfg.h"

#include "framework/framework.h"
#include "framework/module.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

using namespace Wenlo;

namespace {

constexpr std::uint32_t FadeInTime = 300; // to opaque, on activation
constexpr std::uint32_t FadeOutTime = 1000; // to translucent, on deactivation
constexpr int TickInterval = 10;

const DataDef transparentTable[] = {
    {"Transparency", DataUnsigned, 1, 60},
    {"IfInactive", DataBool, 1, 1},
    {nullptr, 0, 0, 0},
};

// Found once by the create function; the module it lives in is never released.
win::PFN_SetLayeredWindowAttributes setLayeredWindowAttributes = nullptr;

void setAlpha(QWidget* main, std::uint32_t alpha)
{
    setLayeredWindowAttributes(handleOf(main), 0, win::BYTE(alpha), win::LWA_ALPHA);
}

Plugin* createTransparentPlugin(unsigned base, std::uint32_t flag, const char* config)
{
    return createCatching([&]() -> Plugin* {
        if (win::HMODULE user32 = win::LoadLibraryA("user32.dll")) {
            // A pointer found by an earlier call stays: the object made then still uses it.
            // Through void (*)(), which casts to any function type without a warning.
            if (auto fn = reinterpret_cast<win::PFN_SetLayeredWindowAttributes>(
                    reinterpret_cast<void (*)()>(
                        win::GetProcAddress(user32, "SetLayeredWindowAttributes"))))
                setLayeredWindowAttributes = fn;
            else
                return nullptr;
        }
        if (!setLayeredWindowAttributes)
            return nullptr;
        return createPlugin<TransparentPlugin>(base, flag, config);
    });
}

} // namespace

WENLO_PLUGIN_DESCRIPTOR("Transparent",
                        "Plugin provides windows transparency\n"
                        "This plugin works only on Windows 2000 or Windows XP",
                        createTransparentPlugin, 0)

TransparentPlugin::TransparentPlugin(unsigned base, const char* config)
    : QObject(nullptr), Plugin(base), EventReceiver(DefaultPriority)
{
    load_data(transparentTable, &data, config);
    if (data.Transparency.value > 100)
        data.Transparency.value = 100;
    // A failure (std::bad_alloc) must not leave the main window layered when it goes on
    // to the create function.
    auto undo = undoOnFailure([this] { takeDown(); });
    setState();
    undo.dismiss();
}

TransparentPlugin::~TransparentPlugin()
{
    takeDown();
}

void TransparentPlugin::takeDown()
{
    if (QWidget* main = findMainWindow()) {
        const win::HWND hwnd = handleOf(main);
        win::SetWindowLongW(hwnd, win::GWL_EXSTYLE,
                            win::GetWindowLongW(hwnd, win::GWL_EXSTYLE) & 0xFFF7FFFF);
    }
    delete timer;
    timer = nullptr;
    free_data(transparentTable, &data);
}

QWidget* TransparentPlugin::createConfigWindow(QWidget* parent)
{
    return new TransparentCfg(parent, this);
}

std::string TransparentPlugin::getConfig()
{
    return save_data(transparentTable, &data);
}

void* TransparentPlugin::handleEvent(Event* event)
{
    if (event->type == EventHostReady)
        setState();
    return nullptr;
}

std::uint32_t TransparentPlugin::alphaFor(std::uint32_t transparency)
{
    const std::uint32_t alpha = (25600 - 256 * transparency) / 100;
    return alpha >= 255 ? 255 : alpha;
}

void TransparentPlugin::setState()
{
    QWidget* main = findMainWindow();
    if (!main)
        return;
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &TransparentPlugin::tick);
        main->installEventFilter(this);
        const win::HWND hwnd = handleOf(main);
        win::SetWindowLongW(hwnd, win::GWL_EXSTYLE,
                            win::GetWindowLongW(hwnd, win::GWL_EXSTYLE) | win::WS_EX_LAYERED);
        // Invisible until the first tick of the fade below draws it.
        setAlpha(main, 0);
        win::RedrawWindow(hwnd, nullptr, nullptr, win::RDW_UPDATENOW);
        main->setMouseTracking(true);
        active = !main->isActiveWindow();
    }
    const bool isActive = main->isActiveWindow();
    if (isActive == active) {
        // A running fade goes on and overrides this with its next tick.
        setAlpha(main, active ? 255 : alphaFor(data.Transparency.value));
        return;
    }
    active = isActive;
    fadeStart = win::GetTickCount();
    timer->start(TickInterval);
}

void TransparentPlugin::tick()
{
    if (!timer)
        return;
    QWidget* main = findMainWindow();
    if (!main) {
        timer->stop();
        return;
    }
    const std::uint32_t duration = active ? FadeInTime : FadeOutTime;
    // Unsigned difference: right across a wrap of the counter. Taking the position from
    // the clock rather than counting ticks keeps the fade's length when ticks come late.
    std::uint32_t elapsed = win::GetTickCount() - fadeStart;
    if (elapsed >= duration) {
        timer->stop();
        elapsed = duration;
    }
    const std::uint32_t v = active ? duration - elapsed : elapsed;
    setAlpha(main, alphaFor(data.Transparency.value * v / duration));
}

bool TransparentPlugin::eventFilter(QObject* watched, QEvent* event)
{
    if (data.IfInactive.value) {
        switch (event->type()) {
        case QEvent::Show:
            if (findMainWindow())
                setState();
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            setState();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
