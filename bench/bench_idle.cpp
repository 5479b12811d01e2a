// SPDX-License-Identifier: MIT
// How often an idle wenlo wakes up: the real executable on the desktop DISPLAY names, started
// with every plug-in, with none, and with each plug-in alone, all at the same time so that
// the machine's load falls on every run alike. Each process counts the voluntary context
// switches of all its threads, ended ones included, once it has settled and then after
// each of several windows with no input and no network reply (wakeprobe.cpp, preloaded,
// answers from a thread of its own, whose switches it leaves out). A voluntary switch is
// a thread going to sleep, so each is one wake-up; involuntary ones are the machine's load
// taking the CPU away and are not counted. The counters give wake-ups per second: the
// median of the windows, and their least and greatest. WENLO_IDLE_SECONDS sets the length
// of a window (default 120), WENLO_IDLE_WINDOWS their number (default 3), WENLO_IDLE_SETTLE
// the settling time before the first (default 40: threads the toolkit starts for its
// start-up end 30 s after their last work).
#include "stats.h"
#include "wenloprocess.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Instance : benchproc::WenloProcess {
    // Voluntary switches at each sample.
    std::vector<long> counts;
};

double seconds(const char* variable, double fallback)
{
    bool ok = false;
    const double v = qEnvironmentVariable(variable).toDouble(&ok);
    return ok && v > 0 ? v : fallback;
}

// Asks every instance for its count of voluntary switches and appends it to `counts`.
bool sample(std::vector<Instance>& runs)
{
    std::vector<benchproc::WenloProcess*> all;
    for (Instance& in : runs)
        all.push_back(&in);
    std::vector<long> counts;
    if (!benchproc::askSwitches(all, &counts))
        return false;
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i].counts.push_back(counts[i]);
    return true;
}

void stop(std::vector<Instance>& runs)
{
    std::vector<benchproc::WenloProcess*> all;
    for (Instance& in : runs)
        all.push_back(&in);
    benchproc::stop(all);
}

void BM_Idle(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (tools/bench starts a private one)");
        return;
    }
    const double window = seconds("WENLO_IDLE_SECONDS", 120);
    const double settle = seconds("WENLO_IDLE_SETTLE", 40);
    const int windows = std::max(3, int(seconds("WENLO_IDLE_WINDOWS", 3)));
    const QDir pluginDir(QStringLiteral(WENLO_PLUGIN_DIR));
    const QStringList plugins = pluginDir.entryList({QStringLiteral("*.so")}, QDir::Files);
    for (auto _ : state) {
        std::vector<Instance> runs;
        runs.push_back({{QStringLiteral("none"), {QStringLiteral("--no-plugins")}}, {}});
        runs.push_back(
            {{QStringLiteral("all"), {QStringLiteral("--plugins"), pluginDir.path()}}, {}});
        for (const QString& file : plugins)
            runs.push_back({{QFileInfo(file).completeBaseName(),
                             {QStringLiteral("--load"), pluginDir.filePath(file)}},
                            {}});
        bool ok = true;
        for (Instance& in : runs)
            ok = benchproc::spawn(&in) && ok;
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        for (const Instance& in : runs)
            ok = ok && benchproc::running(in);
        ok = ok && sample(runs);
        std::vector<double> lengths;
        double total = 0;
        for (int w = 0; ok && w < windows; ++w) {
            const auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(window));
            ok = sample(runs);
            lengths.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            total += lengths.back();
        }
        for (const Instance& in : runs)
            ok = ok && benchproc::running(in);
        stop(runs);
        if (!ok) {
            state.SkipWithError("a wenlo did not start, ended early or did not answer");
            return;
        }
        state.SetIterationTime(total);
        // Wake-ups per second of one instance in each window.
        const auto rates = [&](const Instance& in) {
            std::vector<double> r;
            for (std::size_t w = 0; w < lengths.size(); ++w)
                r.push_back(double(in.counts[w + 1] - in.counts[w]) / lengths[w]);
            return r;
        };
        const auto put = [&](const std::string& name, const std::vector<double>& r) {
            state.counters[name] = benchstats::median(r);
            state.counters[name + " min"] = *std::min_element(r.begin(), r.end());
            state.counters[name + " max"] = *std::max_element(r.begin(), r.end());
        };
        for (const Instance& in : runs)
            put(in.name.toStdString(), rates(in));
        // Both in the same window, so that what the desktop does then falls on both.
        const std::vector<double> none = rates(runs[0]);
        std::vector<double> extra = rates(runs[1]);
        for (std::size_t w = 0; w < extra.size(); ++w)
            extra[w] -= none[w];
        put("all - none", extra);
        state.counters["windows"] = double(lengths.size());
        state.counters["window s"] = window;
    }
}

} // namespace

BENCHMARK(BM_Idle)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
