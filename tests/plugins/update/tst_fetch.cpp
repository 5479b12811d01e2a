// The host's fetch(): HTTP over Qt Network, completed by EventFetchDone.
#include "httpserver.h"

#include "wenlocore/event.h"
#include "wenlocore/fetch.h"
#include "wenlocore/host.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using namespace Wenlo;

namespace {

// One completion, copied out of the event, so that a test can look at it after handleEvent() has
// returned without relying on the payload's pointers.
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
               QThread::currentThread() == qApp->thread()};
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

} // namespace

class TestFetch : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Milliseconds. Tests that wait for the time-out itself set a shorter one after this.
        setFetchTimeout(5000);
        server = std::make_unique<HttpServer>();
        QVERIFY(server->listen());
    }
    void cleanup()
    {
        server.reset();
        // The time-out outlives the test object's server, so it is put back for whatever runs
        // next.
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
        // The escape has to arrive as it was written: decoded, %23 would be a "#", which starts a
        // fragment and would cut the query short.
        QCOMPARE(req.target, QByteArray("/path?a=1&l=%230421"));
        QCOMPARE(req.header("Host"), server->hostAndPort());
    }

    void idsDifferAndRepliesMatchThem()
    {
        Recorder rec;
        server->queue({HttpServer::response(200, {}, "first")});
        server->queue({HttpServer::response(404, {}, "second")});
        const std::uint32_t a = fetch(nullptr, server->url("/a").constData(), nullptr, nullptr);
        // The server hands out its replies in the order the requests arrive. Without this wait /b
        // could overtake /a and get "first".
        QTRY_COMPARE(server->requests().size(), 1);
        const std::uint32_t b = fetch(nullptr, server->url("/b").constData(), nullptr, nullptr);
        QVERIFY(a != 0 && b != 0 && a != b);
        QTRY_COMPARE(rec.done.size(), std::size_t(2));
        // Looked up by id, since the order of the two completions is not part of the check.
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
        // The server sent four spaces after the colon and the line arrives with one: the space
        // around a value is not kept, while the name and the value are.
        QVERIFY(rec.done[0].headers.contains("Location: " + target));
        // Time for a followed redirect to show up as a second request.
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 1);
    }

    void postSendsBodyAndExtraHeaders()
    {
        Recorder rec;
        // A body that is not null makes the request a POST. The extra headers mix both kinds of
        // line end, spare spaces before a value and a line without a colon, which must not spoil
        // the others.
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

    // One row for each way an address can be unusable: no text, no scheme, a scheme other than
    // HTTP, no host.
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
        // An id of 0 says that no transfer was started, and no completion may follow it. The short
        // wait below would catch one.
        QCOMPARE(fetch(nullptr, url.constData(), nullptr, nullptr), 0u);
        QCOMPARE(fetch(nullptr, nullptr, nullptr, nullptr), 0u);
        QTest::qWait(50);
        QVERIFY(rec.done.empty());
    }

    void failedConnectionCompletesWithStatusZero()
    {
        // Listening for a moment yields a port that was free; once it is closed again, a
        // connection to it is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "/";
        closed.close();
        Recorder rec;
        const std::uint32_t id = fetch(nullptr, url.constData(), nullptr, nullptr);
        // An address that is well formed but cannot be reached still gets an id, and its failure
        // comes as an event. That sets it apart from the refused addresses, which give 0.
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
        // What counts is the last label of the host name: letter case, a port and a trailing dot
        // make no difference to it.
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
        // A single turn on purpose: a waiting macro would also pass if a real look-up were started
        // and failed later.
        QCoreApplication::processEvents();
        QCOMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, 0u);
        QVERIFY(rec.done[0].blockEnded);
        QVERIFY(rec.done[0].headers.isEmpty());
        QVERIFY(rec.done[0].body.isEmpty());
        QVERIFY(rec.done[0].onGuiThread);
        // A second completion for the same transfer would arrive during this wait.
        QTest::qWait(100);
        QCOMPARE(rec.done.size(), std::size_t(1));
    }

    void malformedReplyIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("not HTTP") << QByteArray("this is not HTTP\r\n\r\n");
        // The length is given because the text holds zeros; taken as a C string it would be empty.
        // It counts four bytes, two line ends and the last zero.
        QTest::newRow("binary") << QByteArray("\0\x01\xff\xfe\r\n\r\n\0", 9);
        // The server closes the connection without having sent anything.
        QTest::newRow("closed before a byte") << QByteArray();
        // The Location line is whole, but the empty line after it is missing, so the redirect must
        // not be reported.
        QTest::newRow("closed in the header block")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/new\r\n");
        // Here the header block is complete and 3 of 100 body bytes have come. The test wants
        // neither: a broken transfer passes on no X-Seen line and no part of the body.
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
        QByteArray padding;
        // Each line takes a little over 200 bytes, which makes about 4800 lines and so breaks both
        // the limit on lines and the limit on size.
        for (int i = 0; padding.size() < (1 << 20); ++i)
            padding += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(200, 'p') + "\r\n";
        // The last line end is cut off because response() adds one itself. Left in, it would make
        // an empty line, and the header block would end before Location and Content-Length.
        QTest::newRow("1 MiB in many lines") << HttpServer::response(
            302, {padding.chopped(2), "Location: http://127.0.0.1/new"}, "abc")
                                             << 302u;
        // Breaks the limit on size with a handful of lines.
        QTest::newRow("one line of 1 MiB")
            << HttpServer::response(200, {"X-Long: " + QByteArray(1 << 20, 'l')}, "abc") << 200u;
    }
    void oversizedHeaderBlock()
    {
        // The toolkit keeps no header line of a block past its limits (a hundred lines, or
        // lines of a hundred KiB) and still calls the reply complete: it arrives with its
        // status and body, and an empty header block.
        QFETCH(QByteArray, reply);
        QFETCH(uint, status);
        Recorder rec;
        server->queue({reply});
        const std::uint32_t id = fetch(nullptr, server->url("/").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].id, id);
        QCOMPARE(rec.done[0].status, status);
        QVERIFY(rec.done[0].blockEnded);
        QVERIFY(rec.done[0].headers.isEmpty());
        // response() puts Content-Length behind the padding, so these three bytes come out right
        // only if the block was read past its limits to the end.
        QCOMPARE(rec.done[0].body, QByteArray("abc"));
    }

    // The second row has received a whole header block and 3 of 100 bytes, so the time-out has to
    // end a transfer that has already begun to answer as well.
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
        // The server sends `partial` and then leaves the connection open, so that nothing but the
        // time-out can end the transfer.
        server->queue({partial, true});
        QElapsedTimer clock;
        clock.start();
        const std::uint32_t id = fetch(nullptr, server->url("/").constData(), nullptr, nullptr);
        // Makes sure that the request got through, and that it is not the connecting that takes
        // the time.
        QTRY_COMPARE(server->requests().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rec.done.size(), std::size_t(1), 5000);
        // A little less than the 300 set above, which leaves room for a timer that fires slightly
        // early. An end well before that would have some other cause.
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
        // Four times the cap, with a truthful Content-Length, so that the reply is sound and just
        // too long.
        const QByteArray big(4 * int(FetchBodyCap), 'z');
        server->queue({HttpServer::response(200, {"X-Big: yes"}, big)});
        fetch(nullptr, server->url("/big").constData(), nullptr, nullptr);
        QTRY_COMPARE(rec.done.size(), std::size_t(1));
        QCOMPARE(rec.done[0].status, 200u);
        QVERIFY(rec.done[0].headers.contains("X-Big: yes"));
        // A body cut at the cap is no failure: the status and the headers are those of the reply,
        // and the receiver gets the first FetchBodyCap bytes.
        QCOMPARE(rec.done[0].body.size(), qsizetype(FetchBodyCap));
        QCOMPARE(rec.done[0].body, big.left(int(FetchBodyCap)));
    }

    // The accepted form is a host with an optional port from 1 to 65535, an IPv6 address in
    // brackets. Anything that would add another part of an address, such as a path, a user or a
    // scheme, is refused.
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
        // With the override and the configured value both empty, updateHost() gives the built-in
        // default, which the later checks compare with.
        setHostSetting(UpdateHostSetting, QString());
        const std::string builtIn = updateHost();
        QVERIFY(isHostAndPort(builtIn));
        setHostSetting(UpdateHostSetting, QString::fromLatin1(text));
        QCOMPARE(updateHost(), accepted ? text8 : builtIn);

        // The run's override wins over it; a malformed one is refused.
        QCOMPARE(setUpdateHost(text8), accepted || text8.empty());
        if (accepted)
            QCOMPARE(updateHost(), text8);
        // A known override goes in first, so that it shows whether the next call changed it.
        QVERIFY(setUpdateHost("127.0.0.1:9"));
        QCOMPARE(setUpdateHost(text8), accepted || text8.empty());
        QCOMPARE(updateHost(),
                 accepted            ? text8
                     : text8.empty() ? builtIn
                                     : std::string("127.0.0.1:9"));
        // Both settings outlive the row, so they are cleared for the tests that follow.
        QVERIFY(setUpdateHost(""));
        setHostSetting(UpdateHostSetting, QString());
    }

private:
    std::unique_ptr<HttpServer> server;
};

QTEST_MAIN(TestFetch)
#include "tst_fetch.moc"
