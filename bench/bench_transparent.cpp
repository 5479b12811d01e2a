// SPDX-License-Identifier: MIT
// The fade of the transparent plug-in: the cost of one step (on the simulated desktop, so
// without a round trip to a window system) with the heap allocations it makes, and, at the
// default 60 %, how many distinct alpha values a whole fade delivers when its 10 ms timer
// runs for real, and how long after its start it delivers the last one.
#include "stats.h"

#include "transparentplugin.h"

#include "platform/qt/windowbridge.h"
#include "platform/sim/simdesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdlib>

WENLO_PLUGIN_EXPORT const Wenlo::PluginDescriptor* GetPluginInfo();
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {

// Allocations of the thread that makes them: on a real desktop the toolkit's event-reader
// thread allocates for the events it queues while the ticks run.
thread_local long g_allocations = 0;

class MainWindow : public QWidget {
    Q_OBJECT
};

// A simulated desktop whose tick count is the real monotonic clock when asked, and that
// keeps the set of alpha values it was given and when it was given the last one instead of
// a growing history. The first tick count asked for after reset() is the fade's start.
class FadeDesktop : public platform::SimDesktop {
public:
    win::DWORD tickCount() const override
    {
        if (!realClock)
            return SimDesktop::tickCount();
        using namespace std::chrono;
        const auto now = win::DWORD(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        if (!started) {
            started = true;
            start = now;
        }
        return now;
    }
    bool setLayeredAlpha(win::HWND, win::BYTE alpha, win::DWORD) override
    {
        ++calls;
        values.set(alpha);
        const win::DWORD now = tickCount();
        longestGap = std::max(longestGap, win::DWORD(now - (calls == 1 ? start : lastAt)));
        lastAt = now;
        return true;
    }
    void reset()
    {
        calls = 0;
        values.reset();
        started = false;
        longestGap = 0;
    }

    bool realClock = false;
    long calls = 0;
    std::bitset<256> values;
    mutable bool started = false;
    mutable win::DWORD start = 0;
    win::DWORD lastAt = 0;
    // The longest time between two steps of the fade (its start included).
    win::DWORD longestGap = 0;
};

struct Fixture {
    Fixture(const char* settings)
    {
        platform::setBackend(&desktop);
        main.setGeometry(0, 0, 200, 300);
        other.setGeometry(300, 0, 100, 100);
        main.show();
        other.show();
        // Through the create function, which finds the platform's alpha entry first.
        plugin = static_cast<TransparentPlugin*>(GetPluginInfo()->create(0x1000, 0, settings));
    }
    ~Fixture()
    {
        delete plugin;
        platform::setBackend(nullptr);
    }
    QTimer* timer() const { return plugin->findChild<QTimer*>(); }

    FadeDesktop desktop;
    platform::WindowBridge bridge{&desktop};
    MainWindow main;
    QWidget other;
    TransparentPlugin* plugin = nullptr;
};

bool activate(QWidget* w)
{
    w->activateWindow();
    QElapsedTimer t;
    t.start();
    while (!w->isActiveWindow() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return w->isActiveWindow();
}

void BM_Tick(benchmark::State& state)
{
    Fixture f("");
    // Hold the clock in the middle of a fade to translucent, so every step does the whole
    // computation and the timer never ends the fade.
    activate(&f.other);
    f.desktop.advance(500);
    const long before = g_allocations;
    for (auto _ : state)
        f.plugin->tick();
    state.counters["allocs/tick"]
        = benchmark::Counter(double(g_allocations - before) / double(state.iterations()));
}
BENCHMARK(BM_Tick);

// Distinct alpha values of one fade at the default 60 %: the fewest of all the fades run,
// and the longest time from a fade's start to its last alpha.
// Steps this far apart (half an interval late) come from the machine's load, not from the
// fade: its 10 ms timer was not let run, and the step skipped the values in between.
constexpr win::DWORD LateTick = 15;

void BM_FadeSteps(benchmark::State& state)
{
    const bool toOpaque = state.range(0) == 300;
    Fixture f("");
    f.desktop.realClock = true;
    std::size_t fewest = 256;
    long ticks = 0;
    long retried = 0;
    double longest = 0;
    for (auto _ : state) {
        for (int attempt = 0;; ++attempt) {
            state.PauseTiming();
            // Rest at the other end first.
            activate(toOpaque ? &f.other : static_cast<QWidget*>(&f.main));
            while (f.timer()->isActive())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            f.desktop.reset();
            state.ResumeTiming();

            QElapsedTimer t;
            t.start();
            if (!activate(toOpaque ? static_cast<QWidget*>(&f.main) : &f.other)) {
                state.SkipWithError("the window did not change its activation");
                return;
            }
            while (f.timer()->isActive() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // Measured again when a tick came late; counted, so a machine that keeps the
            // timer from running shows.
            if (f.desktop.longestGap < LateTick || attempt == 4)
                break;
            ++retried;
        }
        fewest = std::min(fewest, f.desktop.values.count());
        longest = std::max(longest, double(win::DWORD(f.desktop.lastAt - f.desktop.start)));
        ticks += f.desktop.calls;
    }
    state.counters["alpha values"] = double(fewest);
    state.counters["ticks"] = benchmark::Counter(double(ticks) / double(state.iterations()));
    state.counters["fade ms"] = longest;
    state.counters["fades retried"] = double(retried);
}
BENCHMARK(BM_FadeSteps)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

extern "C" void* malloc(std::size_t n)
{
    ++g_allocations;
    return __libc_malloc(n);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    ++g_allocations;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t n)
{
    ++g_allocations;
    return __libc_realloc(p, n);
}

int main(int argc, char** argv)
{
    // The simulated desktop needs no window system, and a real window manager may move
    // the focus back and forth and turn a fade back half-way (bench_fadetick runs the
    // fades on the X server).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchstats::runBenchmarks(argc, argv);
}

#include "bench_transparent.moc"
