// SPDX-License-Identifier: MIT
// A desktop of the test's own (tools/with-desktop: Xvfb and openbox) for programs the test
// starts, which the test process itself does not connect to: the test can end its X
// server as a crash or a logout does and go on.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace TestHarness {

class PrivateDesktop {
public:
    PrivateDesktop()
    {
        m_running = m_dir.filePath(QStringLiteral("running"));
        const QString up = m_dir.filePath(QStringLiteral("up"));
        QFile marker(m_running);
        if (!m_dir.isValid() || !marker.open(QIODevice::WriteOnly))
            return;
        marker.close();
        // The desktop lives while the marker does.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(WENLO_SOURCE_DIR "/tools/with-desktop"),
                        {QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("printf '%s %s\\n' \"$DISPLAY\" \"$WENLO_XSERVER_PID\" "
                                        ">\"$2.tmp\" && mv \"$2.tmp\" \"$2\"; "
                                        "while [ -e \"$1\" ]; do sleep 0.1; done"),
                         QStringLiteral("sh"), m_running, up});
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(up) && timer.elapsed() < 60000
               && m_process.state() != QProcess::NotRunning)
            QTest::qWait(50);
        QFile f(up);
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QList<QByteArray> words = f.readAll().trimmed().split(' ');
        if (words.size() == 2) {
            m_display = QString::fromLatin1(words[0]);
            m_xServer = pid_t(words[1].toLongLong());
        }
    }
    ~PrivateDesktop()
    {
        QFile::remove(m_running);
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    bool isUp() const { return !m_display.isEmpty() && m_xServer > 0; }
    QString display() const { return m_display; }

    // The environment of a program on this desktop, on Qt's xcb platform.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Ends the X server at once, as a crash does.
    bool killXServer() { return m_xServer > 0 && ::kill(m_xServer, SIGKILL) == 0; }

    // Runs an X tool (xdotool, xprop) on this desktop; false when it failed.
    bool run(const QString& tool, const QStringList& arguments, QByteArray* out = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(tool, arguments);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            return false;
        }
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    bool xdotool(const QStringList& arguments) const
    {
        return run(QStringLiteral("xdotool"), arguments);
    }

    // The first visible window titled exactly `title`, waited for while `owner` runs.
    QByteArray waitForWindow(const QString& title, const QProcess& owner, int ms = 20000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && owner.state() != QProcess::NotRunning) {
            QByteArray out;
            if (run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')},
                    &out)) {
                const QByteArray id = out.split('\n').value(0).trimmed();
                if (!id.isEmpty())
                    return id;
            }
            QTest::qWait(100);
        }
        return {};
    }

private:
    QTemporaryDir m_dir;
    QString m_running;
    QProcess m_process;
    QString m_display;
    pid_t m_xServer = 0;
};

} // namespace TestHarness
