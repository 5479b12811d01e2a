// SPDX-License-Identifier: MIT
// fetch() and wenlo while the name server never answers: private mount and network
// namespaces (those of `unshare -mn`) in which /etc/resolv.conf names a UDP listener on
// 127.0.0.1 that takes the queries and says nothing. Making them needs root; without it the
// tests are skipped.
#include "hostlookup.h"

#include "wenlocore/event.h"
#include "wenlocore/fetch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Wenlo;

namespace {

// Why the namespaces could not be made; empty when they were.
QByteArray g_noNamespaces;
// Set for a run of this program that starts a transfer to that address and ends while it is
// open.
constexpr char ExitChildUrl[] = "WENLO_RESOLVER_EXIT_URL";

// Names that only the name server could answer for, one for each test: a look-up that was
// given up goes on asking for its name.
QByteArray hangingName(const char* test)
{
    return QByteArray(test) + ".hang.example.test";
}

// The name asked for in a DNS query, in dotted form.
QByteArray queriedName(const QByteArray& query)
{
    QByteArray name;
    for (qsizetype at = 12; at < query.size() && query.at(at) != 0;) {
        const int length = quint8(query.at(at));
        if (!name.isEmpty())
            name += '.';
        name += query.mid(at + 1, length);
        at += length + 1;
    }
    return name.toLower();
}

// Enters namespaces of its own, with mounts that do not reach the machine's.
QByteArray enterNamespaces()
{
    if (::geteuid() != 0)
        return "needs root, to make private mount and network namespaces";
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
        return QByteArray("cannot make private namespaces: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QByteArray("cannot make the mounts private: ") + std::strerror(errno);
    return QByteArray();
}

bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(fd);
    return ok;
}

class FetchDone : public EventReceiver {
public:
    FetchDone() : EventReceiver(HostPriority) {}
    void* handleEvent(Event* e) override
    {
        if (e->type == EventFetchDone)
            statuses.push_back(static_cast<const FetchResult*>(e->payload)->status);
        return nullptr;
    }
    std::vector<std::uint32_t> statuses;
};

} // namespace

class TestHangingResolver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!g_noNamespaces.isEmpty())
            QSKIP(g_noNamespaces.constData());
        QVERIFY(loopbackUp());
        QVERIFY(nameServer.bind(QHostAddress::LocalHost, 53));
        connect(&nameServer, &QUdpSocket::readyRead, this, [this] {
            while (nameServer.hasPendingDatagrams()) {
                queries.append(queriedName(nameServer.receiveDatagram().data()));
            }
        });
        QFile conf(dir.filePath(QStringLiteral("resolv.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
        conf.close();
        QVERIFY2(::mount(QFile::encodeName(conf.fileName()).constData(), "/etc/resolv.conf",
                         nullptr, MS_BIND, nullptr)
                     == 0,
                 std::strerror(errno));
    }

    void lookupEndsAtTheTimeout()
    {
        setFetchTimeout(1000);
        FetchDone done;
        QElapsedTimer clock;
        clock.start();
        const QByteArray url = "http://" + hangingName("timeout") + "/cgi-bin/update1.pl";
        QVERIFY(fetch(nullptr, url.constData(), nullptr, nullptr) != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!done.statuses.empty(), 10000);
        QCOMPARE(done.statuses, std::vector<std::uint32_t>{0});
        // It was the look-up that hung: the name server was asked and never answered.
        QVERIFY(queries.contains(hangingName("timeout")));
        QVERIFY(clock.elapsed() >= 900);
        setFetchTimeout(DefaultFetchTimeout);
    }

    void applicationEndsDuringTheLookup()
    {
        // A second run of this program starts a transfer and ends its application while the
        // look-up hangs: the process does not wait for the look-up.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ExitChildUrl),
                   QString::fromLatin1("https://" + hangingName("exit") + "/x"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(queries.contains(hangingName("exit")), 20000);
        QElapsedTimer clock;
        clock.start();
        child.write("quit\n");
        child.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 60000);
        const qint64 took = clock.elapsed();
        qInfo("the application ended %lld ms after it was told to", took);
        // The look-up would hold it for a minute and a half.
        QVERIFY2(took < 3000, QByteArray::number(took));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void hangingLookupsAreBounded()
    {
        // Look-ups that hang hold a thread each: no more than a few run at a time, and a
        // transfer past them fails at once instead of starting one more.
        setFetchTimeout(60000);
        FetchDone done;
        const int started = 2 * HostLookup::MaxRunning;
        for (int i = 0; i < started; ++i) {
            const QByteArray url = "http://" + hangingName("bound") + QByteArray::number(i) + "/";
            QVERIFY(fetch(nullptr, url.constData(), nullptr, nullptr) != 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(int(done.statuses.size()) >= started - HostLookup::MaxRunning,
                                 10000);
        for (const std::uint32_t status : done.statuses)
            QCOMPARE(status, 0u);
        QTest::qWait(500);
        QSet<QByteArray> asked;
        for (const QByteArray& name : std::as_const(queries)) {
            if (name.startsWith(hangingName("bound")))
                asked.insert(name);
        }
        QVERIFY(!asked.isEmpty());
        QVERIFY2(asked.size() <= HostLookup::MaxRunning, QByteArray::number(asked.size()));
        setFetchTimeout(DefaultFetchTimeout);
    }

    void wenloEndsOnSigtermDuringTheLookup()
    {
        // The update check of the real host asks the name server a minute after the start;
        // SIGTERM then ends it at once.
        QTemporaryDir home;
        QProcess wenlo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        wenlo.setProcessEnvironment(env);
        wenlo.setProcessChannelMode(QProcess::ForwardedChannels);
        wenlo.start(QStringLiteral(WENLO_BIN_DIR "/wenlo"),
                    {QStringLiteral("--update-host"), QString::fromLatin1(hangingName("wenlo")),
                     QStringLiteral("--load"), QStringLiteral(WENLO_PLUGIN_DIR "/update.so")});
        QVERIFY(wenlo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(queries.contains(hangingName("wenlo")), 90000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(wenlo.processId()), SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(wenlo.state(), QProcess::NotRunning, 120000);
        const qint64 took = clock.elapsed();
        qInfo("wenlo ended %lld ms after SIGTERM", took);
        QVERIFY2(took < 3000, QByteArray::number(took));
        QCOMPARE(wenlo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(wenlo.exitCode(), 0);
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("wenlo/wenlo.conf"))));
    }

private:
    QTemporaryDir dir;
    QUdpSocket nameServer;
    QList<QByteArray> queries; // the names asked for
};

namespace {

int exitWhileLookingUp(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (fetch(nullptr, qgetenv(ExitChildUrl).constData(), nullptr, nullptr) == 0)
        return 2;
    // A line on standard input ends the application.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ExitChildUrl))
        return exitWhileLookingUp(argc, argv);
    // Before any thread starts; the runs this one starts share them.
    g_noNamespaces = enterNamespaces();
    QCoreApplication app(argc, argv);
    TestHangingResolver test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hangingresolver.moc"
