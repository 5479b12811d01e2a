// SPDX-License-Identifier: MIT
// How often wenlo wakes up while its auto-hidden edge bar is expanded under a resting
// pointer, when its one-second check runs: the real executable on the desktop DISPLAY names,
// docked left with auto-hide from its settings, collapsed by another window taking the
// focus, brought out by the pointer on its strip and left there. A wenlo without plug-ins
// runs beside it as the baseline. Each process counts the context switches of all its
// threads (wakeprobe.cpp, preloaded) before and after WENLO_EXPANDED_SECONDS (default 30);
// the bar must still be out at the end. Prints the figure with its target and whether it
// holds, and exits with 1 when it does not.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Wake-ups a second the expanded bar may add to an idle wenlo.
constexpr double TargetPerSecond = 1.5;
int failures = 0;

struct Instance {
    QStringList args;
    QByteArray settings;
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    pid_t pid = -1;
    long voluntaryAtStart = -1;
    long voluntaryAtEnd = -1;

    QString probeFile() const { return home->filePath(QStringLiteral("wakeups")); }
};

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool spawn(Instance* in)
{
    QFile conf(in->home->filePath(QStringLiteral("wenlo.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write("# wenlo configuration\n" + in->settings);
    conf.close();
    QStringList args{QStringLiteral(WENLO_BIN), QStringLiteral("--config"), conf.fileName()};
    args += in->args;
    std::vector<QByteArray> argBytes;
    for (const QString& a : args)
        argBytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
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

// The voluntary switches of every instance so far (wakeprobe's answer to SIGUSR2).
bool sample(std::vector<Instance*> runs, long Instance::*field)
{
    std::vector<qsizetype> before;
    for (Instance* in : runs) {
        QFile f(in->probeFile());
        before.push_back(f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0);
        kill(in->pid, SIGUSR2);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool all = true;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QFile f(runs[i]->probeFile());
            const QList<QByteArray> lines
                = f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
            if (lines.size() - 1 <= before[i]) {
                all = false;
                continue;
            }
            runs[i]->*field = lines[before[i]].split(' ').value(0).toLong();
        }
        if (all)
            return true;
        pause(0.02);
    }
    return false;
}

void stop(Instance& in)
{
    if (in.pid <= 0)
        return;
    kill(in.pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250 && waitpid(in.pid, &status, WNOHANG) == 0; ++i)
        pause(0.02);
    if (waitpid(in.pid, &status, WNOHANG) == 0) {
        kill(in.pid, SIGKILL);
        waitpid(in.pid, &status, 0);
    }
    in.pid = -1;
}

QString tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The managed window of a process and the width of its frame, 0 when it has none yet.
unsigned long windowOf(pid_t pid)
{
    const QString ids = tool(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(pid)});
    const QStringList list = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return list.isEmpty() ? 0 : list.last().toULong();
}

int frameWidth(unsigned long window)
{
    // The frame is the client's parent under the window manager; its width is the bar's.
    const QString tree
        = tool(QStringLiteral("xwininfo"),
               {QStringLiteral("-children"), QStringLiteral("-id"), QString::number(window)});
    const QRegularExpressionMatch parent
        = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree);
    const QString info = tool(
        QStringLiteral("xwininfo"),
        {QStringLiteral("-id"), parent.hasMatch() ? parent.captured(1) : QString::number(window)});
    const QRegularExpressionMatch width
        = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info);
    return width.hasMatch() ? width.captured(1).toInt() : 0;
}

void BM_ExpandedBar(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (tools/bench starts a private one)");
        ++failures;
        return;
    }
    bool ok = false;
    const double window = qEnvironmentVariable("WENLO_EXPANDED_SECONDS").toDouble(&ok);
    const double seconds = ok && window > 0 ? window : 30;
    for (auto _ : state) {
        Instance bar{{QStringLiteral("--load"), QStringLiteral(WENLO_PLUGIN_DIR "/edgebar.so")},
                     "[edgebar]\nState=0\nAutoHide=true\n"};
        Instance none{{QStringLiteral("--no-plugins")}, ""};
        QProcess other;
        const auto fail = [&](const char* why) {
            other.kill();
            other.waitForFinished(1000);
            stop(bar);
            stop(none);
            state.SkipWithError(why);
            ++failures;
        };
        if (!spawn(&bar) || !spawn(&none))
            return fail("wenlo did not start");
        unsigned long id = 0;
        for (int i = 0; i < 100 && !(id = windowOf(bar.pid)); ++i)
            pause(0.1);
        pause(2);
        // Another window takes the focus: the bar collapses onto its strip.
        other.start(QStringLiteral("xmessage"),
                    {QStringLiteral("-geometry"), QStringLiteral("+600+300"), QStringLiteral("x")});
        pause(1);
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--class"),
              QStringLiteral("Xmessage"), QStringLiteral("windowactivate")});
        pause(1.5);
        if (!id || frameWidth(id) > 40)
            return fail("the bar did not collapse");
        // The pointer on the strip brings it out, and rests there.
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("400")});
        pause(2);
        if (frameWidth(id) < 100)
            return fail("the bar did not come out under the pointer");
        if (!sample({&bar, &none}, &Instance::voluntaryAtStart))
            return fail("no count at the start");
        const auto t0 = std::chrono::steady_clock::now();
        pause(seconds);
        if (!sample({&bar, &none}, &Instance::voluntaryAtEnd))
            return fail("no count at the end");
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (frameWidth(id) < 100)
            return fail("the bar went in under the resting pointer");
        other.kill();
        other.waitForFinished(1000);
        stop(bar);
        stop(none);
        state.SetIterationTime(elapsed);
        const double expanded = double(bar.voluntaryAtEnd - bar.voluntaryAtStart) / elapsed;
        const double idle = double(none.voluntaryAtEnd - none.voluntaryAtStart) / elapsed;
        state.counters["expanded"] = expanded;
        state.counters["none"] = idle;
        state.counters["expanded - none"] = expanded - idle;
        const bool holds = expanded - idle <= TargetPerSecond;
        if (!holds)
            ++failures;
        std::printf("expanded auto-hide bar: %.2f wake-ups/s over an idle wenlo (%.2f and "
                    "%.2f over %.0f s); target at most %.1f: %s\n",
                    expanded - idle, expanded, idle, elapsed, TargetPerSecond,
                    holds ? "holds" : "FAILS");
    }
}

} // namespace

BENCHMARK(BM_ExpandedBar)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failures ? 1 : 0;
}
