// SPDX-License-Identifier: MIT
// How often wenlo wakes up while its auto-hidden edge bar is expanded under a resting
// pointer, when its one-second check runs: the real executable on the desktop DISPLAY names,
// docked left with auto-hide from its settings, collapsed by another window taking the
// focus, brought out by the pointer on its strip and left there. A wenlo without plug-ins
// runs beside it as the baseline. Each process counts the context switches of all its
// threads (wakeprobe.cpp, preloaded) before and after WENLO_EXPANDED_SECONDS (default 30);
// the bar must still be out at the end. Prints the figure with its target and whether it
// holds, and exits with 1 when it does not.
#include "wenloprocess.h"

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

struct Instance : benchproc::WenloProcess {
    QByteArray settings;
    long voluntaryAtStart = -1;
    long voluntaryAtEnd = -1;
};

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool spawn(Instance* in)
{
    QFile conf(in->configFile());
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write("# wenlo configuration\n" + in->settings);
    conf.close();
    return benchproc::spawn(in);
}

// The voluntary switches of every instance so far.
bool sample(const std::vector<Instance*>& runs, long Instance::*field)
{
    std::vector<long> counts;
    if (!benchproc::askSwitches({runs.begin(), runs.end()}, &counts))
        return false;
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i]->*field = counts[i];
    return true;
}

void stop(Instance& in)
{
    benchproc::stop({&in});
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
        Instance bar{{QStringLiteral("edgebar"),
                      {QStringLiteral("--load"), QStringLiteral(WENLO_PLUGIN_DIR "/edgebar.so")}},
                     "[edgebar]\nState=0\nAutoHide=true\n"};
        Instance none{{QStringLiteral("none"), {QStringLiteral("--no-plugins")}}, ""};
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
