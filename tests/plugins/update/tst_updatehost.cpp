// SPDX-License-Identifier: MIT
// The update plug-in inside the real host: the command widget it points its balloon at, the
// addresses the host opens, the saved configuration, the command line and the translation.
#include "httpserver.h"

#include "hostharness.h"
#include "mainwindow.h"
#include "updates.h"

#include "platform/sim/simdesktop.h"
#include "wenlocore/wenlocore.h"
#include "wenlocore/fetch.h"
#include "wenlowidgets/balloonmsg.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

using namespace Wenlo;

namespace {

// Stands in for the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // In arrival order; init() empties it before each test function and each data row, so a size
    // check counts only the current run.
    QList<QUrl> opened;
public slots:
    // Found by its name, given as the string "open" in initTestCase(), so it has to stay a slot
    // taking one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// Finds the balloon by type among the top-level windows, visible or not; null when there is none,
// which lets QTRY_VERIFY(balloon()) poll until one appears.
BalloonMsg* balloon()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<BalloonMsg*>(w))
            return b;
    }
    return nullptr;
}

// Skips hidden windows, so a message box that was closed but not yet destroyed no longer counts.
QWidget* topLevel(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(objectName) && w->isVisible())
            return w;
    }
    return nullptr;
}

// The schemes the host must refuse are listed too: if it did pass one on, the address would land
// in Browser::opened and fail the test instead of reaching a real desktop program.
const char* const kSchemes[] = {"http", "https", "file", "javascript", "data", "ftp"};

} // namespace

class TestUpdateHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }
    void cleanupTestCase()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Runs before every data row as well. The server is new each time, so its request list starts
    // empty, and removing the configuration file keeps a "Time" or "Language" saved by one test
    // out of the next.
    void init()
    {
        browser.opened.clear();
        server = std::make_unique<HttpServer>();
        QVERIFY(server->listen());
        QVERIFY(setUpdateHost(server->hostAndPort().toStdString()));
        QVERIFY(dir.isValid());
        configPath = dir.filePath(QStringLiteral("wenlo.conf"));
        QFile::remove(configPath);
    }

    // Qt Test calls this after a failed test too, so the settings that outlive a Host are put back
    // here rather than at the end of each test.
    void cleanup()
    {
        // The balloon's parent is a button in the host's main window, so it goes before the host;
        // deleting null does nothing when no balloon was shown.
        delete balloon();
        host.reset();
        server.reset();
        setUpdateHost("");
        setHostSetting("Language", QString());
    }

    void commandWidgetIsTheUpdatesButton()
    {
        start(QStringLiteral("en"));
        auto* button
            = host->mainWindow()->findChild<QToolButton*>(QStringLiteral("btnCheckUpdates"));
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Updates"));

        Command c;
        c.id = CmdHostCheckUpdates;
        Event find(EventFindCommandWidget, &c);
        // The handler's answer comes back as an untyped pointer, so the button is compared as
        // void*. A different command id must yield null, or the balloon would point at the wrong
        // widget.
        QCOMPARE(find.process(), static_cast<void*>(button));
        c.id = CmdHostAbout;
        Event other(EventFindCommandWidget, &c);
        QCOMPARE(other.process(), nullptr);

        // Pressing it explains the daily check; nothing is fetched for it.
        button->click();
        QTRY_VERIFY(topLevel("updatesInfo"));
        auto* box = qobject_cast<QMessageBox*>(topLevel("updatesInfo"));
        QVERIFY(box->text().contains(QStringLiteral("once a day")));
        box->close();
        // Gives a stray request time to reach the server; without the wait a count of 0 would
        // prove little.
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 0);
    }

    // Builds the host by hand because start() names the update plug-in and insists that it is
    // loaded.
    void updatesButtonWithoutThePlugin()
    {
        HostOptions options = TestHarness::simHostOptions(configPath);
        options.language = QStringLiteral("en");
        host = std::make_unique<Host>(options);
        QVERIFY(host->start());
        host->mainWindow()->findChild<QToolButton*>(QStringLiteral("btnCheckUpdates"))->click();
        QTRY_VERIFY(topLevel("updatesInfo"));
        QVERIFY(qobject_cast<QMessageBox*>(topLevel("updatesInfo"))
                    ->text()
                    .contains(QStringLiteral("not loaded")));
        topLevel("updatesInfo")->close();
    }

    void releaseIsAnnouncedOpenedAndSaved()
    {
        start(QStringLiteral("en"));
        const QByteArray page = server->url("/release/0.9.2?from=0.9.1");
        server->queue({HttpServer::response(302, {"Location:   " + page})});
        tick();
        QTRY_VERIFY(balloon());
        auto* button
            = host->mainWindow()->findChild<QToolButton*>(QStringLiteral("btnCheckUpdates"));
        QCOMPARE(balloon()->parentWidget(), button);
        QCOMPARE(server->requests()[0].target,
                 QByteArray("/cgi-bin/update1.pl?v=0.9.1&os=1&release&l=Message"));

        TestHarness::simDesktopOf(*host)->advance(5000);
        const std::uint32_t answered = std::uint32_t(win::time(nullptr));
        balloon()->findChild<QPushButton*>(QStringLiteral("button0"))->click();
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(QString::fromLatin1(page))});
        // EventSaveState wrote the new "Time" into the configuration file.
        QTRY_VERIFY(configText().contains("[update]\nTime=" + QByteArray::number(answered) + "\n"));
    }

    void onlyWebAddressesAreOpened_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << QByteArray("http://127.0.0.1/x") << true;
        QTest::newRow("https") << QByteArray("https://127.0.0.1/x?y=1") << true;
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << false;
        QTest::newRow("data") << QByteArray("data:text/html,<b>x</b>") << false;
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x") << false;
        // The scheme alone is not enough: this http address is refused for the control character
        // in it.
        QTest::newRow("tab inside") << QByteArray("http://127.0.0.1/a\tb") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void onlyWebAddressesAreOpened()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, opens);
        start(QStringLiteral("en"));
        // The event carries a raw pointer into the byte array, which lives until the end of the
        // test and so outlasts process().
        Event open(EventOpenUrl, address.data());
        open.process();
        // Checked without waiting, so opening has to happen inside process().
        QCOMPARE(browser.opened.size(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(browser.opened[0], QUrl(QString::fromLatin1(address)));
            QVERIFY(!topLevel("refusedAddress"));
            return;
        }
        QVERIFY(host->messages().last().contains(QStringLiteral("refused")));
        QTRY_VERIFY(topLevel("refusedAddress"));
        auto* box = qobject_cast<QMessageBox*>(topLevel("refusedAddress"));
        QVERIFY(box->text().contains(QString::fromLatin1(address)));
        box->close();
    }

    void russianTextsAndLanguageWord_data()
    {
        QTest::addColumn<bool>("fromConfiguration");
        QTest::newRow("command line") << false;
        QTest::newRow("configuration") << true;
    }
    void russianTextsAndLanguageWord()
    {
        QFETCH(bool, fromConfiguration);
        // The two rows reach the same language by different routes: one passes "ru" as an option,
        // the other leaves the option empty and lets the file decide. The file has to exist before
        // start().
        if (fromConfiguration)
            writeConfig("[_host]\nLanguage=ru\n");
        start(fromConfiguration ? QString() : QStringLiteral("ru"));
        QCOMPARE(host->mainWindow()->mainMenu()->title(), QString::fromUtf8("&Меню"));
        auto* button
            = host->mainWindow()->findChild<QToolButton*>(QStringLiteral("btnCheckUpdates"));
        QCOMPARE(button->text(), QString::fromUtf8("Обновления"));
        // Russian has three plural forms: 1 and 21 take the first, 3 takes the second, and 11
        // takes the third although it ends in 1. Testing 11 and 21 together catches a rule that
        // looks only at the last digit.
        QCOMPARE(i18n("Message", "%n messages", 1), QString::fromUtf8("1 сообщение"));
        QCOMPARE(i18n("Message", "%n messages", 3), QString::fromUtf8("3 сообщения"));
        QCOMPARE(i18n("Message", "%n messages", 11), QString::fromUtf8("11 сообщений"));
        QCOMPARE(i18n("Message", "%n messages", 21), QString::fromUtf8("21 сообщение"));

        server->queue({HttpServer::response(302, {"Location: http://127.0.0.1/new"})});
        tick();
        QTRY_VERIFY(balloon());
        // Each letter is "#" and four hexadecimal digits, nine groups for nine letters. In the
        // request every "#" must appear as "%23", so "#0441" becomes "%230441"; a bare "#" would
        // begin a URL fragment.
        const QByteArray word = "#0441#043E#043E#0431#0449#0435#043D#0438#0435"; // "сообщение"
        QCOMPARE(server->requests()[0].target,
                 "/cgi-bin/update1.pl?v=0.9.1&os=1&release&l="
                     + QByteArray(word).replace("#", "%23"));
        QCOMPARE(balloon()->findChild<QLabel*>()->text(),
                 QString::fromUtf8("Вышла новая версия Wenlo"));
        QCOMPARE(balloon()->findChild<QPushButton*>(QStringLiteral("button0"))->text(),
                 QString::fromUtf8("Подробнее"));
        QCOMPARE(balloon()->findChild<QPushButton*>(QStringLiteral("button1"))->text(),
                 QString::fromUtf8("Напомнить позже"));
        // Destroys the old host first; start() alone would construct the new one before the
        // assignment released the old. In the configuration row the file was written with "ru", so
        // the second start also shows the option winning over it.
        host.reset();
        start(QStringLiteral("en"));
        QCOMPARE(host->mainWindow()->mainMenu()->title(), QStringLiteral("&Menu"));
    }

    // An unknown language does not stop the start: the English texts stay and a message names the
    // word.
    void unknownLanguageIsReported()
    {
        start(QStringLiteral("xx"));
        QCOMPARE(host->mainWindow()->mainMenu()->title(), QStringLiteral("&Menu"));
        bool reported = false;
        for (const QString& m : host->messages())
            reported = reported || m.contains(QStringLiteral("no translation for \"xx\""));
        QVERIFY(reported);
    }

    void networkSettingsOfTheConfiguration_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("problem"); // empty: none reported
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QByteArray>("proxy"); // http_proxy
        QTest::newRow("defaults") << QByteArray() << QString() << DefaultFetchTimeout
                                  << QByteArray();
        QTest::newRow("time-out") << QByteArray("FetchTimeout=2\n") << QString() << 2000
                                  << QByteArray();
        QTest::newRow("bad time-out")
            << QByteArray("FetchTimeout=2s\n") << QStringLiteral("FetchTimeout=2s")
            << DefaultFetchTimeout << QByteArray();
        QTest::newRow("zero time-out")
            << QByteArray("FetchTimeout=0\n") << QStringLiteral("FetchTimeout=0")
            << DefaultFetchTimeout << QByteArray();
        QTest::newRow("bad update host")
            << QByteArray("UpdateHost=evil/path?x=\n") << QStringLiteral("UpdateHost=evil/path?x=")
            << DefaultFetchTimeout << QByteArray();
        QTest::newRow("usable proxy") << QByteArray() << QString() << DefaultFetchTimeout
                                      << QByteArray("http://me:s3cret@proxy.example:3128");
        // Said without the credentials.
        QTest::newRow("proxy of another kind")
            << QByteArray() << QStringLiteral("http_proxy names a socks5 proxy")
            << DefaultFetchTimeout << QByteArray("socks5://me:s3cret@proxy.example:1080");
    }
    void networkSettingsOfTheConfiguration()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, problem);
        QFETCH(int, timeout);
        QFETCH(QByteArray, proxy);
        const QByteArray savedProxy = qgetenv("http_proxy");
        const bool hadProxy = qEnvironmentVariableIsSet("http_proxy");
        qunsetenv("no_proxy");
        if (proxy.isEmpty())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", proxy);
        setUpdateHost("");
        writeConfig("[_host]\n" + lines);
        start(QStringLiteral("en"));
        bool reported = false;
        for (const QString& m : host->messages()) {
            reported = reported || (!problem.isEmpty() && m.contains(problem));
            QVERIFY2(!m.contains(QLatin1String("s3cret")), qPrintable(m));
        }
        if (hadProxy)
            qputenv("http_proxy", savedProxy);
        else
            qunsetenv("http_proxy");
        QCOMPARE(reported, !problem.isEmpty());
        QCOMPARE(fetchTimeout(), timeout);
        QVERIFY(updateHost() != "evil/path?x=");
        host.reset();
        setHostSetting(UpdateHostSetting, QString());
        setHostSetting(FetchTimeoutSetting, QString());
        setFetchTimeout(DefaultFetchTimeout);
    }

    void configuredUpdateHostIsAsked()
    {
        // With init()'s address cleared, the request can reach the server only through the address
        // written to the file.
        setUpdateHost("");
        writeConfig("[_host]\nUpdateHost=" + server->hostAndPort() + "\n");
        start(QStringLiteral("en"));
        tick();
        QTRY_COMPARE(server->requests().size(), 1);
        setHostSetting(UpdateHostSetting, QString());
    }

    void dangerousLocationOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("file") << QByteArray("file:///etc/passwd");
        QTest::newRow("javascript") << QByteArray("javascript:alert(document.cookie)");
        QTest::newRow("data") << QByteArray("data:text/html;base64,PGI+eDwvYj4=");
    }
    // Here the bad address comes from the server's redirect. The balloon still appears, and the
    // refusal comes only when its first button is clicked.
    void dangerousLocationOpensNothing()
    {
        QFETCH(QByteArray, location);
        start(QStringLiteral("en"));
        server->queue({HttpServer::response(302, {"Location: " + location})});
        tick();
        QTRY_VERIFY(balloon());
        balloon()->findChild<QPushButton*>(QStringLiteral("button0"))->click();
        QVERIFY(browser.opened.isEmpty());
        QTRY_VERIFY(topLevel("refusedAddress"));
        QVERIFY(qobject_cast<QMessageBox*>(topLevel("refusedAddress"))
                    ->text()
                    .contains(QString::fromLatin1(location)));
        topLevel("refusedAddress")->close();
        // The answer still counts: "Time" is saved.
        QVERIFY(configText().contains("[update]\nTime="));
    }

    void userLocaleChoosesTheLanguage()
    {
        // Run by a second CTest entry with LANG=ru_RU.UTF-8.
        if (qgetenv("WENLO_EXPECT_LANGUAGE") != "ru")
            QSKIP("needs the Russian locale of its own CTest run");
        // No option and no configuration file, so only the locale is left to choose the language.
        start(QString());
        QCOMPARE(host->mainWindow()->mainMenu()->title(), QString::fromUtf8("&Меню"));
    }

    void commandLineUpdateHost_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("path") << QStringLiteral("127.0.0.1/evil") << 2;
        QTest::newRow("user") << QStringLiteral("me@127.0.0.1") << 2;
        // 99999 lies above 65535, the highest port number.
        QTest::newRow("port") << QStringLiteral("127.0.0.1:99999") << 2;
        QTest::newRow("good") << QStringLiteral("127.0.0.1:8080") << 0;
    }
    void commandLineUpdateHost()
    {
        QFETCH(QString, value);
        QFETCH(int, exitCode);
        QProcess wenlo;
        // Puts standard output and standard error into one stream, so the checks below need not
        // know which of them carries the text.
        wenlo.setProcessChannelMode(QProcess::MergedChannels);
        // --list-plugins ends the run right after the options are taken.
        wenlo.start(QStringLiteral(WENLO_BIN_DIR "/wenlo"),
                    {QStringLiteral("--update-host"), value, QStringLiteral("--list-plugins"),
                     QStringLiteral("--load"), QStringLiteral(WENLO_PLUGIN_DIR "/update.so")});
        QVERIFY(wenlo.waitForFinished(20000));
        const QByteArray out = wenlo.readAll();
        QCOMPARE(wenlo.exitCode(), exitCode);
        if (exitCode)
            QVERIFY2(out.contains("--update-host"), out.constData());
        else
            QVERIFY2(out.contains("update: Update 0.9.1"), out.constData());
    }

private:
    // Replaces any earlier host and reads configPath, so writeConfig() has to come first. An empty
    // language leaves the choice to the configuration or the locale. A failed QVERIFY in a helper
    // returns from the helper only.
    void start(const QString& language)
    {
        HostOptions options = TestHarness::simHostOptions(configPath, {QStringLiteral("update")});
        options.language = language;
        host = std::make_unique<Host>(options);
        QVERIFY(host->start());
        QVERIFY(host->loader().find("update"));
    }
    // Calls the plug-in's "timeout" slot directly instead of waiting for its timer. The slot is
    // looked up by name at run time, so renaming it still compiles, but invokeMethod() then
    // returns false and the check fails.
    void tick()
    {
        LoadedPlugin* p = host->loader().find("update");
        QVERIFY(p && p->record.plugin);
        QVERIFY(QMetaObject::invokeMethod(dynamic_cast<QObject*>(p->record.plugin), "timeout"));
    }
    // WriteOnly truncates, so the text replaces the whole file; QFile's destructor closes it on
    // return, before a following start() reads it.
    void writeConfig(const QByteArray& text)
    {
        QFile f(configPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# wenlo configuration\n" + text);
    }
    // A file that cannot be opened reads as empty, so a configuration that was never saved fails
    // the caller's contains() check.
    QByteArray configText() const
    {
        QFile f(configPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Browser browser;
    // One directory for the whole run, deleted with the test object; only the file in it is
    // renewed per test.
    QTemporaryDir dir;
    QString configPath;
    std::unique_ptr<HttpServer> server;
    // Declared after the server, so it is also destroyed before it, the same order cleanup() uses.
    std::unique_ptr<Host> host;
};

// Creates the QApplication the widgets need. The .moc include below is required because the
// Q_OBJECT classes are declared in a source file and not in a header.
QTEST_MAIN(TestUpdateHost)
#include "tst_updatehost.moc"
