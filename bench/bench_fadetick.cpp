// SPDX-License-Identifier: MIT
// The fades of the transparent plug-in on the real X server that DISPLAY names, in the
// host with its X11 desktop: how many context switches the whole process (every thread,
// the toolkit's event reader included) makes per tick over one whole fade, from the
// activation that starts it to the tick that ends it, and every alpha value the fade
// hands the server. A tick needs its timer's wake-up and one request; whatever else a
// tick waits for or wakes up to shows here. Wants a compositing manager, which is what
// makes the server's opacity matter (tools/bench starts xcompmgr).
#include "stats.h"

#include "host.h"
#include "mainwindow.h"

#include "framework/framework.h"
#include "platform/backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Switches of every thread of the process so far, ended threads included, and those of
// the GUI thread alone, where the ticks run (the toolkit's event reader wakes on its own
// for what the server sends back).
struct Switches {
    long voluntary = 0;
    long involuntary = 0;
    long gui = 0;

    static Switches now()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return {ru.ru_nvcsw, ru.ru_nivcsw, guiThread()};
    }

    static long guiThread()
    {
        static const std::string path = "/proc/self/task/" + std::to_string(getpid()) + "/status";
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f)
            return -1;
        long sum = 0;
        char line[128];
        while (std::fgets(line, sizeof line, f)) {
            long n = 0;
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1
                || std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1)
                sum += n;
        }
        std::fclose(f);
        return sum;
    }
};

// The value of _NET_WM_WINDOW_OPACITY on the server, or -1 when there is none.
long serverOpacity(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_WM_WINDOW_OPACITY";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr),
        &std::free);
    if (!atom)
        return -1;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(window->winId()), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return -1;
    return long(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
}

bool compositorRuns()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_WM_CM_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr),
        &std::free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

// Counts the main window's activation changes: a window manager may hand the focus back
// and forth, and a fade turned back half-way is not one whole fade.
class ActivationChanges : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            ++count;
        return false;
    }
};

bool waitActive(QWidget* w, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!w->isActiveWindow() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return w->isActiveWindow();
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Wenlo::Host> host;
    QWidget other;
    QTimer* timer = nullptr;
    std::string error;

    Fixture()
    {
        Wenlo::HostOptions options;
        options.desktop = QStringLiteral("x11");
        options.configPath = dir.filePath(QStringLiteral("wenlo.conf"));
        options.pluginFiles << QStringLiteral(WENLO_PLUGIN_DIR "/transparent.so");
        host = std::make_unique<Wenlo::Host>(options);
        if (!host->start() || !host->mainWindow()) {
            error = "the host did not start with transparent.so";
            return;
        }
        Wenlo::LoadedPlugin* p = host->loader().find("transparent");
        auto* object = p ? dynamic_cast<QObject*>(p->record.plugin) : nullptr;
        timer = object ? object->findChild<QTimer*>() : nullptr;
        if (!timer) {
            error = "the transparent plug-in has no fade timer";
            return;
        }
        other.setWindowTitle(QStringLiteral("other"));
        other.setGeometry(700, 100, 200, 150);
        other.show();
        QWidget* main = host->mainWindow();
        main->activateWindow();
        if (!waitActive(main, 5000))
            error = "the main window did not become active";
    }
};

// One fade per iteration: to opaque (300 ms, the main window activated) or to translucent
// (1000 ms, the other window activated), after resting at the other end.
void BM_FadeOnServer(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (tools/bench starts a private one)");
        return;
    }
    if (!compositorRuns()) {
        state.SkipWithError("needs a compositing manager (tools/bench starts xcompmgr)");
        return;
    }
    const bool toOpaque = state.range(0) == 300;
    Fixture f;
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    QWidget* main = f.host->mainWindow();
    const win::HWND hwnd = Wenlo::handleOf(main);
    QWidget* from = toOpaque ? &f.other : main;
    QWidget* to = toOpaque ? main : &f.other;

    // What each tick handed the server, read right after it from the desktop's own record
    // (no request): a tick runs the plug-in's slot first, then this one.
    std::bitset<256> values;
    long ticks = 0;
    QObject::connect(f.timer, &QTimer::timeout, f.timer, [&] {
        win::BYTE alpha = 0;
        win::DWORD flags = 0;
        if (win::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags))
            values.set(alpha);
        ++ticks;
    });

    std::vector<double> perTick;
    std::vector<double> voluntaryPerTick;
    std::vector<double> guiPerTick;
    std::size_t fewest = 256;
    long totalTicks = 0;
    long lastAlpha = -1;
    ActivationChanges changes;
    main->installEventFilter(&changes);
    long retried = 0;
    for (auto _ : state) {
        Switches before;
        Switches after;
        for (int attempt = 0;; ++attempt) {
            state.PauseTiming();
            from->activateWindow();
            if (!waitActive(from, 5000)) {
                state.SkipWithError("the window did not change its activation");
                return;
            }
            while (f.timer->isActive())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // Let what the fade and the activation set off settle.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 200)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            values.reset();
            ticks = 0;
            changes.count = 0;
            state.ResumeTiming();

            before = Switches::now();
            to->activateWindow();
            QElapsedTimer t;
            t.start();
            // The fade starts when the toolkit hears of the activation, and ends with its
            // tick.
            while (!f.timer->isActive() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            while (f.timer->isActive() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            after = Switches::now();
            if (f.timer->isActive() || ticks == 0) {
                state.SkipWithError("the fade did not run to its end");
                return;
            }
            if (changes.count == 1)
                break;
            if (attempt == 4) {
                state.SkipWithError("the window manager kept moving the focus during the fade");
                return;
            }
            ++retried;
        }
        const long all
            = (after.voluntary - before.voluntary) + (after.involuntary - before.involuntary);
        perTick.push_back(double(all) / double(ticks));
        voluntaryPerTick.push_back(double(after.voluntary - before.voluntary) / double(ticks));
        guiPerTick.push_back(double(after.gui - before.gui) / double(ticks));
        fewest = std::min(fewest, values.count());
        totalTicks += ticks;
        lastAlpha = serverOpacity(main);
    }
    main->removeEventFilter(&changes);
    state.counters["fades retried"] = double(retried);
    std::sort(perTick.begin(), perTick.end());
    std::sort(voluntaryPerTick.begin(), voluntaryPerTick.end());
    std::sort(guiPerTick.begin(), guiPerTick.end());
    state.counters["switches/tick min"] = perTick.front();
    state.counters["switches/tick"] = perTick[perTick.size() / 2];
    state.counters["switches/tick max"] = perTick.back();
    state.counters["voluntary/tick"] = voluntaryPerTick[voluntaryPerTick.size() / 2];
    state.counters["gui thread/tick min"] = guiPerTick.front();
    state.counters["gui thread/tick"] = guiPerTick[guiPerTick.size() / 2];
    state.counters["gui thread/tick max"] = guiPerTick.back();
    state.counters["ticks"] = double(totalTicks) / double(perTick.size());
    state.counters["alpha values"] = double(fewest);
    // The end value as the server holds it, in the property's 32-bit spread.
    state.counters["server alpha"] = lastAlpha < 0 ? -1.0 : double(lastAlpha & 0xFF);
    f.host->stop();
}
BENCHMARK(BM_FadeOnServer)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return benchstats::runBenchmarks(argc, argv);
}
