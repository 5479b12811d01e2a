// SPDX-License-Identifier: MIT
// How long the docked window's slide holds the GUI thread: an auto-hidden window sliding
// out from its strip, with a clock that runs in real time, the host's main window and the
// edgebar plug-in loaded from its file. The slide must never take more than 400 ms.
#include "mainwindow.h"
#include "pluginloader.h"

#include "framework/framework.h"
#include "platform/qt/windowbridge.h"
#include "platform/sim/simdesktop.h"
#include "wenlocore/wenlocore.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

class RealTimeDesktop : public platform::SimDesktop {
public:
    win::DWORD tickCount() const override
    {
        using namespace std::chrono;
        return win::DWORD(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

void BM_SlideOut(benchmark::State& state)
{
    RealTimeDesktop desktop;
    platform::setBackend(&desktop);
    platform::WindowBridge bridge(&desktop);
    Wenlo::PluginLoader loader;
    QString error;
    Wenlo::LoadedPlugin* p = loader.load(QStringLiteral(WENLO_PLUGIN_DIR "/edgebar.so"), &error);
    if (!p || !loader.create(*p, "State=0\nAutoHide=true")) {
        state.SkipWithError("edgebar.so did not load");
        return;
    }
    auto main = std::make_unique<MainWindow>();
    main->setWindowFlag(Qt::FramelessWindowHint);
    main->setGeometry(300, 100, 240, 480);
    main->show();
    Wenlo::Event ready(Wenlo::EventHostReady);
    ready.process();
    QCoreApplication::processEvents();
    const win::HWND hwnd = Wenlo::handleOf(main.get());

    double longest = 0;
    for (auto _ : state) {
        // Collapse at once (no slide), then measure the slide out under the pointer.
        desktop.procedures().send(hwnd, win::WM_ACTIVATE, win::WA_INACTIVE, 0);
        QElapsedTimer t;
        t.start();
        desktop.procedures().send(hwnd, win::WM_NCMOUSEMOVE, 0, 0);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, ms);
    }
    win::RECT r;
    win::GetWindowRect(hwnd, &r);
    state.counters["longest_ms"] = longest;
    state.counters["width_after"] = double(r.right - r.left);
    state.counters["limit_ms"] = 400;
    loader.destroyAll();
    main.reset();
    platform::setBackend(nullptr);
}
BENCHMARK(BM_SlideOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
