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

struct Instance {
    QString name;
    QStringList args;
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    pid_t pid = -1;
    // Voluntary switches at each sample.
    std::vector<long> counts;

    QString probeFile() const { return home->filePath(QStringLiteral("wakeups")); }
    QString probeFifo() const { return home->filePath(QStringLiteral("ask")); }
};

double seconds(const char* variable, double fallback)
{
    bool ok = false;
    const double v = qEnvironmentVariable(variable).toDouble(&ok);
    return ok && v > 0 ? v : fallback;
}

bool spawn(Instance* in)
{
    QStringList args{QStringLiteral(WENLO_BIN), QStringLiteral("--config"),
                     in->home->filePath(QStringLiteral("wenlo.conf"))};
    args += in->args;
    std::vector<QByteArray> argBytes;
    for (const QString& a : args)
        argBytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A home of its own, so that no two runs share settings, a lock or a cache.
    const QByteArray home = QFile::encodeName(in->home->path());
    std::vector<QByteArray> envBytes{
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_DATA_HOME=" + home + "/data",
        "XDG_CACHE_HOME=" + home + "/cache",
        "QT_QPA_PLATFORM=xcb",
        "LD_PRELOAD=" WENLO_WAKEPROBE,
        "WENLO_WAKEPROBE_FILE=" + QFile::encodeName(in->probeFile()),
        "WENLO_WAKEPROBE_FIFO=" + QFile::encodeName(in->probeFifo()),
    };
    if (mkfifo(QFile::encodeName(in->probeFifo()).constData(), 0600) != 0)
        return false;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        bool replaced = false;
        for (const QByteArray& mine : envBytes)
            replaced = replaced || mine.startsWith(name);
        if (!replaced)
            envBytes.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(in->home->filePath(QStringLiteral("log")));
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&in->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

bool running(const Instance& in)
{
    int status = 0;
    return in.pid > 0 && waitpid(in.pid, &status, WNOHANG) == 0;
}

// Asks every instance for its count of voluntary switches and appends it to `counts`.
// Lines already in the file are older answers.
bool sample(std::vector<Instance>& runs)
{
    std::vector<int> before;
    for (Instance& in : runs) {
        QFile f(in.probeFile());
        before.push_back(f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0);
        const int fd = open(QFile::encodeName(in.probeFifo()).constData(), O_WRONLY | O_NONBLOCK);
        const char ask = 1;
        const bool asked = fd >= 0 && write(fd, &ask, 1) == 1;
        if (fd >= 0)
            close(fd);
        if (!asked)
            return false;
    }
    std::vector<bool> answered(runs.size(), false);
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool all = true;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (answered[i])
                continue;
            QFile f(runs[i].probeFile());
            const QList<QByteArray> lines
                = f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
            const QList<QByteArray> counts
                = lines.size() - 1 > before[i] ? lines[before[i]].split(' ') : QList<QByteArray>();
            if (counts.size() != 2) {
                all = false;
                continue;
            }
            runs[i].counts.push_back(counts[0].toLong());
            answered[i] = true;
        }
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void stop(std::vector<Instance>& runs)
{
    for (Instance& in : runs) {
        if (in.pid > 0)
            kill(in.pid, SIGTERM);
    }
    for (Instance& in : runs) {
        if (in.pid <= 0)
            continue;
        int status = 0;
        for (int i = 0; i < 250 && waitpid(in.pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(in.pid, &status, WNOHANG) == 0) {
            kill(in.pid, SIGKILL);
            waitpid(in.pid, &status, 0);
        }
        in.pid = -1;
    }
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
        runs.push_back({QStringLiteral("none"), {QStringLiteral("--no-plugins")}});
        runs.push_back({QStringLiteral("all"), {QStringLiteral("--plugins"), pluginDir.path()}});
        for (const QString& file : plugins)
            runs.push_back({QFileInfo(file).completeBaseName(),
                            {QStringLiteral("--load"), pluginDir.filePath(file)}});
        bool ok = true;
        for (Instance& in : runs)
            ok = spawn(&in) && ok;
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        for (const Instance& in : runs)
            ok = ok && running(in);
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
            ok = ok && running(in);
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
