// SPDX-License-Identifier: MIT
// How often an idle wenlo wakes up: the real executable on the desktop DISPLAY names, started
// with every plug-in, with none, and with each plug-in alone, all at the same time so that
// the machine's load falls on every run alike. Each process counts the context switches of
// all its threads, ended ones included (wakeprobe.cpp, preloaded), once after it has settled
// and once more after a fixed time with no input and no network reply; the counters give
// wake-ups per second. WENLO_IDLE_SECONDS sets the time (default 120),
// WENLO_IDLE_SETTLE the settling time before it (default 40: threads the toolkit starts
// for its start-up end 30 s after their last work, and take their counts along).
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
#include <fcntl.h>
#include <memory>
#include <spawn.h>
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
    long atStart = -1; // voluntary and involuntary switches
    long atEnd = -1;
    long voluntaryAtStart = -1;
    long voluntaryAtEnd = -1;

    QString probeFile() const { return home->filePath(QStringLiteral("wakeups")); }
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
    };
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

// Asks every instance for its count; a count is the sum of voluntary and involuntary
// switches. Lines already in the file are older answers.
bool sample(std::vector<Instance>& runs, long Instance::*field, long Instance::*voluntary)
{
    std::vector<int> before;
    for (Instance& in : runs) {
        QFile f(in.probeFile());
        before.push_back(f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0);
        kill(in.pid, SIGUSR2);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool all = true;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QFile f(runs[i].probeFile());
            if (!f.open(QIODevice::ReadOnly)) {
                all = false;
                continue;
            }
            const QList<QByteArray> lines = f.readAll().split('\n');
            if (lines.size() - 1 <= before[i]) {
                all = false;
                continue;
            }
            const QList<QByteArray> counts = lines[before[i]].split(' ');
            if (counts.size() == 2) {
                runs[i].*field = counts[0].toLong() + counts[1].toLong();
                runs[i].*voluntary = counts[0].toLong();
            }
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
        ok = ok && sample(runs, &Instance::atStart, &Instance::voluntaryAtStart);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        ok = ok && sample(runs, &Instance::atEnd, &Instance::voluntaryAtEnd);
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const Instance& in : runs)
            ok = ok && running(in);
        stop(runs);
        if (!ok) {
            state.SkipWithError("a wenlo did not start, ended early or did not answer");
            return;
        }
        state.SetIterationTime(elapsed);
        for (const Instance& in : runs)
            state.counters[in.name.toStdString()] = double(in.atEnd - in.atStart) / elapsed;
        state.counters["all - none"] = state.counters["all"] - state.counters["none"];
        // The involuntary part comes from other work on the machine taking the CPU away.
        const auto voluntary = [&](const char* name) {
            for (const Instance& in : runs) {
                if (in.name == QLatin1String(name))
                    return double(in.voluntaryAtEnd - in.voluntaryAtStart) / elapsed;
            }
            return 0.0;
        };
        state.counters["voluntary: all - none"] = voluntary("all") - voluntary("none");
    }
}

} // namespace

BENCHMARK(BM_Idle)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
