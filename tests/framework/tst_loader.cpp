/*
 * Tests plug-in loading at two levels: PluginLoader by itself, and a Host that loads plug-ins,
 * builds menus and settings, and saves its configuration. A real fixture library is loaded, its
 * record created from configuration text, and the text it returns compared. The order create, use,
 * destroy, unload matters throughout, because plug-in objects and their pages run code from the
 * library. Host tests work in temporary folders and often start a second Host on the same file, so
 * that what stop() saved is checked by reading it back. Damaged libraries and configuration files
 * must be reported without stopping the host.
 */
#include "configfile.h"
#include "host.h"
#include "mainwindow.h"
#include "pluginloader.h"

#include "framework/framework.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Wenlo;

namespace {

const QString fixtureFile = QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so");

// The cast goes sideways from the plug-in interface to the QObject the fixture also is, which
// makes its properties readable by name. It gives null when the fixture is not loaded or has no
// plug-in object. The pointer is valid only until the host stops.
QObject* fixtureObject(Host& host)
{
    LoadedPlugin* p = host.loader().find("fixture");
    return p ? dynamic_cast<QObject*>(p->record.plugin) : nullptr;
}

} // namespace

class TestLoader : public QObject {
    Q_OBJECT
private slots:
    void loadsDescribesCreatesDestroys()
    {
        PluginLoader loader;
        QString error;
        LoadedPlugin* p = loader.load(fixtureFile, &error);
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(QByteArray(p->record.info->title), QByteArray("Fixture"));
        QCOMPARE(QByteArray(p->record.info->description),
                 QByteArray("Plugin for the tests\nsecond line"));
        QCOMPARE(QByteArray(p->record.info->version), QByteArray("0.9.1"));
        QCOMPARE(p->record.name, std::string("fixture"));

        QVERIFY(!findMainWindow());
        // Loading only fills the record; the plug-in object exists from here on. The keys go in as
        // Count, Name, Enabled and come out below as Name, Count, Enabled: the output order is the
        // plug-in's own, and the escaped quotes survive the trip.
        QVERIFY(loader.create(*p, "Count=3\nName=\"saved \\\"name\\\"\"\nEnabled=true\n"));
        Plugin* plugin = p->record.plugin;
        QVERIFY(plugin);
        const std::string config = plugin->getConfig();
        QCOMPARE(config, std::string("Name=\"saved \\\"name\\\"\"\nCount=3\nEnabled=true\n"));

        // The text it hands back recreates an equal record.
        PluginLoader second;
        QString error2;
        // The dynamic loader returns the same handle for a file that is already open, so a copy
        // under another name is needed for a second, independent library.
        QFile::copy(fixtureFile, QDir::tempPath() + "/fixture-copy.so");
        LoadedPlugin* q = second.load(QDir::tempPath() + "/fixture-copy.so", &error2);
        QVERIFY2(q, qPrintable(error2));
        QVERIFY(second.create(*q, config));
        QCOMPARE(q->record.plugin->getConfig(), config);
        // Objects first, libraries second: a destructor lives in the library and can't run once it
        // is unmapped.
        second.destroyAll();
        second.unloadAll();
        // QFile::copy() does not overwrite, so a copy left behind would be what the next run
        // loads.
        QFile::remove(QDir::tempPath() + "/fixture-copy.so");

        // A page whose first slot is the public apply(), invoked by name. Pages go
        // before the library that made them.
        auto parentOwner = std::make_unique<QWidget>();
        QWidget& parent = *parentOwner;
        QWidget* page = plugin->createConfigWindow(&parent);
        QVERIFY(page);
        QCOMPARE(page->parentWidget(), &parent);
        QVERIFY(isSettingsPage(page));
        // The box only changes the page; the plug-in sees the change when applyPage() runs. Then
        // Count has gone from 3 to 4, and Enabled, now false, is left out of the text.
        page->findChild<QCheckBox*>(QStringLiteral("chkEnabled"))->setChecked(false);
        QVERIFY(applyPage(page));
        QCOMPARE(plugin->getConfig(), std::string("Name=\"saved \\\"name\\\"\"\nCount=4\n"));
        // A plain widget has no such slot, so both calls must refuse it instead of reporting
        // success.
        QVERIFY(!applyPage(&parent));
        QVERIFY(!isSettingsPage(&parent));
        // Deletes the page together with its parent while the library is still loaded.
        parentOwner.reset();

        loader.destroyAll();
        // destroyAll() clears the plug-in pointer but keeps the record, so p may still be read
        // here. unloadAll() then empties the list, and p must not be used after it.
        QVERIFY(!p->record.plugin);
        loader.unloadAll();
        QVERIFY(loader.plugins().empty());
    }

    // "text", "arch" and "truncated" are no paths: notAPlugin() builds those files in a temporary
    // folder. An empty reason means that only the general form of the message is checked.
    void notAPlugin_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such file")
            << QStringLiteral("/nonexistent/x.so") << QStringLiteral("no such file");
        QTest::newRow("no GetPluginInfo") << QStringLiteral(WENLO_FIXTURE_DIR "/nosymbol.so")
                                          << QStringLiteral("no GetPluginInfo");
        QTest::newRow("not a library") << QStringLiteral("text") << QString();
        QTest::newRow("wrong architecture") << QStringLiteral("arch") << QString();
        QTest::newRow("truncated library") << QStringLiteral("truncated") << QString();
    }

    void notAPlugin()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = file;
        if (file == QLatin1String("text") || file == QLatin1String("arch")
            || file == QLatin1String("truncated")) {
            path = dir.filePath(file + QStringLiteral(".so"));
            QFile src(fixtureFile);
            QVERIFY(src.open(QIODevice::ReadOnly));
            QByteArray bytes = src.readAll();
            // The last two kinds start from the real fixture, so that one thing at a time is
            // wrong. Cutting at 200 bytes leaves the ELF header whole but not what it refers to.
            if (file == QLatin1String("text"))
                bytes = "this is not a library\n";
            else if (file == QLatin1String("arch"))
                bytes[18] = char(0x28), bytes[19] = 0; // e_machine: 32-bit ARM
            else
                bytes.truncate(200);
            // Leaving this block closes the file, which writes out its buffer before the loader
            // opens it.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        PluginLoader loader;
        QString error;
        QVERIFY(!loader.load(path, &error));
        // A failed load must leave no half-filled record behind.
        QVERIFY(loader.plugins().empty());
        // One line that names the file and says why.
        QVERIFY2(error.startsWith(path + QStringLiteral(": not a plug-in (")), qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        if (!reason.isEmpty())
            QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // Both files lie in the scanned folder, so one start meets a good and a bad library.
    void hostGoesOnAfterABadFile()
    {
        QTemporaryDir dir;
        QFile::copy(fixtureFile, dir.filePath(QStringLiteral("fixture.so")));
        QFile::copy(QStringLiteral(WENLO_FIXTURE_DIR "/nosymbol.so"),
                    dir.filePath(QStringLiteral("bad.so")));
        HostOptions options;
        options.pluginDir = dir.path();
        options.configPath = dir.filePath(QStringLiteral("wenlo.conf"));
        options.platform = QStringLiteral("sim");
        options.showMainWindow = false;
        Host host(options);
        QVERIFY(host.start());
        // Exactly one message: the bad file is reported once and the good one adds nothing.
        QCOMPARE(host.messages().size(), 1);
        QVERIFY(host.messages().first().contains(
            QStringLiteral("bad.so: not a plug-in (no GetPluginInfo)")));
        QVERIFY(host.loader().find("fixture")->record.plugin);
        host.stop();
    }

    void hostLifecycle()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet; saving has to create it.
        const QString config = dir.filePath(QStringLiteral("sub/wenlo.conf"));
        {
            // The block ends the first host before its file is read and before a second one starts
            // on it.
            HostOptions options;
            options.pluginFiles = {fixtureFile};
            options.configPath = config;
            options.platform = QStringLiteral("sim");
            Host host(options);
            QVERIFY(host.start());
            QObject* fixture = fixtureObject(host);
            QVERIFY(fixture);
            // Created before the main window, told once when it exists.
            QCOMPARE(fixture->property("mainWindowAtCreation").toBool(), false);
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
            // Compared as a difference, since the fixture may have been asked before.
            const int before = fixture->property("queries").toInt();
            // Emits the signal that opening the menu would emit, without a popup that would wait
            // for input.
            QMetaObject::invokeMethod(menu, "aboutToShow");
            QVERIFY(fixture->property("queries").toInt() > before);
            QVERIFY(!item->isChecked());
            // Choosing it hands the plug-in the new state in CmdFlagChecked.
            item->trigger();
            // trigger() flips the checkable item. The two runCommand() calls below go by id
            // instead and must flip it the same way: off, then on again.
            QVERIFY(item->isChecked());
            const unsigned id = item->data().toUInt();
            QVERIFY(host.runCommand(id));
            QVERIFY(!item->isChecked());
            QVERIFY(host.runCommand(id));
            QVERIFY(item->isChecked());
            // An id that no command has must be reported as not handled.
            QVERIFY(!host.runCommand(0x7777777));

            // The settings dialog applies the pages on OK and saves.
            QDialog* dialog = host.createSettingsDialog();
            auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("chkEnabled"));
            QVERIFY(check);
            // The page shows the state the menu command left, so the menu and the settings work on
            // one value.
            QVERIFY(check->isChecked());
            // The dialog is never shown or run modally; clicking its button is enough to apply and
            // save.
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QVERIFY(QFile::exists(config));
            host.stop();
            // stop() also unloads the libraries, so fixture, menu item and page pointers from
            // above are dead from here on.
            QVERIFY(host.loader().plugins().empty());
            QVERIFY(!findMainWindow());
        }
        QFile f(config);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // Count follows the section line directly, which also shows that an unset Name is not
        // written.
        QVERIFY2(saved.contains("[fixture]\nCount=8\nEnabled=true\n"), saved.constData());
        {
            // The next start hands the saved text to the create function.
            HostOptions options;
            options.pluginFiles = {fixtureFile};
            options.configPath = config;
            options.platform = QStringLiteral("sim");
            options.showMainWindow = false;
            Host host(options);
            QVERIFY(host.start());
            QCOMPARE(host.loader().find("fixture")->record.plugin->getConfig(),
                     std::string("Count=8\nEnabled=true\n"));
            host.stop();
        }
    }

    // Two values are in play: the status chosen through setStatus() and the current one in the
    // core. Only the first may reach the file.
    void savesTheChosenStatusNotAnAutomaticOne()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        {
            HostOptions options;
            options.loadPlugins = false;
            options.configPath = config;
            options.platform = QStringLiteral("sim");
            options.showMainWindow = false;
            Host host(options);
            QVERIFY(host.start());
            host.setStatus(StatusDND);
            // A plug-in switches the status on its own, as the auto-away one does.
            host.core()->globalStatus = StatusAway;
            // Announces the change made directly in the core, so that the host has the chance to
            // mistake it for a choice.
            Event changed(EventStatusChanged);
            changed.process();
            host.stop();
        }
        HostOptions options;
        options.loadPlugins = false;
        options.configPath = config;
        options.platform = QStringLiteral("sim");
        options.showMainWindow = false;
        Host host(options);
        QVERIFY(host.start());
        // The second host reads the file anew: DND shows that the later switch to Away was not
        // saved. The cast gives QCOMPARE two operands of one type.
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
        // The length is given because the text holds zero bytes: 1 + 11 + 3 = 15. The literal is
        // split after \x7f, as the E that follows would otherwise be read as another hex digit.
        QTest::newRow("binary junk") << "file"
                                     << QByteArray("\x7f"
                                                   "ELF garbage\0\0\0",
                                                   15)
                                     << "-";
        // An empty expectation differs from "-": the fixture reads nothing in both cases, but here
        // the file is accepted, without a message or a moved copy.
        QTest::newRow("empty file") << "file" << QByteArray() << "";
        QTest::newRow("header only") << "file" << header << "";
        QTest::newRow("good") << "file" << header + "[fixture]\nCount=8\n"
                              << "Count=8\n";
        QTest::newRow("CRLF line ends") << "file"
                                        << QByteArray("# wenlo configuration\r\n[fixture]\r\n"
                                                      "Count=8\r\n")
                                        << "Count=8\n";
        // Valid sections alone are not enough: without the header line the file is not taken for a
        // configuration.
        QTest::newRow("no header") << "file" << QByteArray("[fixture]\nCount=8\n") << "-";
        QTest::newRow("broken section line") << "file" << header + "[fixture\nCount=8\n"
                                             << "-";
        QTest::newRow("line before any section") << "file" << header + "Count=8\n"
                                                 << "-";
        // 10 bytes for the section line, 8 for Count and 1 for the zero make 19; without the
        // length the zero would be lost.
        QTest::newRow("zero byte")
            << "file" << header + QByteArray("[fixture]\nCount=8\n\0", 19) << "-";
        // An unfinished last line is dropped and the complete ones before it are kept, so this
        // file is not set aside.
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
        // Permission bits don't stop root from reading, so the row could not produce its
        // condition.
        if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
            QSKIP("root reads a file without read permission");

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        if (kind == QLatin1String("folder")) {
            // The inner folder serves as content: finding it later proves that the folder was
            // moved and not replaced by an empty one.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
            f.close();
            // Set after writing and closing, so the content is in place before reading is
            // forbidden.
            if (kind == QLatin1String("unreadable"))
                QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
        }
        HostOptions options;
        options.pluginFiles = {fixtureFile};
        options.configPath = path;
        options.platform = QStringLiteral("sim");
        options.showMainWindow = false;
        Host host(options);
        QVERIFY(host.start());
        // Must be read before stop(), which destroys the plug-in.
        const std::string read = host.loader().find("fixture")->record.plugin->getConfig();
        // AllEntries is needed for the row whose configuration is a folder; a filter for files
        // alone would miss it.
        const QStringList aside = QDir(dir.path())
                                      .entryList({QStringLiteral("wenlo.conf.broken-*")},
                                                 QDir::AllEntries | QDir::Hidden);
        if (config == QLatin1String("-")) {
            // Defaults are written as no text at all, so an empty string means that nothing from
            // the bad file got through.
            QCOMPARE(read, std::string());
            QVERIFY(host.messages().join(' ').contains(QStringLiteral("moved to")));
            // Set aside whole: nothing of it is lost.
            QCOMPARE(aside.size(), 1);
            const QString moved = dir.filePath(aside.first());
            if (kind == QLatin1String("folder")) {
                QVERIFY(QFileInfo(moved + QStringLiteral("/inside")).isDir());
            } else {
                QFile f(moved);
                // The moved file still has its write-only permission, so reading is allowed again
                // before its bytes are compared.
                QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), content);
            }
        } else {
            QCOMPARE(QByteArray::fromStdString(read), config.toUtf8());
            // An accepted file must be accepted silently, the cut-off one included.
            QVERIFY2(host.messages().isEmpty(), qPrintable(host.messages().join('\n')));
            QVERIFY(aside.isEmpty());
        }
        // The next save writes a whole, readable file in its place.
        host.stop();
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(path, &sections, &error), qPrintable(error));
        // None of the rows contains this section, so finding it proves that the file was written
        // by the save in stop() and is not the old one.
        QVERIFY(sections.count("_core"));
    }
};

// The settings pages and menus are widgets, so the generated main() has to set up a QApplication
// before the slots run.
QTEST_MAIN(TestLoader)
#include "tst_loader.moc"
