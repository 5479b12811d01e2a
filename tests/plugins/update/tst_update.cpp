// SPDX-License-Identifier: MIT
// The update plug-in loaded from its library: the daily check against a real HTTP server on
// 127.0.0.1, the reply handling and the balloon, on the simulated clock.
#include "httpserver.h"
#include "mainwindowstandin.h"
#include "pluginundertest.h"
#include "simdesktopfixture.h"

#include "framework/framework.h"
#include "wenlocore/wenlocore.h"
#include "wenlocore/fetch.h"
#include "wenlowidgets/balloonmsg.h"

#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>

using namespace Wenlo;

// The main window with the button of the plug-in's command, where its balloon points.
class UpdatesWindow : public MainWindow {
public:
    // The button is a child of the window and dies with it, so copies of the pointer, such as
    // HostStub::commandWidget, are valid only while the window lives.
    UpdatesWindow()
    {
        auto* layout = new QVBoxLayout(this);
        button = new QToolButton(this);
        button->setText(QStringLiteral("Updates"));
        layout->addWidget(button);
        resize(200, 300);
    }
    QToolButton* button;
};

namespace {

// Ends in the empty "l=" so that a test can append the encoded word it expects, such as "Message",
// and compare the whole request target.
const QByteArray kQuery = "/cgi-bin/update1.pl?v=0.9.1&os=1&release&l=";

// The host's side of the events the plug-in sends.
class HostStub : public EventReceiver {
public:
    HostStub() : EventReceiver(HostPriority) {}
    // Records what arrives for the tests to compare later. Only the widget search can return
    // something other than null, and it too returns null once a test clears commandWidget.
    void* handleEvent(Event* e) override
    {
        switch (e->type) {
        case EventSaveState:
            ++saves;
            return nullptr;
        case EventOpenUrl:
            // The address is copied into a QByteArray, so the record does not depend on how long
            // the sender keeps its payload.
            opened.append(QByteArray(static_cast<const char*>(e->payload)));
            return nullptr;
        case EventFindCommandWidget: {
            const auto* c = static_cast<const Command*>(e->payload);
            const Command fresh;
            ++finds;
            askedId = c->id;
            // The fields beside the id are compared with those of a new Command, so a request that
            // sets one of them in addition to the id shows up here.
            askedOtherwiseDefault = c->text == fresh.text && c->menuId == fresh.menuId
                && c->menuPosition == fresh.menuPosition && c->flags == fresh.flags
                && c->param == fresh.param;
            return commandWidget;
        }
        case EventFetchDone:
            // Transfers of earlier tests may still end meanwhile.
            if (static_cast<const FetchResult*>(e->payload)->id < firstId)
                return nullptr;
            lastDone = static_cast<const FetchResult*>(e->payload)->id;
            lastStatus = static_cast<const FetchResult*>(e->payload)->status;
            ++dones;
            return nullptr;
        default:
            return nullptr;
        }
    }
    QWidget* commandWidget = nullptr;
    // The lowest fetch id that counts for the running test; init() sets it to one past the id of
    // its own probe.
    std::uint32_t firstId = 0;
    int saves = 0;
    int finds = 0;
    int dones = 0;
    unsigned askedId = 0;
    bool askedOtherwiseDefault = false;
    std::uint32_t lastDone = 0;
    std::uint32_t lastStatus = 0;
    QList<QByteArray> opened;
};

// Answers the plural "%n messages" with a word of the test's choice.
class WordTranslator : public QTranslator {
public:
    explicit WordTranslator(const QString& word) : m_word(word) {}
    // A QTranslator without a loaded file reports itself as empty. This one has its word in
    // memory, so it must say otherwise to be installed as a translator with content.
    bool isEmpty() const override { return false; }
    // The count is ignored here, and a "%n" in the word is left for QCoreApplication::translate()
    // to fill in. A null string means "not found", so other texts keep their source wording.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "Wenlo") == 0 && qstrcmp(source, "%n messages") == 0)
            return m_word;
        return QString();
    }

private:
    QString m_word;
};

// Searches the top-level widgets because the balloon is a window of its own even though the button
// is its parent. Gives null when there is none, which the tests use as proof that nothing was
// announced.
BalloonMsg* balloon()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<BalloonMsg*>(w))
            return b;
    }
    return nullptr;
}

} // namespace

// The library is loaded once, but init() and cleanup() build and remove the desktop, host, server
// and window around each test function and each data row. A test then creates the plug-in with the
// settings it needs and calls tick() in place of waiting for the timer.
class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test leave out the test functions, so they can rely on info and
        // on the create function.
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        info = library.info();
        QVERIFY(info && info->create);
    }

    void init()
    {
        desktop = std::make_unique<TestHarness::ActiveDesktop<>>();
        sim = &desktop->sim;
        host = std::make_unique<HostStub>();
        server = std::make_unique<HttpServer>();
        QVERIFY(server->listen());
        // A probe learns where the fetch ids stand. If it gets id 41, firstId becomes 42, and the
        // end of transfer 41 or of an earlier one does not raise host->dones.
        host->firstId = fetch(nullptr, server->url("/first").constData(), nullptr, nullptr) + 1;
        // The probe must have reached the server before the list is cleared; otherwise it could
        // arrive later and be counted as a request of the plug-in.
        QTRY_COMPARE(server->requests().size(), 1);
        server->clear();
        // Sends the plug-in's check to the local server. The host is a setting outside this
        // object, as is the timeout, so cleanup() puts both back.
        QVERIFY(setUpdateHost(server->hostAndPort().toStdString()));
        setFetchTimeout(10000);
        getSocketFactory()->setActive(true);
        window = std::make_unique<UpdatesWindow>();
        host->commandWidget = window->button;
    }

    void cleanup()
    {
        // The plug-in goes first, so that the balloon's end no longer reaches its slots. The
        // balloon goes before the window because its parent is the window's button; deleting null
        // is harmless when there is no balloon. The host is still there to receive whatever the
        // plug-in sends while it is being destroyed.
        plugin.reset();
        delete balloon();
        window.reset();
        server.reset();
        host.reset();
        // Points into the desktop, so it is cleared before its owner goes.
        sim = nullptr;
        desktop.reset();
        setUpdateHost("");
        setFetchTimeout(DefaultFetchTimeout);
    }

    void describesItself()
    {
        QCOMPARE(QByteArray(info->title), QByteArray("Update"));
        QCOMPARE(QByteArray(info->description),
                 QByteArray("Plugin provides notifications about update Wenlo software"));
        QCOMPARE(QByteArray(info->version), QByteArray("0.9.1"));
        QCOMPARE(info->flags, 0u);

        create(nullptr);
        const QMetaObject* mo = object()->metaObject();
        QCOMPARE(QByteArray(mo->className()), QByteArray("UpdatePlugin"));
        QCOMPARE(QByteArray(mo->superClass()->className()), QByteArray("QObject"));
        // methodOffset() is where the class's own methods start, after the inherited ones. The
        // difference therefore counts just the slots of UpdatePlugin, and the loop below also
        // fixes their order.
        QCOMPARE(mo->methodCount() - mo->methodOffset(), 3);
        const char* expected[] = {"timeout()", "showDetails(int,void*)", "msgDestroyed()"};
        for (int i = 0; i < 3; ++i) {
            const QMetaMethod m = mo->method(mo->methodOffset() + i);
            QCOMPARE(m.methodSignature(), QByteArray(expected[i]));
            QCOMPARE(m.methodType(), QMetaMethod::Slot);
            QCOMPARE(m.access(), QMetaMethod::Protected);
        }
        QCOMPARE(mo->propertyCount(), mo->propertyOffset());

        const QList<QTimer*> timers = object()->findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers[0]->interval(), 60000);
        QVERIFY(timers[0]->isActive());
        QVERIFY(!timers[0]->isSingleShot());

        QCOMPARE(plugin->createConfigWindow(window.get()), nullptr);
        // Without settings there is no "Time" line at all, not "Time=0"; timeSetting() depends on
        // this when it reads an empty text as 0.
        QCOMPARE(plugin->getConfig(), std::string());
        create("Time=1234\nOther=5\n");
        // Only the key the plug-in knows is written back; "Other" is dropped.
        QCOMPARE(plugin->getConfig(), std::string("Time=1234\n"));
        // The second argument of the create function is not read.
        plugin = library.create("Time=99", 7, 0xFFFFFFFF);
        QCOMPARE(plugin->getConfig(), std::string("Time=99\n"));
        // No request at creation.
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 0);
    }

    void firstTickAsksWithTheUntranslatedWord()
    {
        create(nullptr);
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].method, QByteArray("GET"));
        QCOMPARE(server->requests()[0].target, kQuery + "Message");
        QCOMPARE(server->requests()[0].header("Host"), server->hostAndPort());
    }

    // A tick without network leaves no trace: the second tick asks at once, with the clock
    // unmoved.
    void inactiveNetworkSendsNothing()
    {
        create(nullptr);
        getSocketFactory()->setActive(false);
        tick();
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 0);
        getSocketFactory()->setActive(true);
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
    }

    void dueOnlyADayAfterTime()
    {
        const std::uint32_t t = std::uint32_t(win::time(nullptr));
        // At 86399 seconds old the time is one second short of a day. Advancing by 1000
        // milliseconds makes it exactly 86400, which already counts as due.
        create(QByteArray("Time=" + QByteArray::number(t - 86399)).constData());
        tick();
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 0);
        sim->advance(1000);
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
    }

    void timeNearTheTopWrapsAround()
    {
        // "Time" + 86400 wraps in 32 bits, so the check is due.
        create("Time=4294967295");
        // 4294967295 + 86400 wraps to 86399, a moment the simulated clock has long passed. A sum
        // in 64 bits would put the next check in the future and no request would come.
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
    }

    void noSecondRequestWhileOneIsInFlight()
    {
        server->queueHang();
        create(nullptr);
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
        // No "Time" is set, so the check is due at each of these ticks; only the open request
        // holds it back.
        for (int i = 0; i < 3; ++i) {
            sim->advance(60000);
            tick();
        }
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 1);
    }

    // A complete 200 reply without a Location means there is nothing new, whatever its headers or
    // body look like. It sets "Time" and saves it.
    void okWithoutLocationWaitsADay_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("headers and body") << HttpServer::response(200, {"X-Other: 1"}, "body");
        // The body runs to the end of the connection.
        QTest::newRow("no header at all") << QByteArray("HTTP/1.1 200 OK\r\n\r\nbody");
        QTest::newRow("HTTP/1.0, nothing but the status") << QByteArray("HTTP/1.0 200 OK\r\n\r\n");
        QTest::newRow("a header line of 1 MiB")
            << HttpServer::response(200, {"X-Long: " + QByteArray(1 << 20, 'l')});
    }
    void okWithoutLocationWaitsADay()
    {
        QFETCH(QByteArray, reply);
        server->queue({reply});
        create(nullptr);
        // Read before the tick. The test does not advance the simulated clock until the reply is
        // handled, so the stored time must match to the second.
        const std::uint32_t t = std::uint32_t(win::time(nullptr));
        tick();
        QTRY_COMPARE(host->saves, 1);
        QCOMPARE(timeSetting(), t);
        QVERIFY(!balloon());
        QCOMPARE(host->finds, 0);

        nextCheckIsADayLater();
    }

    // None of these replies may touch "Time" or show a balloon. They cover other statuses, a
    // header name in the wrong case, text that is not HTTP, and transfers cut off early. A
    // Location that did arrive does not count when the body ends too soon, and neither does a 200.
    void failedCheckAsksAgainAMinuteLater_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("404") << HttpServer::response(404, {}, "not here");
        QTest::newRow("500") << HttpServer::response(500, {});
        QTest::newRow("302, lower-case location")
            << HttpServer::response(302, {"location: http://127.0.0.1/new"});
        QTest::newRow("302, LOCATION") << HttpServer::response(302, {"LOCATION: http://x/"});
        QTest::newRow("garbage") << QByteArray("this is not HTTP\r\n\r\n");
        // The length is given because the data holds zero bytes, at which the constructor would
        // otherwise stop.
        QTest::newRow("binary garbage") << QByteArray("\0\x01\xff\xfe\r\n\r\n\0", 9);
        QTest::newRow("302 without any header") << QByteArray("HTTP/1.1 302 Found\r\n\r\n");
        QTest::newRow("closed before a byte") << QByteArray();
        QTest::newRow("closed in the status line") << QByteArray("HTTP/1.1 30");
        QTest::newRow("closed in the header block")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/new\r\n");
        QTest::newRow("closed in the body")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/new\r\n"
                          "Content-Length: 100\r\n\r\nabc");
        QTest::newRow("200 closed in the body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        // The toolkit drops every header line of a block past its limits: no Location.
        QByteArray padding;
        for (int i = 0; padding.size() < (1 << 20); ++i)
            padding += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(200, 'p') + "\r\n";
        // chopped(2) takes off the last CRLF, since response() is given header lines without their
        // line ends.
        QTest::newRow("1 MiB header block before the Location")
            << HttpServer::response(302, {padding.chopped(2), "Location: http://127.0.0.1/new"});
        QTest::newRow("one header line of 1 MiB") << HttpServer::response(
            302, {"X-Long: " + QByteArray(1 << 20, 'l'), "Location: http://127.0.0.1/new"});
    }
    void failedCheckAsksAgainAMinuteLater()
    {
        QFETCH(QByteArray, reply);
        // A default reply rather than a queued one, so that a request repeated by Qt gets the same
        // answer.
        server->setDefaultReply({reply});
        create("Time=5");
        tick();
        QTRY_COMPARE(host->dones, 1);
        QCOMPARE(host->saves, 0);
        QCOMPARE(timeSetting(), 5u);
        QVERIFY(!balloon());
        // Qt itself sends a request again on a new connection when the reply was not HTTP.
        const qsizetype asked = server->requests().size();
        sim->advance(60000);
        tick();
        // Tests for "more than before" because one check can appear as several requests when Qt
        // repeats it. "Time=5" is still long overdue, so the next tick is enough.
        QTRY_VERIFY(server->requests().size() > asked);
    }

    void silentServerEndsInTheTimeout()
    {
        // Shortened before the check starts, so that the hanging request ends during the test;
        // init() sets the usual value again for the next one.
        setFetchTimeout(300);
        server->queueHang();
        create(nullptr);
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(host->dones, 1, 5000);
        // Status 0 stands for a transfer that ended without any HTTP status.
        QCOMPARE(host->lastStatus, 0u);
        QCOMPARE(host->saves, 0);
        QCOMPARE(timeSetting(), 0u);
        sim->advance(60000);
        tick();
        QTRY_COMPARE(server->requests().size(), 2);
    }

    void announcementShowsTheBalloon()
    {
        // Hidden on purpose, so that the visibility check below proves that the plug-in itself
        // brought the window up.
        window->hide();
        server->queue({HttpServer::response(302, {"Location:    http://127.0.0.1/new\tpage"})});
        create("Time=5");
        tick();
        QTRY_VERIFY(balloon());
        BalloonMsg* b = balloon();
        QCOMPARE(host->finds, 1);
        QCOMPARE(host->askedId, 0x20015u);
        QVERIFY(host->askedOtherwiseDefault);
        QCOMPARE(b->parentWidget(), window->button);
        QVERIFY(window->isVisible()); // raised for the balloon
        QVERIFY(b->isVisible());
        QVERIFY(b->findChild<QLabel*>());
        QCOMPARE(b->findChild<QLabel*>()->text(), QStringLiteral("New version Wenlo is released"));
        QCOMPARE(b->findChild<QPushButton*>("button0")->text(), QStringLiteral("Show details"));
        QCOMPARE(b->findChild<QPushButton*>("button1")->text(), QStringLiteral("Remind later"));
        QCOMPARE(b->findChildren<QPushButton*>().size(), 2);
        // Showing the balloon records nothing. "Time" changes only when the balloon is answered or
        // goes away.
        QCOMPARE(host->saves, 0);
        QCOMPARE(timeSetting(), 5u);

        // While the balloon is up no check starts.
        sim->advance(3 * 86400 * 1000u);
        // After three days the check is well overdue, so only the open balloon can be what stops
        // it.
        tick();
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 1);
    }

    // The number is the index in the object names "button0" and "button1". Both buttons store the
    // time, but only the first opens the address.
    void buttonsAnswerTheAnnouncement_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Show details") << 0 << true;
        QTest::newRow("Remind later") << 1 << false;
    }
    void buttonsAnswerTheAnnouncement()
    {
        QFETCH(int, button);
        QFETCH(bool, opens);
        server->queue({HttpServer::response(302, {"Location:    http://127.0.0.1/new\tpage"})});
        create("Time=5");
        tick();
        QTRY_VERIFY(balloon());
        // The balloon deletes itself later; the QPointer then turns null, which is how the test
        // sees its end.
        QPointer<BalloonMsg> b = balloon();
        // Moves the clock away from the moment of the announcement, so that the stored time can be
        // told apart as that of the click.
        sim->advance(10000);
        const std::uint32_t clicked = std::uint32_t(win::time(nullptr));
        b->findChild<QPushButton*>(QStringLiteral("button%1").arg(button))->click();
        QCOMPARE(host->opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(host->opened[0], QByteArray("http://127.0.0.1/new\tpage"));
        QCOMPARE(host->saves, 1);
        QCOMPARE(timeSetting(), clicked);

        // The balloon goes away by itself; its end sets "Time" once more, and saves nothing.
        sim->advance(3000);
        QTRY_VERIFY(!b);
        // The click stored the time "clicked"; the balloon ends after the 3000 milliseconds above,
        // so its end stores clicked + 3. That later value is where the next day starts to count.
        QCOMPARE(timeSetting(), clicked + 3);
        QCOMPARE(host->saves, 1);
        QCOMPARE(host->opened.size(), opens ? 1 : 0);

        // The next check comes a day after that.
        nextCheckIsADayLater();
    }

    void balloonClosedWithoutAButton()
    {
        server->queue({HttpServer::response(302, {"Location: http://127.0.0.1/new"})});
        create("Time=5");
        tick();
        QTRY_VERIFY(balloon());
        QPointer<BalloonMsg> b = balloon();
        sim->advance(20000);
        const std::uint32_t closed = std::uint32_t(win::time(nullptr));
        // Escape closes the balloon without choosing a button. The time is then set in memory by
        // the balloon's end, but no save is asked for and nothing is opened.
        QTest::keyClick(b.data(), Qt::Key_Escape);
        QTRY_VERIFY(!b);
        QCOMPARE(timeSetting(), closed);
        QCOMPARE(host->saves, 0);
        QVERIFY(host->opened.isEmpty());
        // The request is cleared: a day later the service is asked again.
        sim->advance(86400 * 1000u);
        tick();
        QTRY_COMPARE(server->requests().size(), 2);
    }

    void noCommandWidgetOrMainWindowEndsTheChecks_data()
    {
        QTest::addColumn<bool>("withMainWindow");
        QTest::newRow("no command widget") << true;
        QTest::newRow("no main window") << false;
    }
    void noCommandWidgetOrMainWindowEndsTheChecks()
    {
        QFETCH(bool, withMainWindow);
        // Cleared before the window goes, since it points to the window's button and would dangle
        // in the second row.
        host->commandWidget = nullptr;
        if (!withMainWindow)
            window.reset();
        server->queue({HttpServer::response(302, {"Location: http://127.0.0.1/new"})});
        create("Time=5");
        tick();
        QTRY_COMPARE(host->dones, 1);
        // Without a main window the plug-in gives up before it asks for the command's widget.
        QCOMPARE(host->finds, withMainWindow ? 1 : 0);
        QVERIFY(!balloon());
        QCOMPARE(timeSetting(), 5u);
        QCOMPARE(host->saves, 0);
        // "Time" is still 5, so each of these ticks is overdue, yet no request follows. Unlike a
        // failed check, an announcement that cannot be shown is not tried again by this plug-in
        // object.
        for (int i = 0; i < 3; ++i) {
            sim->advance(2 * 86400 * 1000u);
            tick();
        }
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 1);
    }

    // Replies delivered as records, for header blocks a real HTTP stack would tidy up.
    void locationHeader_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("value"); // empty: not an announcement
        QTest::newRow("spaces dropped, tab kept")
            << QList<QByteArray>{"Location:    \thttp://a/b c"} << QByteArray("\thttp://a/b c");
        QTest::newRow("no space") << QList<QByteArray>{"Location:http://a/"}
                                  << QByteArray("http://a/");
        QTest::newRow("among others")
            << QList<QByteArray>{"Server: x", "Location: http://a/?q=1:2", "Date: y"}
            << QByteArray("http://a/?q=1:2");
        // The first match wins; a second Location does not replace it.
        QTest::newRow("first of two")
            << QList<QByteArray>{"Location: http://a/", "Location: http://b/"}
            << QByteArray("http://a/");
        QTest::newRow("lower case") << QList<QByteArray>{"location: http://a/"} << QByteArray();
        QTest::newRow("space before colon")
            << QList<QByteArray>{"Location : http://a/"} << QByteArray();
        QTest::newRow("longer name") << QList<QByteArray>{"X-Location: http://a/"} << QByteArray();
        QTest::newRow("empty value") << QList<QByteArray>{"Location:   "} << QByteArray();
        QTest::newRow("no colon") << QList<QByteArray>{"Location"} << QByteArray();
        // The empty line becomes a lone zero byte, which ends the block, so what follows must not
        // be read as a header.
        QTest::newRow("after the empty line")
            << QList<QByteArray>{"Server: x", "", "Location: http://a/"} << QByteArray();
        QTest::newRow("empty block") << QList<QByteArray>{} << QByteArray();
    }
    void locationHeader()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, value);
        QByteArray block;
        for (const QByteArray& line : lines)
            block += line + '\0';
        block += '\0';
        // The plug-in accepts a reply only for the request it is waiting for, so a real check is
        // left open and its id is used in the hand-made result.
        const std::uint32_t id = startHangingCheck();
        FetchResult r{id, 302, 0, block.constData(), ""};
        Event done(EventFetchDone, &r);
        // process() calls the receivers before it returns, so the result can be checked at once
        // and the block need only live until then.
        QCOMPARE(done.process(), nullptr);
        if (value.isEmpty()) {
            QVERIFY(!balloon());
            // Treated as a failed check: asked again at the next tick.
            tick();
            // Three requests: the probe and the hanging check of startHangingCheck(), then the new
            // one.
            QTRY_COMPARE(server->requests().size(), 3);
            return;
        }
        QVERIFY(balloon());
        // The address is not visible in the balloon, so it is read from the open request that the
        // first button sends.
        balloon()->findChild<QPushButton*>("button0")->click();
        QCOMPARE(host->opened, QList<QByteArray>{value});
    }

    void replyForAnotherIdIsIgnored()
    {
        const std::uint32_t id = startHangingCheck();
        // The 22 characters of the line and the two closing zeros make 24; without the length the
        // closing zeros would not be part of the array's stated size.
        const QByteArray block("Location: http://evil/\0\0", 24);
        // Zero, both neighbours and the same id with its top bit flipped. A reply taken by mistake
        // would show as a balloon, a widget search or a save.
        for (std::uint32_t other : {0u, id - 1, id + 1, id ^ 0x80000000u}) {
            FetchResult r{other, 200, 0, block.constData(), ""};
            Event done(EventFetchDone, &r);
            QCOMPARE(done.process(), nullptr);
        }
        QVERIFY(!balloon());
        QCOMPARE(host->finds, 0);
        QCOMPARE(host->saves, 0);
        // Still waiting for its own reply, which counts.
        FetchResult own{id, 200, 0, "\0", ""};
        Event done(EventFetchDone, &own);
        done.process();
        QCOMPARE(host->saves, 1);
        QCOMPARE(timeSetting(), std::uint32_t(win::time(nullptr)));
        // A late duplicate of it finds nothing in flight.
        FetchResult again{id, 200, 0, block.constData(), ""};
        Event late(EventFetchDone, &again);
        // The accepted reply has cleared the id, so the same id no longer matches, even with a
        // Location in the block.
        late.process();
        QVERIFY(!balloon());
    }

    void languageWordEncoding_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QByteArray>("word");
        // The four characters are written as their two hex digits without a percent sign: space
        // 20, "%" 25, "&" 26 and "=" 3D.
        QTest::newRow("escaped four") << QStringLiteral("a b%c&d=e") << QByteArray("a20b25c26d3De");
        QTest::newRow("1 removed") << QStringLiteral("1 Message") << QByteArray("Message");
        // Each "1" followed by a space is removed with that space: "1 1 a1 b11 c" loses four such
        // pairs and leaves "a", "b1" and "c", hence "ab1c".
        QTest::newRow("every 1 removed") << QStringLiteral("1 1 a1 b11 c") << QByteArray("ab1c");
        QTest::newRow("%n filled, then removed")
            << QStringLiteral("%n Nachricht") << QByteArray("Nachricht");
        QTest::newRow("w is itself") << QStringLiteral("w") << QByteArray("w");
        // "w" is the last character kept as it is. From "x" on, a character becomes "#" and four
        // hex digits of its UTF-16 code, so "x" (0x78) gives "#0078".
        QTest::newRow("x is coded") << QStringLiteral("x") << QByteArray("#0078");
        QTest::newRow("tilde") << QStringLiteral("~") << QByteArray("#007E");
        QTest::newRow("Cyrillic Es") << QString(QChar(0x0421)) << QByteArray("#0421");
        QTest::newRow("Russian") << QString::fromUtf8("1 сообщение")
                                 << QByteArray("#0441#043E#043E#0431#0449#0435#043D#0438#0435");
        // "#" itself is not coded, so the word alone does not tell it from the start of a code.
        QTest::newRow("hash itself") << QStringLiteral("#1") << QByteArray("#1");
        // Only the leading "1 " goes; the last "1" has no space after it. "Msg 1" then becomes
        // "Msg201".
        QTest::newRow("1 without a space stays")
            << QStringLiteral("1 Msg 1") << QByteArray("Msg 1").replace(' ', "20");
    }
    void languageWordEncoding()
    {
        QFETCH(QString, translation);
        QFETCH(QByteArray, word);
        WordTranslator translator(translation);
        QCoreApplication::installTranslator(&translator);
        // The word is looked up during the tick, when the request is built, so the translator has
        // to be installed only until the tick returns.
        create(nullptr);
        tick();
        QCoreApplication::removeTranslator(&translator);
        QTRY_COMPARE(server->requests().size(), 1);
        const QByteArray target = server->requests()[0].target;
        // On the wire '#' is escaped so that it stays in the query; the service's query
        // decoding gives back the encoded word exactly.
        QCOMPARE(target, kQuery + QByteArray(word).replace("#", "%23"));
        const QUrlQuery query(QString::fromLatin1(target.mid(target.indexOf('?') + 1)));
        QCOMPARE(query.queryItemValue(QStringLiteral("l"), QUrl::FullyDecoded).toLatin1(), word);
    }

    void destroyedWithRequestOrBalloonPending()
    {
        // A reply arriving after the plug-in is gone finds no receiver.
        setFetchTimeout(200);
        server->queueHang();
        create(nullptr);
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
        // Destroyed while the transfer is open. The transfer still runs into its timeout and is
        // reported, which the host sees as one done event.
        plugin.reset();
        QTRY_COMPARE_WITH_TIMEOUT(host->dones, 1, 5000);

        // A balloon outliving the plug-in can still be answered, to no effect.
        server->queue({HttpServer::response(302, {"Location: http://127.0.0.1/new"})});
        create(nullptr);
        tick();
        QTRY_VERIFY(balloon());
        plugin.reset();
        // The button is still there to click, but with the plug-in gone nobody opens the address
        // or asks for a save.
        balloon()->findChild<QPushButton*>("button0")->click();
        QVERIFY(host->opened.isEmpty());
        QCOMPARE(host->saves, 0);
    }

private:
    // Null stands for no stored settings. On failure QVERIFY returns only from this helper; the
    // calling test goes on.
    void create(const char* settings)
    {
        plugin.reset(); // one plug-in object at a time
        plugin = library.create(settings, 0x123);
        QVERIFY(plugin);
    }
    // Plugin is not a QObject by its own type, so the cast goes through the real object, which
    // derives from both.
    QObject* object() const { return dynamic_cast<QObject*>(plugin.get()); }
    // No request while "Time" is less than a day old, then one.
    void nextCheckIsADayLater()
    {
        const qsizetype asked = server->requests().size();
        sim->advance(86399 * 1000u);
        tick();
        // The clock is simulated but the connection is real, so a wrongly sent request needs real
        // time to arrive before its absence proves anything.
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), asked);
        sim->advance(1000);
        tick();
        QTRY_COMPARE(server->requests().size(), asked + 1);
    }
    // The slot is protected, so it is called by name through the meta-object. The check covers
    // only that the slot was found and called.
    void tick() { QVERIFY(QMetaObject::invokeMethod(object(), "timeout")); }
    // Skips the five characters of "Time=": "Time=1234\n" gives "1234\n", trimmed and read as
    // 1234.
    std::uint32_t timeSetting() const
    {
        const std::string config = plugin->getConfig();
        if (config.empty())
            return 0;
        return QByteArray::fromStdString(config).mid(5).trimmed().toUInt();
    }
    // A check whose request the server never answers; its fetch id.
    std::uint32_t startHangingCheck()
    {
        // Two hanging replies, one for the probe and one for the plug-in's own request, so that
        // neither transfer ends by an answer.
        server->queueHang();
        server->queueHang();
        create("Time=5");
        const std::uint32_t probe
            = fetch(nullptr, server->url("/probe").constData(), nullptr, nullptr);
        tick();
        // Ids are handed out in order; the server sees the plug-in's request second.
        [&] { QTRY_COMPARE(server->requests().size(), 2); }();
        // The wait above sits in a lambda because QTRY_COMPARE leaves with a plain return on
        // failure, which a function with a result does not allow.
        return probe + 1;
    }

    // Members are destroyed in reverse order, so the library, declared first, outlives the plug-in
    // object whose code it holds. Keep it above plugin.
    TestHarness::PluginUnderTest library{QStringLiteral("update")};
    const PluginDescriptor* info = nullptr;
    std::unique_ptr<TestHarness::ActiveDesktop<>> desktop;
    platform::SimDesktop* sim = nullptr;
    std::unique_ptr<HostStub> host;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<UpdatesWindow> window;
    std::unique_ptr<Plugin> plugin;
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
