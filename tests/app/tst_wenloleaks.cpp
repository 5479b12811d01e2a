// SPDX-License-Identifier: MIT
// wenlo with every plug-in built, started on this desktop under valgrind and closed the
// way a user's session ends (SIGTERM once the main window is up): no block allocated on a
// road through the project's own code is definitely lost, and memcheck finds no bad memory
// access in it. The libraries' own leaks are reported, not failed on.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>

namespace {

struct Frame {
    QString obj;
    QString fn;
    QString file;
    QString line;
};

struct Finding {
    QString kind;
    QString what;
    QList<Frame> stack;
};

// The errors of a memcheck XML report, each with its first stack, and how often each
// suppression matched.
QList<Finding> readReport(const QByteArray& xml, bool* complete, QStringList* suppressed)
{
    QList<Finding> findings;
    QXmlStreamReader r(xml);
    *complete = false;
    QString count;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && r.name() == QLatin1String("valgrindoutput"))
            *complete = true;
        if (r.isStartElement() && r.name() == QLatin1String("count"))
            count = r.readElementText();
        if (r.isStartElement() && r.name() == QLatin1String("name") && !count.isEmpty()) {
            suppressed->append(r.readElementText() + QStringLiteral(" x") + count);
            count.clear();
        }
        if (!r.isStartElement() || r.name() != QLatin1String("error"))
            continue;
        Finding f;
        bool inStack = false;
        bool stackDone = false;
        Frame frame;
        while (!r.atEnd() && !(r.isEndElement() && r.name() == QLatin1String("error"))) {
            r.readNext();
            if (r.isStartElement()) {
                const auto name = r.name();
                if (name == QLatin1String("kind")) {
                    f.kind = r.readElementText();
                } else if (name == QLatin1String("text") && f.what.isEmpty()) {
                    f.what = r.readElementText();
                } else if (name == QLatin1String("what") && f.what.isEmpty()) {
                    f.what = r.readElementText();
                } else if (name == QLatin1String("stack") && !stackDone) {
                    inStack = true;
                } else if (inStack && name == QLatin1String("frame")) {
                    frame = Frame();
                } else if (inStack && name == QLatin1String("obj")) {
                    frame.obj = r.readElementText();
                } else if (inStack && name == QLatin1String("fn")) {
                    frame.fn = r.readElementText();
                } else if (inStack && name == QLatin1String("file")) {
                    frame.file = r.readElementText();
                } else if (inStack && name == QLatin1String("line")) {
                    frame.line = r.readElementText();
                }
            } else if (r.isEndElement()) {
                if (inStack && r.name() == QLatin1String("frame")) {
                    f.stack.append(frame);
                } else if (inStack && r.name() == QLatin1String("stack")) {
                    inStack = false;
                    stackDone = true;
                }
            }
        }
        findings.append(f);
    }
    return findings;
}

QString describe(const Finding& f)
{
    QString out = f.kind + QStringLiteral(": ") + f.what;
    for (const Frame& frame : f.stack)
        out += QStringLiteral("\n    %1 (%2 %3:%4)")
                   .arg(frame.fn, frame.obj, frame.file, frame.line);
    return out;
}

} // namespace

class TestWenloLeaks : public QObject {
    Q_OBJECT
private slots:
    void startAndCloseUnderValgrind();
};

void TestWenloLeaks::startAndCloseUnderValgrind()
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    QVERIFY2(!valgrind.isEmpty(), "valgrind is not installed (tools/install-deps installs it)");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed");
    const QString buildDir = QDir::cleanPath(QStringLiteral(WENLO_BIN_DIR "/.."));
    const QString wenlo = QStringLiteral(WENLO_BIN_DIR "/wenlo");
    const QStringList plugins
        = QDir(QStringLiteral(WENLO_PLUGIN_DIR)).entryList({QStringLiteral("*.so")}, QDir::Files);
    QVERIFY(!plugins.isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Settings that put the plug-ins to work: a picture behind the list, the main window
    // docked at the left edge. The update check is not due: nothing goes to the network.
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(picture));
    const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
    QFile f(config);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# wenlo configuration\n[background]\nBackground=\"" + QFile::encodeName(picture)
            + "\"\nPosition=5\n[edgebar]\nState=0\n[update]\nTime="
            + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + "\n");
    f.close();

    const QString report = dir.filePath(QStringLiteral("memcheck.xml"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(valgrind,
            {QStringLiteral("--tool=memcheck"), QStringLiteral("--leak-check=full"),
             QStringLiteral("--show-leak-kinds=definite"),
             QStringLiteral("--errors-for-leak-kinds=definite"), QStringLiteral("--num-callers=40"),
             // The plug-ins are unloaded before the leak check: keep their names.
             QStringLiteral("--keep-debuginfo=yes"),
             // A library that forks a helper would report for it too.
             QStringLiteral("--child-silent-after-fork=yes"),
             QStringLiteral("--suppressions=" WENLO_SOURCE_DIR "/tools/valgrind.supp"),
             QStringLiteral("--xml=yes"), QStringLiteral("--xml-file=") + report, wenlo,
             QStringLiteral("--plugins"), QStringLiteral(WENLO_PLUGIN_DIR),
             QStringLiteral("--config"), config});
    QVERIFY(p.waitForStarted(10000));

    // Shown: the main window is on the desktop. valgrind makes the start slow.
    QElapsedTimer timer;
    timer.start();
    bool shown = false;
    while (!shown && timer.elapsed() < 90000 && p.state() == QProcess::Running) {
        QProcess search;
        search.start(xdotool,
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("^Wenlo")});
        shown = search.waitForFinished(10000) && search.exitCode() == 0
            && !search.readAllStandardOutput().trimmed().isEmpty();
        if (!shown)
            QTest::qWait(250);
    }
    if (!shown)
        p.kill();
    QVERIFY2(shown, p.readAllStandardError().constData());
    // The plug-ins' start-up work, once the host is running, happens now.
    QTest::qWait(2000);
    ::kill(pid_t(p.processId()), SIGTERM);
    const bool finished = p.waitForFinished(60000);
    if (!finished)
        p.kill();
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(finished, err.constData());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
    // Every library was a plug-in that started (the desktop here has no compositing
    // manager and no tray, which the host names).
    for (const QByteArray& line : err.split('\n'))
        QVERIFY2(!line.startsWith("wenlo: ") || line.startsWith("wenlo: This desktop cannot show:")
                     || line.startsWith("wenlo: This desktop has no system tray:"),
                 line.constData());

    QFile xml(report);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    bool complete = false;
    QStringList suppressed;
    const QList<Finding> findings = readReport(xml.readAll(), &complete, &suppressed);
    QVERIFY2(complete, "valgrind did not finish its report");

    const auto ours
        = [&](const Frame& frame) { return frame.obj.startsWith(buildDir + QLatin1Char('/')); };
    // Where a bad access happens: the first frame past the C library and valgrind's own
    // replacements of its functions.
    const auto happensInOurs = [&](const Finding& finding) {
        for (const Frame& frame : finding.stack) {
            const QString obj = QFileInfo(frame.obj).fileName();
            if (!obj.startsWith(QLatin1String("libc.so"))
                && !obj.startsWith(QLatin1String("vgpreload")))
                return ours(frame);
        }
        return false;
    };
    QStringList failures;
    int notOurs = 0;
    for (const Finding& finding : findings) {
        const bool leak = finding.kind.startsWith(QLatin1String("Leak_"));
        if (leak && finding.kind != QLatin1String("Leak_DefinitelyLost"))
            continue;
        // A leak counts when any frame of its allocation is ours: the block was made on a
        // road through our code, and our code should have released it.
        if (leak ? std::any_of(finding.stack.begin(), finding.stack.end(), ours)
                 : happensInOurs(finding)) {
            failures.append(describe(finding));
        } else {
            ++notOurs;
            qInfo("not ours: %s", qPrintable(describe(finding)));
        }
    }
    qInfo("%d plug-ins, %lld findings, %d of them inside the libraries alone; suppressed: %s",
          int(plugins.size()), qlonglong(findings.size()), notOurs,
          suppressed.isEmpty() ? "none" : qPrintable(suppressed.join(QStringLiteral(", "))));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestWenloLeaks)
#include "tst_wenloleaks.moc"
