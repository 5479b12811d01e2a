// wenlo's start-up, from the start of the process to the main window shown on screen,
// with every plug-in against the same host with none. Each iteration is a fresh process
// (this executable run with --child), so dynamic linking and the toolkit's own start-up
// count as they do for a user.
#include "host.h"
#include "mainwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_self;

int child(const char* pluginDir)
{
    int argc = 1;
    char name[] = "bench_startup";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Wenlo::HostOptions options;
    if (std::strcmp(pluginDir, "none") == 0)
        options.loadPlugins = false;
    else
        options.pluginDir = QString::fromUtf8(pluginDir);
    options.configPath = dir.filePath(QStringLiteral("wenlo.conf"));
    Wenlo::Host host(options);
    if (!host.start())
        return 1;
    if (!QTest::qWaitForWindowExposed(host.mainWindow(), 10000))
        return 2;
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    host.stop();
    return 0;
}

// Milliseconds from spawning a child until it says its main window is shown.
double startOnce(const QString& pluginDir)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(QString::fromStdString(g_self), {QStringLiteral("--child"), pluginDir});
    if (!p.waitForStarted(10000))
        return -1;
    QByteArray out;
    while (!out.contains("shown\n")) {
        if (!p.waitForReadyRead(20000))
            return -1;
        out += p.readAllStandardOutput();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    p.waitForFinished(20000);
    return ms;
}

void BM_StartUp(benchmark::State& state, const char* which)
{
    const QString dir = std::strcmp(which, "none") == 0 ? QStringLiteral("none")
                                                        : QStringLiteral(WENLO_PLUGIN_DIR);
    state.counters["plugins"] = dir == QLatin1String("none")
        ? 0
        : double(QDir(dir).entryList({QStringLiteral("*.so")}, QDir::Files).size());
    for (auto _ : state) {
        const double ms = startOnce(dir);
        if (ms < 0) {
            state.SkipWithError("the child did not show its main window");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_StartUp, none, "none")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartUp, all, "all")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2]);
    g_self = argv[0];
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
