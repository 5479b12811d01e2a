// SPDX-License-Identifier: MIT
// The host's fetch(): HTTP over Qt Network, completed by EventFetchDone.
#include "floodserver.h"
#include "httpserver.h"
#include "proxy.h"
#include "tlsserver.h"

#include "wenlocore/event.h"
#include "wenlocore/fetch.h"
#include "wenlocore/host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Wenlo;

namespace {

struct Done {
    std::uint32_t id;
    std::uint32_t status;
    QList<QByteArray> headers; // the lines before the empty one
    bool blockEnded; // the empty line was there
    QByteArray body;
    bool onGuiThread;
};

class Recorder : public EventReceiver {
public:
    Recorder() : EventReceiver(HostPriority) {}
    void* handleEvent(Event* e) override
    {
        if (e->type != EventFetchDone)
            return nullptr;
        const auto* r = static_cast<const FetchResult*>(e->payload);
        Done d{r->id,
               r->status,
               {},
               false,
               QByteArray(r->body, int(r->bodySize)),
               QThread::currentThread() == QCoreApplication::instance()->thread()};
        const char* p = r->headers;
        // Bounded walk: a block without its empty line must not run off.
        for (int i = 0; i < 1000; ++i) {
            if (!*p) {
                d.blockEnded = true;
                break;
            }
            const QByteArray line(p);
            d.headers.append(line);
            p += line.size() + 1;
        }
        done.push_back(d);
        return nullptr;
    }
    const Done* find(std::uint32_t id) const
    {
        for (const Done& d : done) {
            if (d.id == id)
                return &d;
        }
        return nullptr;
    }
    std::vector<Done> done;
};

// The proxy settings of the environment, set for one test and restored after it.
class ProxyEnvironment {
public:
    ProxyEnvironment()
    {
        for (const char* name : kNames) {
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
    }
    ~ProxyEnvironment()
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    static constexpr const char* kNames[]
        = {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "no_proxy", "NO_PROXY"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
};

// An address of this machine other than a loopback one, or a null address.
QHostAddress outsideAddress()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a;
    }
    return QHostAddress();
}

// Set for a second run of this program that starts a transfer to that address and ends while
// it is open.
constexpr char ExitChildUrl[] = "WENLO_FETCH_EXIT_URL";

// The resident size of this process in MiB, from /proc/self/status.
qint64 residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

} // namespace

class TestFetch : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        setFetchTimeout(5000);
        server = std::make_unique<HttpServer>();
        QVERIFY(server->listen());
    }
    void cleanup()
    {
        server.reset();
        setFetchTimeout(DefaultFetchTimeout);
    }

    void getDeliversStatusHeadersAndBody()
    {
        Recorder rec;
        server->queue({HttpServer::response(200, {"X-Test: one two", "location: lower"}, "hello")});
        const std::uint32_t id
            = fetch(nullptr, server->url("/path?a=1&l=%230421").constData(), nullptr, nullptr);
        QVERIFY(id != 0);
        QVERIFY(rec.done.empty()); // never from inside fetch()
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        const Done& d = rec.done[0];
        QCOMPARE(d.id, id);
        QCOMPARE(d.status, 200u);
        QVERIFY(d.onGuiThread);
        QVERIFY(d.blockEnded);
        QVERIFY(d.headers.contains("X-Test: one two"));
        // Names arrive as the server wrote them.
        QVERIFY(d.headers.contains("location: lower"));
        QCOMPARE(d.body, QByteArray("hello"));

        QCOMPARE(server->requests().size(), 1);
        const HttpServer::Request& req = server->requests()[0];
        QCOMPARE(req.method, QByteArray("GET"));
        QCOMPARE(req.target, QByteArray("/path?a=1&l=%230421"));
        QCOMPARE(req.header("Host"), server->hostAndPort());
    }

    void idsDifferAndRepliesMatchThem()
    {
        Recorder rec;
        server->queue({HttpServer::response(200, {}, "first")});
        server->queue({HttpServer::response(404, {}, "second")});
        const std::uint32_t a = fetch(nullptr, server->url("/a").constData(), nullptr, nullptr);
        QTRY_COMPARE(server->requests().size(), 1);
        const std::uint32_t b = fetch(nullptr, server->url("/b").constData(), nullptr, nullptr);
        QVERIFY(a != 0 && b != 0 && a != b);
        QTRY_COMPARE(rec.done.size(), std::size_t(2));
        QCOMPARE(rec.find(a)->body, QByteArray("first"));
        QCOMPARE(rec.find(b)->status, 404u);
        QCOMPARE(rec.find(b)->body, QByteArray("second"));
    }

    void redirectIsNotFollowed()
    {
        Recorder rec;
        const QByteArray target = server->url("/elsewhere");
        server->queue({HttpServer::response(302, {"Location:    " + target})});
        const std::uint32_t id
            = fetch(nullptr, server->url("/start").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 302u);
        QVERIFY(rec.done[0].headers.contains("Location: " + target));
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 1);
    }

    void postSendsBodyAndExtraHeaders()
    {
        Recorder rec;
        const std::uint32_t id = fetch(nullptr, server->url("/post").constData(), "a=1&b=2",
                                       "X-One: 1\r\nX-Two:   two words\nmalformed\n");
        QVERIFY(id != 0);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        const HttpServer::Request& req = server->requests()[0];
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.body, QByteArray("a=1&b=2"));
        QCOMPARE(req.header("X-One"), QByteArray("1"));
        QCOMPARE(req.header("X-Two"), QByteArray("two words"));
    }

    void requestHeadersCannotFrameTheMessage()
    {
        Recorder rec;
        fetch(nullptr, server->url("/h").constData(), "a=1",
              "Host: elsewhere\nContent-Length: 99\nConnection: keep-alive\n"
              "Transfer-Encoding: chunked\nX-Bad: a\rX-Injected: b\nBad Name: x\nX-Ok: yes\n");
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].status, 200u);
        const HttpServer::Request& req = server->requests()[0];
        QCOMPARE(req.header("Host"), server->hostAndPort());
        QCOMPARE(req.header("Content-Length"), QByteArray("3"));
        QCOMPARE(req.body, QByteArray("a=1"));
        QCOMPARE(req.header("Transfer-Encoding"), QByteArray());
        QCOMPARE(req.header("X-Bad"), QByteArray());
        QCOMPARE(req.header("X-Injected"), QByteArray());
        QCOMPARE(req.header("X-Ok"), QByteArray("yes"));
    }

    void replyFraming_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<uint>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("chunks with extensions and trailers")
            << chunked + "3\r\nabc\r\n4;name=value\r\ndefg\r\n0\r\nX-Trailer: t\r\n\r\n"
            << 200u << QByteArray("abcdefg");
        QTest::newRow("chunk size in capitals") << chunked + "A\r\n0123456789\r\n0\r\n\r\n"
                                                << 200u << QByteArray("0123456789");
        QTest::newRow("chunks win over a length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\nTransfer-Encoding: chunked"
                          "\r\n\r\n2\r\nok\r\n0\r\n\r\n")
            << 200u << QByteArray("ok");
        QTest::newRow("closed before the last chunk") << chunked + "3\r\nabc\r\n"
                                                      << 0u << QByteArray();
        QTest::newRow("chunk size not a number") << chunked + "zz\r\nabc\r\n0\r\n\r\n"
                                                 << 0u << QByteArray();
        QTest::newRow("chunk size past 64 bits") << chunked + "10000000000000000\r\nabc\r\n"
                                                 << 0u << QByteArray();
        QTest::newRow("chunk data without its line end") << chunked + "3\r\nabcX\r\n0\r\n\r\n"
                                                         << 0u << QByteArray();
        QTest::newRow("interim reply first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                          "\r\nok")
            << 200u << QByteArray("ok");
        QTest::newRow("no content")
            << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n") << 204u
            << QByteArray();
        QTest::newRow("body until the connection closes")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nto the end") << 200u << QByteArray("to the end");
        QTest::newRow("bare line feeds")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << 200u << QByteArray("ok");
        QTest::newRow("length not a number")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12ab\r\n\r\nabc") << 0u
            << QByteArray();
        QTest::newRow("length with a sign")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nok") << 0u << QByteArray();
        QTest::newRow("chunk size with a hex prefix") << chunked + "0x3\r\nabc\r\n0\r\n\r\n"
                                                      << 0u << QByteArray();
        QTest::newRow("chunk size with a sign") << chunked + "+3\r\nabc\r\n0\r\n\r\n"
                                                << 0u << QByteArray();
        QTest::newRow("status of two digits")
            << QByteArray("HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok") << 0u << QByteArray();
        // Codings apply in order; only a list that ends with chunked is framed as chunks.
        QTest::newRow("gzip, chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                          "2\r\nok\r\n0\r\n\r\n")
            << 200u << QByteArray("ok");
        QTest::newRow("gzip, then chunked on a line of its own")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: "
                          "chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")
            << 200u << QByteArray("ok");
        QTest::newRow("chunked, gzip: until the connection closes, whatever the length says")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n"
                          "Content-Length: 2\r\n\r\n2\r\nok\r\n0\r\n\r\n")
            << 200u << QByteArray("2\r\nok\r\n0\r\n\r\n");
        QTest::newRow("another protocol")
            << QByteArray("HTTP/2 200 OK\r\nContent-Length: 2\r\n\r\nok") << 0u << QByteArray();
    }
    void replyFraming()
    {
        QFETCH(QByteArray, reply);
        QFETCH(uint, status);
        QFETCH(QByteArray, body);
        Recorder rec;
        server->queue({reply});
        const std::uint32_t id = fetch(nullptr, server->url("/").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, status);
        QCOMPARE(rec.done[0].body, body);
        QVERIFY(rec.done[0].blockEnded);
    }

    void refusedAddressesGiveZero_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no scheme") << QByteArray("127.0.0.1/x");
        QTest::newRow("file") << QByteArray("file:///etc/passwd");
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x");
        QTest::newRow("data") << QByteArray("data:text/plain,hello");
        QTest::newRow("no host") << QByteArray("http:///path");
    }
    void refusedAddressesGiveZero()
    {
        QFETCH(QByteArray, url);
        Recorder rec;
        QCOMPARE(fetch(nullptr, url.constData(), nullptr, nullptr), 0u);
        QCOMPARE(fetch(nullptr, nullptr, nullptr, nullptr), 0u);
        QTest::qWait(50);
        QVERIFY(rec.done.empty());
    }

    void failedConnectionCompletesWithStatusZero()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "/";
        closed.close();
        Recorder rec;
        const std::uint32_t id = fetch(nullptr, url.constData(), nullptr, nullptr);
        QVERIFY(id != 0);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 0u);
        QVERIFY(rec.done[0].blockEnded);
        QVERIFY(rec.done[0].headers.isEmpty());
    }

    // Names under "invalid" never resolve: no look-up is started, the failure comes at the
    // next turn of the event loop, once.
    void neverResolvingHostFailsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("built-in placeholder") << QByteArray("http://update.wenlo.invalid/x?v=1");
        QTest::newRow("the name itself") << QByteArray("http://invalid/");
        QTest::newRow("upper case, port") << QByteArray("http://UPDATE.Example.INVALID:8080/");
        QTest::newRow("trailing dot") << QByteArray("https://host.invalid./");
    }
    void neverResolvingHostFailsAtOnce()
    {
        QFETCH(QByteArray, url);
        Recorder rec;
        const std::uint32_t id = fetch(nullptr, url.constData(), nullptr, nullptr);
        QVERIFY(id != 0);
        QVERIFY(rec.done.empty()); // never from inside fetch()
        QCoreApplication::processEvents();
        QCOMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 0u);
        QVERIFY(rec.done[0].blockEnded);
        QVERIFY(rec.done[0].headers.isEmpty());
        QVERIFY(rec.done[0].body.isEmpty());
        QVERIFY(rec.done[0].onGuiThread);
        QTest::qWait(100);
        QCOMPARE(rec.done.size(), std::size_t(1));
    }

    void httpsWithoutTlsAtTheOtherEndFails()
    {
        // A peer that answers in plain HTTP at once: the handshake fails, nothing of its
        // answer is taken for a reply.
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            while (QTcpSocket* s = plain.nextPendingConnection()) {
                s->setParent(&plain);
                s->write(HttpServer::response(200, {}, "plain"));
            }
        });
        const QByteArray url = "https://127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/";
        Recorder rec;
        const std::uint32_t id = fetch(nullptr, url.constData(), nullptr, nullptr);
        QVERIFY(id != 0);
        QVERIFY(rec.done.empty());
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 0u);
        QVERIFY(rec.done[0].body.isEmpty());
    }

    void malformedReplyIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("not HTTP") << QByteArray("this is not HTTP\r\n\r\n");
        QTest::newRow("binary") << QByteArray("\0\x01\xff\xfe\r\n\r\n\0", 9);
        QTest::newRow("closed before a byte") << QByteArray();
        QTest::newRow("closed in the header block")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/new\r\n");
        QTest::newRow("closed in the body")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Seen: yes\r\nContent-Length: 100\r\n\r\nabc");
    }
    void malformedReplyIsAFailure()
    {
        QFETCH(QByteArray, reply);
        Recorder rec;
        // Qt sends the request again on a new connection while replies break down.
        server->setDefaultReply({reply});
        const std::uint32_t id = fetch(nullptr, server->url("/").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 0u);
        QVERIFY(rec.done[0].blockEnded);
        QVERIFY(rec.done[0].headers.isEmpty());
        QVERIFY(rec.done[0].body.isEmpty());
    }

    void oversizedHeaderBlock_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<uint>("status");
        QTest::addColumn<int>("kept");
        QByteArray padding;
        for (int i = 0; padding.size() < (1 << 20); ++i)
            padding += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(200, 'p') + "\r\n";
        QTest::newRow("1 MiB in many lines") << HttpServer::response(
            302, {padding.chopped(2), "Location: http://127.0.0.1/new"}, "abc")
                                             << 302u << 0;
        QTest::newRow("one line of 1 MiB")
            << HttpServer::response(200, {"X-Long: " + QByteArray(1 << 20, 'l')}, "abc") << 200u
            << 0;

        // Replies whose header block is counted exactly: `lines` and the Content-Length line.
        const auto withLines = [](const QList<QByteArray>& lines) {
            return "HTTP/1.1 200 OK\r\n" + lines.join("\r\n") + "\r\nContent-Length: 3\r\n\r\nabc";
        };
        const auto numbered = [](int n) {
            QList<QByteArray> out;
            for (int i = 0; i < n; ++i)
                out.append("X-Line-" + QByteArray::number(i) + ": " + QByteArray::number(i));
            return out;
        };
        const int maxLines = 100;
        QTest::newRow("as many lines as kept")
            << withLines(numbered(maxLines - 1)) << 200u << maxLines;
        QTest::newRow("one line more") << withLines(numbered(maxLines)) << 200u << 0;
        // 64 KiB in all, counted without the line ends.
        const int maxBytes = 64 * 1024 - int(qstrlen("Content-Length: 3"));
        const QByteArray first = "X-A: " + QByteArray(40000, 'a');
        const auto second = [&](int size) { return "X-B: " + QByteArray(size - 5, 'b'); };
        QTest::newRow("as many bytes as kept")
            << withLines({first, second(maxBytes - int(first.size()))}) << 200u << 3;
        QTest::newRow("one byte more")
            << withLines({first, second(maxBytes - int(first.size()) + 1)}) << 200u << 0;
    }
    void oversizedHeaderBlock()
    {
        // A header block past its limits (a hundred lines, or 64 KiB) is read to its end for
        // the body's framing and the reply is complete: it arrives with its status and body,
        // and an empty header block. One within them arrives whole.
        QFETCH(QByteArray, reply);
        QFETCH(uint, status);
        QFETCH(int, kept);
        Recorder rec;
        server->queue({reply});
        const std::uint32_t id = fetch(nullptr, server->url("/").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, status);
        QVERIFY(rec.done[0].blockEnded);
        QCOMPARE(rec.done[0].headers.size(), kept);
        QCOMPARE(rec.done[0].body, QByteArray("abc"));
    }

    void hangingTransfersEndAtTheTimeout_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("no answer") << QByteArray();
        QTest::newRow("headers, then silence")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://x/\r\nContent-Length: 100\r\n"
                          "\r\nabc");
    }
    void hangingTransfersEndAtTheTimeout()
    {
        QFETCH(QByteArray, partial);
        setFetchTimeout(300);
        Recorder rec;
        server->queue({partial, true});
        QElapsedTimer clock;
        clock.start();
        const std::uint32_t id = fetch(nullptr, server->url("/").constData(), nullptr, nullptr);
        QTRY_COMPARE(server->requests().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rec.done.size(), std::size_t(1), 5000);
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 0u);
        QVERIFY(rec.done[0].blockEnded);
        QVERIFY(rec.done[0].headers.isEmpty());
        QVERIFY(rec.done[0].body.isEmpty());
    }

    void bodyIsCapped()
    {
        Recorder rec;
        const QByteArray big(4 * int(FetchBodyCap), 'z');
        server->queue({HttpServer::response(200, {"X-Big: yes"}, big)});
        fetch(nullptr, server->url("/big").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].status, 200u);
        QVERIFY(rec.done[0].headers.contains("X-Big: yes"));
        QCOMPARE(rec.done[0].body.size(), qsizetype(FetchBodyCap));
        QCOMPARE(rec.done[0].body, big.left(int(FetchBodyCap)));
    }

    void floodsAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<uint>("status");
        QTest::addColumn<bool>("byLimit"); // a limit ends it, long before the time-out
        QTest::addColumn<bool>("tunnel"); // the answer of a proxy to CONNECT
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("endless chunks") << chunked << "1000\r\n" + QByteArray(4096, 'c') + "\r\n"
                                        << 200u << true << false;
        QTest::newRow("one huge chunk") << chunked + "7fffffffffff\r\n"
                                        << QByteArray(4096, 'h') << 200u << true << false;
        QTest::newRow("endless body, no length")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << QByteArray(4096, 'b')
            << 200u << true << false;
        QTest::newRow("huge length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n")
            << QByteArray(4096, 'l') << 200u << true << false;
        QTest::newRow("endless header lines")
            << QByteArray("HTTP/1.1 200 OK\r\n") << "X-Flood: " + QByteArray(100, 'f') + "\r\n"
            << 0u << false << false;
        QTest::newRow("endless header line") << QByteArray("HTTP/1.1 200 OK\r\nX-Flood: ")
                                             << QByteArray(4096, 'f') << 0u << false << false;
        QTest::newRow("endless status line")
            << QByteArray("HTTP/1.1 200 ") << QByteArray(4096, 's') << 0u << true << false;
        QTest::newRow("endless chunk extension")
            << chunked + "10;x=" << QByteArray(4096, 'e') << 0u << true << false;
        QTest::newRow("endless trailer") << chunked + "3\r\nabc\r\n0\r\n"
                                         << "X-Trailer: " + QByteArray(100, 't') + "\r\n"
                                         << 0u << false << false;
        // The proxy's answer is held to the same limits.
        QTest::newRow("proxy: endless status line")
            << QByteArray("HTTP/1.1 200 ") << QByteArray(4096, 's') << 0u << true << true;
        QTest::newRow("proxy: endless header lines")
            << QByteArray("HTTP/1.1 200 Connection established\r\n")
            << "X-Flood: " + QByteArray(100, 'f') + "\r\n"
            << 0u << false << true;
    }

    void floodsAreCutOff()
    {
        // A server that never stops sending: the transfer ends at the body cap, at a line
        // limit or at the time-out, and the connection is closed then, not left to fill the
        // memory. Where a limit applies the time-out is far off, so only the limit can end it
        // within the wait.
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        QFETCH(uint, status);
        QFETCH(bool, byLimit);
        QFETCH(bool, tunnel);
        setFetchTimeout(byLimit ? 60000 : 1000);
        FloodServer flood(head, piece);
        QVERIFY(flood.isListening());
        Recorder rec;
        [[maybe_unused]] const qint64 before = residentMiB(); // not read under ASan
        std::uint32_t id = 0;
        if (tunnel) {
            ProxyEnvironment saved;
            qputenv("https_proxy", flood.url(""));
            id = fetch(nullptr, "https://updates.example.test/", nullptr, nullptr);
        } else {
            id = fetch(nullptr, flood.url("/").constData(), nullptr, nullptr);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rec.done.size(), std::size_t(1), 10000);
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, status);
        // The body as sent, without its chunk framing, up to the cap.
        if (status != 0)
            QCOMPARE(rec.done[0].body, QByteArray(FetchBodyCap, piece.at(piece.size() / 2)));
        QTRY_COMPARE_WITH_TIMEOUT(flood.openConnections(), 0, 3000);
        QCOMPARE(flood.connections(), 1);
#ifndef __SANITIZE_ADDRESS__ // its quarantine keeps freed memory resident
        QVERIFY2(residentMiB() - before < 200, QByteArray::number(residentMiB() - before));
#endif

        // Nothing of it stands in the way of the next request.
        server->queue({HttpServer::response(200, {}, "next")});
        fetch(nullptr, server->url("/next").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(2));
        QCOMPARE(rec.done[1].status, 200u);
        QCOMPARE(rec.done[1].body, QByteArray("next"));
    }

    void transfersOpenAtExitAreClosed_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("silent after the headers")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc") << QByteArray();
        QTest::newRow("no answer") << QByteArray() << QByteArray();
        QTest::newRow("endless header lines")
            << QByteArray("HTTP/1.1 200 OK\r\n") << "X-Flood: " + QByteArray(100, 'f') + "\r\n";
    }
    void transfersOpenAtExitAreClosed()
    {
        // A second run of this program starts a transfer and ends its application while the
        // transfer is open: the connection is closed by then, not by the end of the process,
        // and the process ends cleanly (under the leak check: with nothing left behind).
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        FloodServer flood(head, piece);
        QVERIFY(flood.isListening());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ExitChildUrl), QString::fromLatin1(flood.url("/")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(flood.openConnections() == 1 && flood.bytesSent() >= head.size(),
                                 20000);
        child.write("quit\n");
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("gone\n"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(flood.openConnections(), 0, 3000);
        child.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 60000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void proxyIsChosenFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("proxy"); // "host:port", empty for none
        QTest::addColumn<QByteArray>("authorization");

        const QString http = QStringLiteral("http://updates.example.org:8080/x");
        const QString https = QStringLiteral("https://updates.example.org/x");
        const QStringList proxied = {QStringLiteral("http_proxy=http://proxy.corp:3128")};
        const auto noProxy = [&](const QString& list) {
            return proxied + QStringList{QStringLiteral("no_proxy=") + list};
        };
        QTest::newRow("none") << http << QStringList() << QString() << QByteArray();
        QTest::newRow("http_proxy") << http << proxied << "proxy.corp:3128" << QByteArray();
        QTest::newRow("no scheme, no port")
            << http << QStringList{"http_proxy=proxy.corp"} << "proxy.corp:8080" << QByteArray();
        QTest::newRow("upper-case HTTP_PROXY is not read")
            << http << QStringList{"HTTP_PROXY=http://proxy.corp:1"} << QString() << QByteArray();
        QTest::newRow("https_proxy for https")
            << https << QStringList{"https_proxy=http://tls:1", "http_proxy=http://plain:2"}
            << "tls:1" << QByteArray();
        QTest::newRow("upper-case HTTPS_PROXY")
            << https << QStringList{"HTTPS_PROXY=http://tls:1", "http_proxy=http://plain:2"}
            << "tls:1" << QByteArray();
        QTest::newRow("https_proxy only for https")
            << http << QStringList{"https_proxy=http://tls:1", "http_proxy=http://plain:2"}
            << "plain:2" << QByteArray();
        QTest::newRow("https falls back to http_proxy")
            << https << QStringList{"http_proxy=http://plain:2"} << "plain:2" << QByteArray();
        QTest::newRow("credentials, decoded")
            << http << QStringList{"http_proxy=http://us%40er:p%3Ass@proxy.corp:3128"}
            << "proxy.corp:3128"
            << "Basic " + QByteArray("us@er:p:ss").toBase64();
        QTest::newRow("user without password")
            << http << QStringList{"http_proxy=user@proxy.corp:3128"} << "proxy.corp:3128"
            << "Basic " + QByteArray("user:").toBase64();

        QTest::newRow("no_proxy: the domain")
            << http << noProxy("example.org") << QString() << QByteArray();
        QTest::newRow("no_proxy: leading dot")
            << http << noProxy(".example.org") << QString() << QByteArray();
        QTest::newRow("no_proxy: star dot")
            << http << noProxy("*.example.org") << QString() << QByteArray();
        QTest::newRow("no_proxy: the host itself, any case")
            << http << noProxy("UPDATES.Example.ORG.") << QString() << QByteArray();
        QTest::newRow("no_proxy: in a list")
            << http << noProxy("intra.net, example.org  other") << QString() << QByteArray();
        QTest::newRow("no_proxy: all") << http << noProxy("*") << QString() << QByteArray();
        QTest::newRow("no_proxy: whole labels only")
            << http << noProxy("ample.org") << "proxy.corp:3128" << QByteArray();
        QTest::newRow("no_proxy: a name below the host")
            << http << noProxy("a.updates.example.org") << "proxy.corp:3128" << QByteArray();
        QTest::newRow("upper-case NO_PROXY")
            << http << proxied + QStringList{"NO_PROXY=example.org"} << QString() << QByteArray();
        QTest::newRow("no_proxy: an address")
            << "http://10.1.2.3/" << noProxy("10.1.2.3") << QString() << QByteArray();
        QTest::newRow("no_proxy: a network")
            << "http://10.1.2.3/" << noProxy("10.0.0.0/8") << QString() << QByteArray();
        QTest::newRow("no_proxy: another network")
            << "http://10.1.2.3/" << noProxy("192.168.0.0/16") << "proxy.corp:3128" << QByteArray();
        QTest::newRow("no_proxy: an IPv6 address")
            << "http://[2001:db8::1]/" << noProxy("[2001:db8::1]") << QString() << QByteArray();

        for (const char* loopback :
             {"http://127.0.0.1:9/", "http://127.8.9.10/", "http://[::1]/",
              "http://localhost:8080/", "https://LOCALHOST./", "http://wenlo.localhost/"})
            QTest::newRow(loopback)
                << QString::fromLatin1(loopback) << proxied << QString() << QByteArray();
    }
    void proxyIsChosenFromTheEnvironment()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, environment);
        QFETCH(QString, proxy);
        QFETCH(QByteArray, authorization);
        QProcessEnvironment env;
        for (const QString& setting : environment)
            env.insert(setting.section(QLatin1Char('='), 0, 0),
                       setting.section(QLatin1Char('='), 1));
        const ProxyRoute route = proxyFor(QUrl(url), env);
        QCOMPARE(route.kind, proxy.isEmpty() ? ProxyRoute::Direct : ProxyRoute::Http);
        if (!proxy.isEmpty())
            QCOMPARE(route.host + QLatin1Char(':') + QString::number(route.port), proxy);
        QCOMPARE(route.authorization, authorization);
    }

    void unusableProxyFailsTheTransfer_data()
    {
        QTest::addColumn<QByteArray>("proxy");
        QTest::newRow("another kind of proxy") << QByteArray("socks5://me:s3cret@proxy.corp:1080");
        QTest::newRow("port 0") << QByteArray("http://me:s3cret@proxy.corp:0");
        QTest::newRow("no host") << QByteArray("http://me:s3cret@:3128");
        QTest::newRow("not an address") << QByteArray("http://me:s3cret@proxy corp");
    }
    void unusableProxyFailsTheTransfer()
    {
        // A proxy that is set but cannot be used is not gone around: the transfer fails, and
        // what is said about it does not show the credentials.
        QFETCH(QByteArray, proxy);
        ProxyEnvironment saved;
        qputenv("http_proxy", proxy);
        QProcessEnvironment env;
        env.insert(QStringLiteral("http_proxy"), QString::fromLatin1(proxy));
        const ProxyRoute route = proxyFor(QUrl(QStringLiteral("http://updates.example.org/")), env);
        QCOMPARE(route.kind, ProxyRoute::Unusable);
        QVERIFY(route.problem.contains(QLatin1String("http_proxy")));
        QVERIFY(!route.problem.contains(QLatin1String("s3cret")));

        Recorder rec;
        const std::uint32_t id
            = fetch(nullptr, "http://updates.example.org:8080/x", nullptr, nullptr);
        QVERIFY(id != 0);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].status, 0u);
    }

    void requestsGoThroughTheProxy_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("credentials"); // in the proxy's address
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("http: the whole address")
            << QByteArray("http://updates.example.test:8080/cgi-bin/update1.pl?v=1&l=%230421#f")
            << QByteArray() << QByteArray("GET")
            << QByteArray("http://updates.example.test:8080/cgi-bin/update1.pl?v=1&l=%230421");
        QTest::newRow("http: credentials, no path")
            << QByteArray("http://updates.example.test") << QByteArray("me:p%40ss")
            << QByteArray("GET") << QByteArray("http://updates.example.test/");
        QTest::newRow("https: a tunnel")
            << QByteArray("https://updates.example.test/x?y=1") << QByteArray()
            << QByteArray("CONNECT") << QByteArray("updates.example.test:443");
        QTest::newRow("https: a tunnel, credentials")
            << QByteArray("https://updates.example.test:8443/") << QByteArray("me:p%40ss")
            << QByteArray("CONNECT") << QByteArray("updates.example.test:8443");
    }
    void requestsGoThroughTheProxy()
    {
        // The proxy is a logging server on 127.0.0.1 that answers for the origin: the names
        // of these addresses are never looked up here, the proxy does that.
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, credentials);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        const bool tunnel = method == "CONNECT";
        ProxyEnvironment saved;
        const QByteArray proxyUrl = "http://"
            + (credentials.isEmpty() ? QByteArray() : credentials + '@') + server->hostAndPort();
        qputenv(tunnel ? "https_proxy" : "http_proxy", proxyUrl);
        if (tunnel)
            server->queue({"HTTP/1.1 200 Connection established\r\nX-Proxy: yes\r\n\r\n", true});
        else
            server->queue({HttpServer::response(200, {"X-Proxy: yes"}, "from the proxy")});
        setFetchTimeout(tunnel ? 1000 : 5000);

        Recorder rec;
        const std::uint32_t id = fetch(nullptr, url.constData(), nullptr, nullptr);
        QVERIFY(id != 0);
        QTRY_COMPARE(server->requests().size(), 1);
        const HttpServer::Request& req = server->requests()[0];
        QCOMPARE(req.method, method);
        QCOMPARE(req.target, target);
        const QUrl address(QString::fromLatin1(url));
        QCOMPARE(req.header("Host"), tunnel ? target : address.authority().toLatin1());
        QCOMPARE(req.header("Proxy-Authorization"),
                 credentials.isEmpty() ? QByteArray()
                                       : "Basic " + QByteArray("me:p@ss").toBase64());

        if (tunnel) {
            // The handshake with the origin starts in the tunnel (a TLS handshake record, the
            // origin's name in it); the proxy cannot finish it, so the transfer fails.
            QTRY_VERIFY(server->requests()[0].following.size() >= 6);
            QCOMPARE(server->requests()[0].following.at(0), '\x16');
            QVERIFY(server->requests()[0].following.contains("updates.example.test"));
            QTRY_COMPARE_WITH_TIMEOUT(rec.done.size(), std::size_t(1), 5000);
            QCOMPARE(rec.done[0].status, 0u);
        } else {
            QTRY_COMPARE(rec.done.size(), std::size_t(1));
            QCOMPARE(rec.done[0].id, id);
            QCOMPARE(rec.done[0].status, 200u);
            QCOMPARE(rec.done[0].body, QByteArray("from the proxy"));
        }
        QCOMPARE(server->connections(), 1);
    }

    void refusedTunnelFails_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("authentication required") << QByteArray(
            "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("forbidden port")
            << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 3\r\n\r\nno!");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n");
        QTest::newRow("bytes after the answer")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 200 OK\r\n\r\n");
    }
    void refusedTunnelFails()
    {
        QFETCH(QByteArray, answer);
        ProxyEnvironment saved;
        qputenv("https_proxy", server->hostAndPort());
        server->queue({answer, true});
        Recorder rec;
        const std::uint32_t id = fetch(nullptr, "https://updates.example.test/x", nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 0u);
        QVERIFY(rec.done[0].headers.isEmpty());
        // No handshake was started on a tunnel that is not there.
        QTest::qWait(50);
        QCOMPARE(server->requests()[0].following, QByteArray());
    }

    void httpsReachesTheOrigin_data()
    {
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<QByteArray>("host"); // of the address asked for
        QTest::addColumn<uint>("status");
        QTest::newRow("direct") << false << QByteArray("127.0.0.1") << 200u;
        QTest::newRow("through a tunnel") << true << QByteArray("updates.example.test") << 200u;
        // The certificate is held to the origin's name, not to the proxy's address.
        QTest::newRow("through a tunnel, a name the certificate is not for")
            << true << QByteArray("other.example.test") << 0u;
    }
    void httpsReachesTheOrigin()
    {
        QFETCH(bool, throughProxy);
        QFETCH(QByteArray, host);
        QFETCH(uint, status);
        const QSslConfiguration before = TlsServer::trust();
        const auto restore
            = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });
        TlsServer tls(
            throughProxy ? TlsServer::TunnellingProxy : TlsServer::Origin,
            HttpServer::response(200, {"Location: https://updates.example.test/new"}, "over TLS"));
        QVERIFY(tls.isListening());
        ProxyEnvironment saved;
        QByteArray url = tls.url("/cgi-bin/update1.pl?v=1");
        if (throughProxy) {
            qputenv("https_proxy", "127.0.0.1:" + QByteArray::number(tls.serverPort()));
            url = "https://" + host + "/cgi-bin/update1.pl?v=1";
        }
        Recorder rec;
        const std::uint32_t id = fetch(nullptr, url.constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, status);
        if (throughProxy)
            QVERIFY2(tls.heads().value(0).startsWith("CONNECT " + host + ":443 HTTP/1.1\r\n"),
                     tls.heads().value(0).constData());
        if (status == 0) {
            QCOMPARE(tls.heads().size(), 1); // nothing was asked of an origin not verified
            return;
        }
        QCOMPARE(rec.done[0].body, QByteArray("over TLS"));
        QVERIFY(rec.done[0].headers.contains("Location: https://updates.example.test/new"));
        QCOMPARE(tls.handshakes(), 1);
        const QByteArray request = tls.heads().last();
        QVERIFY2(request.startsWith("GET /cgi-bin/update1.pl?v=1 HTTP/1.1\r\n"),
                 request.constData());
        QVERIFY(!request.contains("Proxy-Authorization"));
    }

    void listedAndLoopbackHostsBypassTheProxy_data()
    {
        QTest::addColumn<bool>("loopback");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("throughProxy");
        QTest::newRow("loopback") << true << false << false;
        QTest::newRow("listed in no_proxy") << false << true << false;
        QTest::newRow("not listed") << false << false << true;
    }
    void listedAndLoopbackHostsBypassTheProxy()
    {
        QFETCH(bool, loopback);
        QFETCH(bool, listed);
        QFETCH(bool, throughProxy);
        HttpServer origin;
        if (loopback) {
            QVERIFY(origin.listen());
        } else {
            const QHostAddress outside = outsideAddress();
            if (outside.isNull())
                QSKIP("this machine has no address but loopback ones");
            QVERIFY(origin.listen(outside));
        }
        ProxyEnvironment saved;
        qputenv("http_proxy", server->hostAndPort());
        if (listed)
            qputenv("no_proxy", "intra.example, " + origin.hostAndPort().split(':').value(0));
        origin.queue({HttpServer::response(200, {}, "direct")});
        server->queue({HttpServer::response(200, {}, "proxied")});
        Recorder rec;
        fetch(nullptr, origin.url("/x").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].status, 200u);
        QCOMPARE(rec.done[0].body, QByteArray(throughProxy ? "proxied" : "direct"));
        QCOMPARE(server->requests().size(), throughProxy ? 1 : 0);
        QCOMPARE(origin.requests().size(), throughProxy ? 0 : 1);
    }

    void updateHostSetting_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("name") << QByteArray("updates.example.org") << true;
        QTest::newRow("name and port") << QByteArray("localhost:8080") << true;
        QTest::newRow("ipv4 and port") << QByteArray("127.0.0.1:1") << true;
        QTest::newRow("ipv6") << QByteArray("[::1]:65535") << true;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("port 0") << QByteArray("host:0") << false;
        QTest::newRow("port too big") << QByteArray("host:65536") << false;
        QTest::newRow("path") << QByteArray("host/evil") << false;
        QTest::newRow("user") << QByteArray("user@host") << false;
        QTest::newRow("query") << QByteArray("host?x") << false;
        QTest::newRow("space") << QByteArray("ho st") << false;
        QTest::newRow("scheme") << QByteArray("http://host") << false;
    }
    void updateHostSetting()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        const std::string text8 = text.toStdString();
        QCOMPARE(isHostAndPort(text8), accepted);

        // The configuration's value counts when it has the form, else the default does.
        QVERIFY(setUpdateHost(""));
        setHostSetting(UpdateHostSetting, QString());
        const std::string builtIn = updateHost();
        QVERIFY(isHostAndPort(builtIn));
        setHostSetting(UpdateHostSetting, QString::fromLatin1(text));
        QCOMPARE(updateHost(), accepted ? text8 : builtIn);

        // The run's override wins over it; a malformed one is refused.
        QCOMPARE(setUpdateHost(text8), accepted || text8.empty());
        if (accepted)
            QCOMPARE(updateHost(), text8);
        QVERIFY(setUpdateHost("127.0.0.1:9"));
        QCOMPARE(setUpdateHost(text8), accepted || text8.empty());
        QCOMPARE(updateHost(),
                 accepted            ? text8
                     : text8.empty() ? builtIn
                                     : std::string("127.0.0.1:9"));
        QVERIFY(setUpdateHost(""));
        setHostSetting(UpdateHostSetting, QString());
    }

private:
    std::unique_ptr<HttpServer> server;
};

namespace {

int exitWhileFetching(int argc, char** argv)
{
    {
        QCoreApplication app(argc, argv);
        if (fetch(nullptr, qgetenv(ExitChildUrl).constData(), nullptr, nullptr) == 0)
            return 2;
        // A line on standard input ends the application.
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        app.exec();
    }
    std::fputs("gone\n", stdout);
    std::fflush(stdout);
    // The process stays until the other side has looked at the connection.
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {}
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ExitChildUrl))
        return exitWhileFetching(argc, argv);
    QCoreApplication app(argc, argv);
    TestFetch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fetch.moc"
