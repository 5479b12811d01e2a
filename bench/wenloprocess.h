// SPDX-License-Identifier: MIT
// A real wenlo started for a benchmark, with a home of its own and, unless told otherwise,
// wakeprobe.cpp preloaded, and the asking of its count of voluntary context switches: one
// byte written to the probe's FIFO, answered with one line in its file by a thread of the
// probe's own.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchproc {

struct WenloProcess {
    QString name;
    QStringList args;
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    pid_t pid = -1;
    // Without the probe the process runs as a user's would (the start-up is timed so).
    bool probe = true;
    // Taken just before the process is spawned.
    std::chrono::steady_clock::time_point spawned = {};

    QString configFile() const { return home->filePath(QStringLiteral("wenlo.conf")); }
    QString probeFile() const { return home->filePath(QStringLiteral("wakeups")); }
    QString probeFifo() const { return home->filePath(QStringLiteral("ask")); }
};

// Starts WENLO_BIN on its own configuration file with the process's arguments; its output
// goes to a log in its home.
inline bool spawn(WenloProcess* in)
{
    QStringList args{QStringLiteral(WENLO_BIN), QStringLiteral("--config"), in->configFile()};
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
    };
    if (in->probe) {
        envBytes.push_back("LD_PRELOAD=" WENLO_WAKEPROBE);
        envBytes.push_back("WENLO_WAKEPROBE_FILE=" + QFile::encodeName(in->probeFile()));
        envBytes.push_back("WENLO_WAKEPROBE_FIFO=" + QFile::encodeName(in->probeFifo()));
        if (mkfifo(QFile::encodeName(in->probeFifo()).constData(), 0600) != 0)
            return false;
    }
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
    in->spawned = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&in->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

inline bool running(const WenloProcess& in)
{
    int status = 0;
    return in.pid > 0 && waitpid(in.pid, &status, WNOHANG) == 0;
}

// Asks every process for its count of voluntary switches, in the order given. Lines already
// in a probe's file are older answers.
inline bool askSwitches(const std::vector<WenloProcess*>& runs, std::vector<long>* counts)
{
    std::vector<int> before;
    for (WenloProcess* in : runs) {
        QFile f(in->probeFile());
        before.push_back(f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0);
        const int fd = open(QFile::encodeName(in->probeFifo()).constData(), O_WRONLY | O_NONBLOCK);
        const char ask = 1;
        const bool asked = fd >= 0 && write(fd, &ask, 1) == 1;
        if (fd >= 0)
            close(fd);
        if (!asked)
            return false;
    }
    counts->assign(runs.size(), -1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool all = true;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if ((*counts)[i] >= 0)
                continue;
            QFile f(runs[i]->probeFile());
            const QList<QByteArray> lines
                = f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
            const QList<QByteArray> fields
                = lines.size() - 1 > before[i] ? lines[before[i]].split(' ') : QList<QByteArray>();
            if (fields.size() != 2) {
                all = false;
                continue;
            }
            (*counts)[i] = fields[0].toLong();
        }
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Ends them all together: SIGTERM, and SIGKILL for any still there after 5 s.
inline void stop(const std::vector<WenloProcess*>& runs)
{
    for (WenloProcess* in : runs) {
        if (in->pid > 0)
            kill(in->pid, SIGTERM);
    }
    for (WenloProcess* in : runs) {
        if (in->pid <= 0)
            continue;
        int status = 0;
        for (int i = 0; i < 250 && waitpid(in->pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(in->pid, &status, WNOHANG) == 0) {
            kill(in->pid, SIGKILL);
            waitpid(in->pid, &status, 0);
        }
        in->pid = -1;
    }
}

} // namespace benchproc
