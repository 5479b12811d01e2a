// SPDX-License-Identifier: MIT
#include "configfile.h"
#include "hostharness.h"
#include "mainwindow.h"
#include "notice.h"
#include "pluginloader.h"

#include "testfiles.h"

#include "framework/framework.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Wenlo;

namespace {

// QStringLiteral takes the joined literal, so WENLO_FIXTURE_DIR has to expand to a quoted string,
// not to a bare path.
const QString fixtureFile = QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so");
// Set at namespace scope, so pluginPath() runs before QTEST_MAIN has made the application object.
const QString storeRootFile = TestHarness::pluginPath(QStringLiteral("__storeroot"));

// The plug-ins the test names (a folder or files), else those of the installed folder.
HostOptions simOptions(const QString& config)
{
    // Tests that need no plug-in set loadPlugins back to false. The main window still exists after
    // start() but stays off the screen.
    HostOptions options = TestHarness::simHostOptions(config);
    options.loadPlugins = true;
    options.showMainWindow = false;
    return options;
}

// Gives an empty string both when there is no label and when the label is hidden. The host must
// have its main window by now, as the pointer is used unchecked.
QString noticeText(Host& host)
{
    auto* label = host.mainWindow()->findChild<QLabel*>(QStringLiteral("lblNotice"));
    // isVisible() would be false for everything in a window that was never shown. isVisibleTo()
    // asks whether the label would be seen if the window were.
    return label && label->isVisibleTo(host.mainWindow()) ? label->text() : QString();
}

// A folder whose full name is about `length` characters, longer than the system takes
// in one call; made, and removed, one step at a time.
class DeepFolder {
public:
    // Each folder is made by its short relative name from inside its parent, so no call carries
    // the full path. A step of 200 characters stays below the usual limit of 255 for one name.
    DeepFolder(const QString& base, int length) : m_base(base)
    {
        const QString step(200, QLatin1Char('d'));
        QString path = base;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(base);
        // Stops at the first depth that reaches the length. With a base of 20 characters and a
        // length of 4440, each step adds 201, so 22 steps give 4442.
        while (path.size() < length) {
            QDir().mkdir(step);
            QDir::setCurrent(step);
            path += QLatin1Char('/') + step;
            ++m_depth;
        }
        // The current folder belongs to the whole process, so it is put back before other code
        // resolves a relative path.
        QDir::setCurrent(cwd);
        m_path = path;
    }
    ~DeepFolder()
    {
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_base);
        // Goes down one level less than was made, to stand in the parent of the deepest folder.
        // For a depth of 3 it enters two folders, then removes the third, second and first, going
        // up after each.
        for (int i = 0; i < m_depth - 1; ++i)
            QDir::setCurrent(QString(200, QLatin1Char('d')));
        for (int i = 0; i < m_depth; ++i) {
            // rmdir takes only an empty folder, so nothing may have been put into the chain, and
            // it has to go from the bottom up.
            QDir().rmdir(QString(200, QLatin1Char('d')));
            QDir::setCurrent(QStringLiteral(".."));
        }
        QDir::setCurrent(cwd);
    }
    // Too long to be handed to the system in one call when the length is above its limit; good for
    // passing on as text.
    QString path() const { return m_path; }

private:
    QString m_base;
    QString m_path;
    // The number of nested steps; the destructor finds its way down and up by this count alone.
    int m_depth = 0;
};

// Reaches the fixture's QObject side by a cast across its base classes, so its properties can be
// read by name without its header. Null if the plug-in is not loaded, not created or not a
// QObject.
QObject* fixtureObject(Host& host)
{
    LoadedPlugin* p = host.loader().find("fixture");
    return p ? dynamic_cast<QObject*>(p->record.plugin) : nullptr;
}

} // namespace

// QtTest runs each private slot without parameters that returns void, once for each row of the
// matching _data slot if there is one. cutOrCraft() stands among them but takes parameters and
// returns bool, so it is not run as a test.
class TestLoader : public QObject {
    Q_OBJECT
private slots:
    void loadsDescribesCreatesDestroys()
    {
        PluginLoader loader;
        QString error;
        // load() only opens the library and fills in its description; the plug-in object comes
        // later, from create().
        LoadedPlugin* p = loader.load(fixtureFile, &error);
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(QByteArray(p->record.info->title), QByteArray("Fixture"));
        QCOMPARE(QByteArray(p->record.info->description),
                 QByteArray("Plugin for the tests\nsecond line"));
        QCOMPARE(QByteArray(p->record.info->version), QByteArray("0.9.1"));
        // The name comes from the file name without its ending, and is the key for find() and for
        // the section in the configuration.
        QCOMPARE(p->record.name, std::string("fixture"));

        // No host runs here, so the plug-in has to cope with being created while there is no main
        // window.
        QVERIFY(!findMainWindow());
        QVERIFY(loader.create(*p, "Count=3\nName=\"saved \\\"name\\\"\"\nEnabled=true\n"));
        Plugin* plugin = p->record.plugin;
        QVERIFY(plugin);
        const std::string config = plugin->getConfig();
        // The keys went in as Count, Name, Enabled and come out as Name, Count, Enabled, so the
        // plug-in writes its own values and does not echo the text it was given. The escaped
        // quotes must survive both ways.
        QCOMPARE(config, std::string("Name=\"saved \\\"name\\\"\"\nCount=3\nEnabled=true\n"));

        // The text it hands back recreates an equal record.
        PluginLoader second;
        QString error2;
        // A copy under another name is a library of its own for the second loader, not the one
        // that is already loaded.
        QFile::copy(fixtureFile, QDir::tempPath() + "/fixture-copy.so");
        LoadedPlugin* q = second.load(QDir::tempPath() + "/fixture-copy.so", &error2);
        QVERIFY2(q, qPrintable(error2));
        QVERIFY(second.create(*q, config));
        QCOMPARE(q->record.plugin->getConfig(), config);
        // The objects go before the libraries, because the code of their destructors lies in the
        // library.
        second.destroyAll();
        second.unloadAll();
        QFile::remove(QDir::tempPath() + "/fixture-copy.so");

        // A page whose first slot is the public apply(), invoked by name. Pages go
        // before the library that made them.
        auto parentOwner = std::make_unique<QWidget>();
        QWidget& parent = *parentOwner;
        // The parent owns the page, so deleting the parent below deletes the page too.
        QWidget* page = plugin->createConfigWindow(&parent);
        QVERIFY(page);
        QCOMPARE(page->parentWidget(), &parent);
        QVERIFY(isSettingsPage(page));
        // Unchecking takes the Enabled line out of the text, and apply() counts Count up by one,
        // from 3 to 4. Both show that the page's values reached the plug-in.
        page->findChild<QCheckBox*>(QStringLiteral("chkEnabled"))->setChecked(false);
        QVERIFY(applyPage(page));
        QCOMPARE(plugin->getConfig(), std::string("Name=\"saved \\\"name\\\"\"\nCount=4\n"));
        // A plain widget has no apply() to invoke, so it is no settings page, and applying it
        // reports failure rather than doing nothing quietly.
        QVERIFY(!applyPage(&parent));
        QVERIFY(!isSettingsPage(&parent));
        // Deletes the page while its library is still loaded; after unloadAll() the page's own
        // destructor would no longer be in memory.
        parentOwner.reset();

        loader.destroyAll();
        // destroyAll() clears the plug-in pointer but keeps the entry, so p may still be read
        // here. After unloadAll() the list is empty and p must not be used.
        QVERIFY(!p->record.plugin);
        loader.unloadAll();
        QVERIFY(loader.plugins().empty());
    }

    void notAPlugin_data()
    {
        // The file column holds either a path used as it is or a keyword from which notAPlugin()
        // makes a file.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such file")
            << QStringLiteral("/nonexistent/x.so") << QStringLiteral("no such file");
        QTest::newRow("no GetPluginInfo") << QStringLiteral(WENLO_FIXTURE_DIR "/nosymbol.so")
                                          << QStringLiteral("no GetPluginInfo");
        // With an empty reason only the form of the message is checked, not its wording.
        QTest::newRow("not a library") << QStringLiteral("text") << QString();
        QTest::newRow("wrong architecture") << QStringLiteral("arch") << QString();
        QTest::newRow("truncated library") << QStringLiteral("truncated") << QString();
        QTest::newRow("cut off after 4 KiB")
            << QStringLiteral("cut") << QStringLiteral("cut off: the file has 4096 bytes");
        // The last program header (GNU_RELRO) ends before the writable segment does.
        QTest::newRow("cut inside the segment after the last header's end")
            << QStringLiteral("relro") << QString(); // the figure comes from the file
        QTest::newRow("a segment offset near 2^64")
            << QStringLiteral("overflow")
            << QStringLiteral("damaged: a segment lies beyond any file");
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("not a regular file");
        QTest::newRow("a folder") << QStringLiteral("folder")
                                  << QStringLiteral("not a regular file");
    }

    void notAPlugin()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Rows that give a real path keep it; the keyword rows replace it below with a file in the
        // temporary folder.
        QString path = file;
        if (file == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("fifo.so"));
            // Nobody opens the other end, so a plain open for reading would wait for ever. The
            // loader has to look at the kind of file before it opens it.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (file == QLatin1String("folder")) {
            path = dir.filePath(QStringLiteral("folder.so"));
            QVERIFY(QDir().mkpath(path));
        } else if (file == QLatin1String("text") || file == QLatin1String("arch")
                   || file == QLatin1String("truncated") || file == QLatin1String("cut")
                   || file == QLatin1String("relro") || file == QLatin1String("overflow")) {
            path = dir.filePath(file + QStringLiteral(".so"));
            QFile src(fixtureFile);
            QVERIFY(src.open(QIODevice::ReadOnly));
            // The damage is done to a copy in memory; the fixture itself stays whole for the other
            // tests.
            QByteArray bytes = src.readAll();
            // The last branch is "truncated". In a 64-bit library whose program headers follow the
            // 64-byte file header, 200 bytes leave that header and two whole entries of 56 bytes,
            // with the third cut.
            if (file == QLatin1String("text"))
                bytes = "this is not a library\n";
            else if (file == QLatin1String("arch"))
                bytes[18] = char(0x28), bytes[19] = 0; // e_machine: 32-bit ARM
            else if (file == QLatin1String("cut"))
                bytes.truncate(4096); // the loader would fault mapping the rest
            else if (file == QLatin1String("relro") || file == QLatin1String("overflow"))
                QVERIFY(cutOrCraft(file, &bytes, &reason));
            else
                bytes.truncate(200);
            // The file is closed, and its buffer written out, at the end of this block, before the
            // loader reads it.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        PluginLoader loader;
        QString error;
        QVERIFY(!loader.load(path, &error));
        // A file that is refused leaves no half-filled entry behind.
        QVERIFY(loader.plugins().empty());
        // One line that names the file and says why.
        QVERIFY2(error.startsWith(path + QStringLiteral(": not a plug-in (")), qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        // Just one closing bracket may end the line. A reason that brought its own brackets would
        // end in two and read badly inside the outer pair.
        QVERIFY2(error.endsWith(QLatin1Char(')')) && !error.endsWith(QStringLiteral("))")),
                 qPrintable(error));
        // For "relro" the reason was empty in the table and has been filled in by cutOrCraft().
        if (!reason.isEmpty())
            QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // "relro": cut the library between the end of its GNU_RELRO header, the last one, and
    // the end of its writable segment, and fill in what it needs. "overflow": give that
    // last header an offset that wraps round past 2^64 when its size is added.
    static bool cutOrCraft(const QString& file, QByteArray* bytes, QString* reason)
    {
        // The headers are copied out and back with memcpy, since the bytes of a QByteArray need
        // not be aligned for these structures.
        ElfW(Ehdr) header;
        std::memcpy(&header, bytes->constData(), sizeof header);
        // Finds entry i of the program header table. With a table at 64 and entries of 56 bytes,
        // entry 2 starts at 176. The address holds only until the array is resized.
        const auto at
            = [&](unsigned i) { return bytes->data() + header.e_phoff + i * sizeof(ElfW(Phdr)); };
        ElfW(Phdr) last;
        std::memcpy(&last, at(header.e_phnum - 1), sizeof last);
        if (file == QLatin1String("overflow")) {
            // In 64 bits this is 2^64 - 16; adding the size of 32 wraps round to 16. A check that
            // only compared the sum with the file size would take the segment as present.
            last.p_offset = ~ElfW(Off)(0) - 15;
            last.p_filesz = 32;
            std::memcpy(at(header.e_phnum - 1), &last, sizeof last);
            // The reason is left alone, as this row has its own in the table.
            return true;
        }
        // The file must reach the furthest end of any loadable segment, whichever order the
        // headers come in.
        quint64 loadEnd = 0;
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            ElfW(Phdr) p;
            std::memcpy(&p, at(i), sizeof p);
            if (p.p_type == PT_LOAD)
                loadEnd = std::max<quint64>(loadEnd, p.p_offset + p.p_filesz);
        }
        // The case needs the last header to end before the loadable data does. Then a check of
        // that header alone would find the cut file complete.
        const quint64 relroEnd = last.p_offset + last.p_filesz;
        if (last.p_type != PT_GNU_RELRO || relroEnd >= loadEnd)
            return false; // the fixture no longer shows the case
        // Halfway lies at or past the end of the last header and short of the end of the data.
        // With ends at 12288 and 12688 the file is cut to 12488 bytes.
        bytes->truncate(qsizetype((relroEnd + loadEnd) / 2));
        *reason = QStringLiteral("cut off: the file has %1 bytes, its segments need %2")
                      .arg(bytes->size())
                      .arg(loadEnd);
        // True means the bytes now show the case; the caller fails the test on false rather than
        // pass without testing it.
        return true;
    }

    void folderEntriesThatAreNoFilesAreReported()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixtureFile, dir.filePath(QStringLiteral("fixture.so"))));
        QVERIFY(
            ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.so"))).constData(), 0600)
            == 0);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("folder.so"))));
        PluginLoader loader;
        QStringList errors;
        // loadDir() goes on after each refusal, so the good plug-in is loaded although two bad
        // entries lie beside it.
        loader.loadDir(dir.path(), &errors);
        QCOMPARE(loader.plugins().size(), std::size_t(1));
        // The whole list is compared, so the order counts as well: fifo before folder, and no line
        // for the good file.
        QCOMPARE(errors,
                 (QStringList{dir.filePath(QStringLiteral("fifo.so: not a plug-in (not a regular "
                                                          "file)")),
                              dir.filePath(QStringLiteral("folder.so: not a plug-in (not a "
                                                          "regular file)"))}));
    }

    // A file name that cannot be a section of the configuration costs nothing but itself.
    void oddPluginNamesAreRefused_data()
    {
        // The first column is the file name without its ending, the second how the message has to
        // print it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line break") << QStringLiteral("up\ndate") << QStringLiteral("up\\ndate");
        // A control character other than the line break is shown by its code in two hexadecimal
        // digits, here 09.
        QTest::newRow("tab") << QStringLiteral("up\tdate") << QStringLiteral("up\\x09date");
        // The host keeps its own data under these two section names, so a plug-in so named would
        // share a section with it.
        QTest::newRow("the host's section") << QStringLiteral("_host") << QStringLiteral("_host");
        QTest::newRow("the status section") << QStringLiteral("_core") << QStringLiteral("_core");
    }

    void oddPluginNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString plugins = dir.filePath(QStringLiteral("plugins"));
        QVERIFY(QDir().mkpath(plugins));
        QVERIFY(QFile::copy(fixtureFile, plugins + QStringLiteral("/fixture.so")));
        // The same bytes as the good plug-in, so nothing but the name can be the cause of the
        // refusal.
        QVERIFY(
            QFile::copy(fixtureFile, plugins + QLatin1Char('/') + name + QStringLiteral(".so")));
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QVERIFY(TestFiles::write(config,
                                 "# wenlo configuration\n[fixture]\nCount=8\n"
                                 "[_host]\nFetchTimeout=45\n"));
        // The first run saves and the second starts from what was saved. A name that had spoiled
        // the file would show as a further message in the second run.
        for (int run = 0; run < 2; ++run) {
            HostOptions options = simOptions(config);
            options.pluginDir = plugins;
            Host host(options);
            QVERIFY(host.start());
            QCOMPARE(host.messages().size(), 1);
            const QString message = host.messages().first();
            QVERIFY2(message.startsWith(plugins + QLatin1Char('/') + shown
                                        + QStringLiteral(".so: not loaded: its name")),
                     qPrintable(message));
            QVERIFY(!message.contains(QLatin1Char('\n')));
            QVERIFY(!host.loader().find(name.toStdString()));
            // Only the first run presses OK, which takes Count from 8 to 9; the second must leave
            // it at 9.
            if (run == 0) {
                QCOMPARE(host.loader().find("fixture")->record.plugin->getConfig(),
                         std::string("Count=8\n"));
                // OK in the settings dialog: every loaded plug-in has settings to save.
                QDialog* dialog = host.createSettingsDialog();
                // The dialog is never shown. click() sends the signal directly, so the pages are
                // applied and saved before it returns.
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            }
            host.stop();
        }
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
        // The host's section comes through unchanged, though a file with the same name stood in
        // the plug-in folder in two of the rows.
        QCOMPARE(sections["_host"], std::string("FetchTimeout=45\n"));
        QCOMPARE(sections["fixture"], std::string("Count=9\n"));
        // No copy was set aside, so the configuration was readable at each start.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.broken-*")}).isEmpty());
    }

    // Escaped lines of a plug-in that is not loaded go back to the file as they were.
    void sectionsOfAbsentPluginsAreKept()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        // In the file these lines begin with one backslash, which keeps "[", "#" and a further
        // backslash from being read as syntax. If it were lost on saving, the second line would
        // open a section for the fixture, which is loaded here.
        const QByteArray absent = "[absent]\n\\[fixture]\n\\#not a comment\n\\\\x\nKey=1\n";
        QVERIFY(TestFiles::write(config, "# wenlo configuration\n" + absent));
        // Two rounds of reading and saving, so an escape that is added or dropped on each round is
        // found as well.
        for (int run = 0; run < 2; ++run) {
            HostOptions options = simOptions(config);
            options.pluginFiles = {fixtureFile};
            Host host(options);
            QVERIFY(host.start());
            QVERIFY2(host.messages().isEmpty(), qPrintable(host.messages().join('\n')));
            host.stop();
        }
        QFile f(config);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // Only a part is compared, because the host writes sections of its own into the same file.
        QVERIFY2(saved.contains(absent), saved.constData());
    }

    void staleSaveFilesGoAtStart()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        const QByteArray text = "# wenlo configuration\n[fixture]\nCount=8\n";
        QVERIFY(TestFiles::write(config, text));
        // A dot and six letters after the name is the form QSaveFile gives its temporary file, as
        // one left behind by a save that never finished.
        const QString stale = config + QStringLiteral(".nqKZPa");
        QVERIFY(TestFiles::write(stale, text));
        QFile f(stale);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Ten minutes old, so it cannot pass for a save that is still going on. setFileTime()
        // needs the file to be open.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-600),
                              QFileDevice::FileModificationTime));
        f.close();
        HostOptions options = simOptions(config);
        options.loadPlugins = false;
        Host host(options);
        QVERIFY(host.start());
        QVERIFY(!QFile::exists(stale));
        host.stop();
    }

    void noticesShowInTheWindow()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QVERIFY(TestFiles::write(config, "not a configuration\n"));
        // Given before any main window exists: shown once there is one.
        showNotice(QStringLiteral("early notice"));
        HostOptions options = simOptions(config);
        options.loadPlugins = false;
        Host host(options);
        QVERIFY(host.start());
        // Notices keep their order: the one that waited for a window comes first, then what
        // start() itself had to tell.
        const QString shown = noticeText(host);
        QVERIFY2(shown.startsWith(QStringLiteral("early notice\n")), qPrintable(shown));
        QVERIFY2(shown.contains(config
                                + QStringLiteral(" is not a wenlo configuration file; it "
                                                 "was moved to ")),
                 qPrintable(shown));

        // A save that fails is shown too, once however often it fails.
        auto* bar = host.mainWindow()->noticeBar();
        // Clears what start() reported, so the exact comparison below sees the failed save alone.
        bar->dismiss();
        QVERIFY(noticeText(host).isEmpty());
        QFile::remove(config);
        // A folder in the file's place makes saving fail for root too, which taking away
        // permissions would not.
        QVERIFY(QDir().mkpath(config));
        const qsizetype told = host.messages().size();
        QVERIFY(!host.saveConfig());
        QVERIFY(!host.saveConfig());
        // Two saves failed with the same cause, yet only one message was added.
        QCOMPARE(host.messages().size(), told + 1);
        QCOMPARE(noticeText(host),
                 QStringLiteral("cannot save %1: it is not a regular file; nothing was written")
                     .arg(config));
        // More notices than the bar keeps, so the oldest drop out. With a limit of 5, numbers 0 to
        // 7 would be given and number 7 would have to be last.
        for (int i = 0; i < NoticeBar::MaxNotices + 3; ++i)
            showNotice(QStringLiteral("notice %1").arg(i));
        QCOMPARE(bar->notices().size(), NoticeBar::MaxNotices);
        QCOMPARE(bar->notices().last(), QStringLiteral("notice %1").arg(NoticeBar::MaxNotices + 2));
        // stop() saves as well, and reports the failure, since the folder is still in the way.
        QVERIFY(!host.stop());
    }

    void earlyNoticesFollowTheLanguage()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QVERIFY(TestFiles::write(config, "not a configuration\n"));
        HostOptions options = simOptions(config);
        options.loadPlugins = false;
        options.language = QStringLiteral("ru");
        Host host(options);
        QVERIFY(host.start());
        QCOMPARE(host.messages().size(), 1);
        // This message arises while the configuration is read, so the language from the options
        // has to be in force before that.
        QVERIFY2(
            host.messages().first().startsWith(config + QString::fromUtf8(" — не файл настроек")),
            qPrintable(host.messages().first()));
        host.stop();
    }

    // A folder given with -b: that the home-directory plug-in passes over for its default.
    void unusableHomeOptionIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // The text is asked from the C library when the test runs, so it matches its wording and
        // the locale.
        QTest::newRow("a name of 4440 characters")
            << "long" << QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        QTest::newRow("a name not in the locale's encoding")
            << "encoding"
            << "its name is not valid in the locale's encoding";
        QTest::newRow("no such folder")
            << "missing" << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("a file") << "file"
                                << "it is not a folder";
        QTest::newRow("a usable folder") << "usable" << QString();
    }

    void unusableHomeOptionIsReported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The environment outlives this row, so the old value is kept to be put back at the end.
        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        TestHarness::useConfigHomeIn(dir);
        // Declared after the temporary folder and so destroyed before it: the deep chain is taken
        // down step by step first.
        std::unique_ptr<DeepFolder> deep;
        QString folder;
        QByteArray raw;
        if (kind == QLatin1String("long")) {
            deep = std::make_unique<DeepFolder>(dir.path(), 4440);
            folder = deep->path();
        } else if (kind == QLatin1String("encoding")) {
            // In a UTF-8 locale these last two bytes are no valid text. Turned into a QString they
            // are replaced, and the name no longer leads back to the folder, so it is made with
            // the system call.
            raw = QFile::encodeName(dir.path()) + "/home\xff\xfe";
            QVERIFY(::mkdir(raw.constData(), 0700) == 0);
            // As the command line hands it over.
            folder = QString::fromLocal8Bit(raw);
        } else if (kind == QLatin1String("file")) {
            folder = dir.filePath(QStringLiteral("plain"));
            QVERIFY(TestFiles::write(folder, "x"));
        } else {
            // "missing" gets a name as well, but no folder is made for it.
            folder = dir.filePath(kind == QLatin1String("usable") ? QStringLiteral("home")
                                                                  : QStringLiteral("missing"));
            if (kind == QLatin1String("usable"))
                QVERIFY(QDir().mkpath(folder));
        }
        // No configuration path is given, so the place is decided by the -b: option or, if that
        // cannot be used, by the default below XDG_CONFIG_HOME.
        HostOptions options = simOptions(QString());
        options.pluginFiles = {storeRootFile};
        options.arguments = {QStringLiteral("-b:") + folder};
        {
            // The host lives in a block of its own, so it is gone before the folders are removed
            // and the environment is put back.
            Host host(options);
            QVERIFY(host.start());
            if (reason.isEmpty()) {
                QVERIFY2(host.messages().isEmpty(), qPrintable(host.messages().join('\n')));
                QCOMPARE(host.configPath(), folder + QStringLiteral("/wenlo.conf"));
            } else {
                const QString home = dir.filePath(QStringLiteral("xdg/wenlo"));
                QCOMPARE(host.configPath(), home + QStringLiteral("/wenlo.conf"));
                // The three texts are filled in by one arg() call, so a percent sign in a folder
                // name is not taken for a place to fill.
                QCOMPARE(host.messages(),
                         QStringList{QStringLiteral("the folder %1 given with -b: cannot be used: "
                                                    "%2; the configuration is kept in %3")
                                         .arg(folder, reason, home)});
                QVERIFY(noticeText(host).contains(reason));
            }
            host.stop();
        }
        if (!raw.isEmpty())
            ::rmdir(raw.constData()); // a name Qt cannot give back to the system
        // A variable that was not set differs from an empty one; only isNull() tells them apart.
        if (xdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg);
    }

    void hostGoesOnAfterABadFile()
    {
        QTemporaryDir dir;
        QFile::copy(fixtureFile, dir.filePath(QStringLiteral("fixture.so")));
        QFile::copy(QStringLiteral(WENLO_FIXTURE_DIR "/nosymbol.so"),
                    dir.filePath(QStringLiteral("bad.so")));
        HostOptions options = simOptions(dir.filePath(QStringLiteral("wenlo.conf")));
        options.pluginDir = dir.path();
        Host host(options);
        QVERIFY(host.start());
        // One bad file gives one message, and start() still succeeds.
        QCOMPARE(host.messages().size(), 1);
        QVERIFY(host.messages().first().contains(
            QStringLiteral("bad.so: not a plug-in (no GetPluginInfo)")));
        // In the window too, for someone who started it from a menu.
        QVERIFY(
            noticeText(host).contains(QStringLiteral("bad.so: not a plug-in (no GetPluginInfo)")));
        QVERIFY(host.loader().find("fixture")->record.plugin);
        host.stop();
    }

    void hostLifecycle()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so the first save has to make it.
        const QString config = dir.filePath(QStringLiteral("sub/wenlo.conf"));
        {
            Host host(TestHarness::simHostOptions(config, {fixtureFile}));
            QVERIFY(host.start());
            QObject* fixture = fixtureObject(host);
            QVERIFY(fixture);
            // Created before the main window, told once when it exists.
            QCOMPARE(fixture->property("mainWindowAtCreation").toBool(), false);
            // A count and not a flag, so being told twice would fail here.
            QCOMPARE(fixture->property("hostReady").toInt(), 1);
            QCOMPARE(fixture->property("mainWindowAtReady").toBool(), true);
            QVERIFY(findMainWindow());
            QCOMPARE(findMainWindow(), static_cast<QWidget*>(host.mainWindow()));

            // Menu 1 holds the plug-in's check item, asked for its state before it opens.
            QMenu* menu = host.menu(1);
            QAction* item = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->text() == QLatin1String("Fixture check"))
                    item = a;
            }
            QVERIFY(item);
            QVERIFY(item->isCheckable());
            const int before = fixture->property("queries").toInt();
            // Emits the signal by name without opening a menu, which would wait for the user.
            QMetaObject::invokeMethod(menu, "aboutToShow");
            QVERIFY(fixture->property("queries").toInt() > before);
            QVERIFY(!item->isChecked());
            // Choosing it hands the plug-in the new state in CmdFlagChecked.
            item->trigger();
            // The state goes from off to on by trigger(), then off and on again by the two
            // runCommand() calls, so both ways reach the same command.
            QVERIFY(item->isChecked());
            const unsigned id = item->data().toUInt();
            QVERIFY(host.runCommand(id));
            QVERIFY(!item->isChecked());
            QVERIFY(host.runCommand(id));
            QVERIFY(item->isChecked());
            // A number no command has is refused, not ignored.
            QVERIFY(!host.runCommand(0x7777777));

            // The settings dialog applies the pages on OK and saves.
            QDialog* dialog = host.createSettingsDialog();
            auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("chkEnabled"));
            QVERIFY(check);
            // The page opens with the state the commands left, not with the default.
            QVERIFY(check->isChecked());
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QVERIFY(QFile::exists(config));
            host.stop();
            QVERIFY(host.loader().plugins().empty());
            // stop() takes down the window and the plug-ins while the Host object itself is still
            // there.
            QVERIFY(!findMainWindow());
        }
        QFile f(config);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // The Name line is missing because the fixture leaves out values that are at their
        // default.
        QVERIFY2(saved.contains("[fixture]\nCount=8\nEnabled=true\n"), saved.constData());
        {
            // The next start hands the saved text to the create function.
            HostOptions options = simOptions(config);
            options.pluginFiles = {fixtureFile};
            Host host(options);
            QVERIFY(host.start());
            // Nothing is applied in this run, so the values are those from the file.
            QCOMPARE(host.loader().find("fixture")->record.plugin->getConfig(),
                     std::string("Count=8\nEnabled=true\n"));
            host.stop();
        }
    }

    void savesTheChosenStatusNotAnAutomaticOne()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        {
            HostOptions options = TestHarness::simHostOptions(config);
            options.showMainWindow = false;
            Host host(options);
            QVERIFY(host.start());
            host.setStatus(StatusDND);
            // A plug-in switches the status on its own, as the auto-away one does.
            host.core()->globalStatus = StatusAway;
            Event changed(EventStatusChanged);
            changed.process();
            host.stop();
        }
        HostOptions options = TestHarness::simHostOptions(config);
        options.showMainWindow = false;
        Host host(options);
        QVERIFY(host.start());
        // A fresh host reads the status from the file: DND as chosen, not the Away that was in
        // force at the end.
        QCOMPARE(host.core()->globalStatus, unsigned(StatusDND));
        host.stop();
    }

    void unreadableConfigurationIsSetAside_data()
    {
        // What the host finds at the configuration's place, and what the fixture reads from
        // it: "-" when the file is set aside and the defaults are used.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("config");

        const QByteArray header = "# wenlo configuration\n";
        // The literal is split because "E" would be read as a further digit of \x7f. The length is
        // given since the text ends in zero bytes: 1 + 11 + 3 = 15.
        QTest::newRow("binary junk") << "file"
                                     << QByteArray("\x7f"
                                                   "ELF garbage\0\0\0",
                                                   15)
                                     << "-";
        // Accepted without a message: with no content nothing can be lost, unlike the row "no
        // header" below.
        QTest::newRow("empty file") << "file" << QByteArray() << "";
        QTest::newRow("header only") << "file" << header << "";
        QTest::newRow("good") << "file" << header + "[fixture]\nCount=8\n"
                              << "Count=8\n";
        QTest::newRow("CRLF line ends") << "file"
                                        << QByteArray("# wenlo configuration\r\n[fixture]\r\n"
                                                      "Count=8\r\n")
                                        << "Count=8\n";
        QTest::newRow("no header") << "file" << QByteArray("[fixture]\nCount=8\n") << "-";
        QTest::newRow("broken section line") << "file" << header + "[fixture\nCount=8\n"
                                             << "-";
        QTest::newRow("line before any section") << "file" << header + "Count=8\n"
                                                 << "-";
        QTest::newRow("empty section head") << "file" << header + "[]\nCount=8\n"
                                            << "-";
        // 10 bytes for the head, 8 for the Count line and the zero byte make 19; without the
        // length the zero would be dropped.
        QTest::newRow("zero byte")
            << "file" << header + QByteArray("[fixture]\nCount=8\n\0", 19) << "-";
        // The header and the lines before the cut are sound, so the file is kept and only Name is
        // passed over.
        QTest::newRow("cut off in the middle of a line")
            << "file" << header + "[fixture]\nCount=8\nName=\"abc"
            << "Count=8\n";
        QTest::newRow("a folder") << "folder" << QByteArray() << "-";
        QTest::newRow("no read permission") << "unreadable" << header + "[fixture]\nCount=8\n"
                                            << "-";
    }

    void unreadableConfigurationIsSetAside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, config);
        // Root is not held back by permissions, so the case could not arise.
        if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
            QSKIP("root reads a file without read permission");

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        if (kind == QLatin1String("folder")) {
            // The inner folder shows later that the folder was moved with its contents.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
            f.close();
            if (kind == QLatin1String("unreadable"))
                QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
        }
        HostOptions options = simOptions(path);
        options.pluginFiles = {fixtureFile};
        Host host(options);
        QVERIFY(host.start());
        const std::string read = host.loader().find("fixture")->record.plugin->getConfig();
        // AllEntries lists folders as well, which is needed for the row where a folder was set
        // aside.
        const QStringList aside = QDir(dir.path())
                                      .entryList({QStringLiteral("wenlo.conf.broken-*")},
                                                 QDir::AllEntries | QDir::Hidden);
        if (config == QLatin1String("-")) {
            // An empty text stands for the defaults, since those are not written out.
            QCOMPARE(read, std::string());
            QVERIFY(host.messages().join(' ').contains(QStringLiteral("moved to")));
            // Set aside whole: nothing of it is lost.
            QCOMPARE(aside.size(), 1);
            const QString moved = dir.filePath(aside.first());
            if (kind == QLatin1String("folder")) {
                QVERIFY(QFileInfo(moved + QStringLiteral("/inside")).isDir());
            } else {
                QFile f(moved);
                // The file was moved with its permissions as they were, so reading has to be
                // allowed before its bytes can be compared.
                QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), content);
            }
        } else {
            QCOMPARE(QByteArray::fromStdString(read), config.toUtf8());
            // The line cut off is named; nothing else is said.
            const QStringList expected
                = QTest::currentDataTag() == QByteArray("cut off in the middle of a line")
                ? QStringList{path
                              + QStringLiteral(": [fixture] Name is not read: a text is "
                                               "written in double quotes, with \\\\, \\\" and "
                                               "\\n for a backslash, a quote and a line break")}
                : QStringList();
            // The whole list is compared, so any message for a good file fails too.
            QCOMPARE(host.messages(), expected);
            QVERIFY(aside.isEmpty());
        }
        // The next save writes a whole, readable file in its place.
        host.stop();
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(path, &sections, &error), qPrintable(error));
        // The fixture's files had no such section, so finding it proves that the host wrote the
        // file anew.
        QVERIFY(sections.count("_core"));
    }
};

// Makes a QApplication, as Qt Widgets is in use here; without one no widget could be created.
QTEST_MAIN(TestLoader)
#include "tst_loader.moc"
