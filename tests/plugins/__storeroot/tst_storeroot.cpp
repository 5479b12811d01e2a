// SPDX-License-Identifier: MIT
// The home-directory decision over a simulated registry and real folders.
#include "storerootplugin.h"

#include "pluginundertest.h"
#include "storerootfixture.h"

#include "wenlocore/wenlocore.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Wenlo;

namespace {

const char* const kKey = StoreRootWorld::kKey;

// Stands in for the host's command line.
class FakeCommandLine : public EventReceiver {
public:
    // Constructing the receiver is enough for it to be asked: no test hands it to the plug-in, yet
    // the plug-in's question arrives here.
    FakeCommandLine() : EventReceiver(EventReceiver::HostPriority) {}

    // Notes each question before looking for an answer, so a test can count questions even when no
    // option is set. A null result means "not answered"; any other pointer tells the asker that
    // the value has been filled in.
    void* handleEvent(Event* event) override
    {
        if (event->type != EventCommandLineOption)
            return nullptr;
        auto* option = static_cast<CommandLineOption*>(event->payload);
        ++asked;
        askedOption = option->option;
        askedDescr = option->descr;
        if (!argument)
            return nullptr;
        *option->value = *argument;
        return option;
    }

    // Unset means the option was not given, while an empty string is an option given without text.
    // decision_data() expects different results for the two.
    std::optional<std::string> argument;
    int asked = 0;
    std::string askedOption;
    std::string askedDescr;
};

QByteArray bytes(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

// A file that cannot be opened reads as empty, so comparing with non-empty text also fails when
// the file is gone.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each case, and each data row, runs in a fresh world. The plug-in decides on its folder in its
// constructor, so a test first arranges registry, option and folders, then constructs the plug-in
// and looks at path, useDefault and saveToRegistry. Only getConfig() carries the decision into the
// registry, which is why the tests compare the stored value before and after it.
class TestStoreRootPlugin : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decision_data();
    void decision();
    void savedValueText_data();
    void savedValueText();
    void optionIsAskedOnce();
    void getConfigWithoutWritableRegistry();
    void defaultFolderLockFile();
    void defaultFolderUnusable_data();
    void defaultFolderUnusable();
    void readOnlyLockFile();
    void rootInAUsersFolder_data();
    void rootInAUsersFolder();
    void narrowEntryPoint();
    void noEntryPoints();
    void homePathEvent_data();
    void homePathEvent();
    void otherEventsIgnored();
    void libraryContract();

private:
    QString expand(const QString& text) const { return m_world->expand(text); }
    QString defaultDir() const { return m_world->defaultDir(); }
    std::optional<std::string> registryPath() const { return m_world->registryPath(); }

    std::unique_ptr<StoreRootWorld> m_world;
    // Points into m_world and is valid only between init() and cleanup().
    platform::SimDesktop* m_desk = nullptr;
    std::unique_ptr<FakeCommandLine> m_commandLine;
};

void TestStoreRootPlugin::init()
{
    // The world comes first: its constructor sets up the simulated desktop and the folders that
    // everything after it refers to.
    m_world = std::make_unique<StoreRootWorld>();
    QVERIFY(m_world->isValid());
    m_desk = &m_world->desk;
    m_commandLine = std::make_unique<FakeCommandLine>();
}

void TestStoreRootPlugin::cleanup()
{
    // Undone in the reverse order of init(): m_desk is cleared before the world that owns the
    // desktop goes. The plug-ins are locals of the tests and are gone by now, even after a failed
    // check.
    m_commandLine.reset();
    m_desk = nullptr;
    m_world.reset();
}

void TestStoreRootPlugin::decision_data()
{
    // "-" stands for "no registry value" and "no option"; the registry column after
    // getConfig() holds the value's bytes, terminating zero included.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("useDefault");
    QTest::addColumn<bool>("saveToRegistry");
    // The "\\0" in this column is a backslash and a zero digit, which decision() turns into a real
    // zero character; a real one in the literal would end the string there.
    QTest::addColumn<QString>("registryAfter");

    // With useDefault and saveToRegistry both set, getConfig() removes the value instead of
    // writing the default path, so a later start follows the default folder again.
    QTest::newRow("nothing: default, value deleted") << "-"
                                                     << "-"
                                                     << "<default>" << true << true << "-";
    QTest::newRow("saved path used unchanged, written back")
        << "<home>"
        << "-"
        << "<home>" << false << true << "<home>\\0";
    // The path is neither cleaned nor normalised: the slash is in plugin.path and goes back into
    // the registry with it.
    QTest::newRow("saved path keeps its trailing slash")
        << "<home>/"
        << "-"
        << "<home>/" << false << true << "<home>/\\0";
    QTest::newRow("saved path keeps doubled slashes")
        << "<home>//"
        << "-"
        << "<home>//" << false << true << "<home>//\\0";
    QTest::newRow("saved root") << "/"
                                << "-"
                                << "/" << false << true << "/\\0";
    QTest::newRow("saved path missing: default, registry untouched")
        << "<missing>"
        << "-"
        << "<default>" << true << false << "<missing>\\0";
    // Here the value exists but holds only its terminating zero. That differs from no value at
    // all: useDefault stays false, so getConfig() writes the default path out instead of deleting
    // the value.
    QTest::newRow("empty saved value: default written")
        << ""
        << "-"
        << "<default>" << false << true << "<default>\\0";
    // An option applies to this run only: saveToRegistry is false, and the saved folder survives
    // getConfig().
    QTest::newRow("option wins, never saved") << "<home>"
                                              << "<other>"
                                              << "<other>" << false << false << "<home>\\0";
    QTest::newRow("option without saved value") << "-"
                                                << "<other>"
                                                << "<other>" << false << false << "-";
    // An empty option selects the default folder over the saved one. useDefault is false here and
    // true in the next row, where no value is saved; the path is the same in both.
    QTest::newRow("empty option: default") << "<home>"
                                           << ""
                                           << "<default>" << false << false << "<home>\\0";
    QTest::newRow("empty option, no saved value") << "-"
                                                  << ""
                                                  << "<default>" << true << false << "-";
    // A bad option falls back to the default folder and not to the saved one, although that
    // exists. Unlike with an empty option, useDefault is true here in spite of the saved value.
    QTest::newRow("option names a missing folder") << "<home>"
                                                   << "<missing>"
                                                   << "<default>" << true << false << "<home>\\0";
}

void TestStoreRootPlugin::decision()
{
    QFETCH(QString, saved);
    QFETCH(QString, option);
    QFETCH(QString, path);
    QFETCH(bool, useDefault);
    QFETCH(bool, saveToRegistry);
    QFETCH(QString, registryAfter);

    // The terminating zero is added as a byte of the data, so a saved "" becomes a value one byte
    // long, while "-" leaves the registry without the value.
    if (saved != QLatin1String("-"))
        m_desk->setRegistryValue(kKey, "Path", win::REG_SZ,
                                 expand(saved).toStdString() + std::string(1, '\0'));
    if (option != QLatin1String("-"))
        m_commandLine->argument = expand(option).toStdString();
    // Taken before the constructor runs, so that the check after it shows whether construction
    // alone has touched the registry.
    const auto before = registryPath();

    StoreRootPlugin plugin(7);
    QCOMPARE(QString::fromStdString(plugin.path), expand(path));
    QCOMPARE(plugin.useDefault, useDefault);
    QCOMPARE(plugin.saveToRegistry, saveToRegistry);
    QCOMPARE(plugin.base(), 7u);
    // Nothing is written at construction.
    QCOMPARE(registryPath(), before);

    // The string getConfig() returns is empty in every row; the outcome is in the registry.
    QCOMPARE(plugin.getConfig(), std::string());
    QString expected = expand(registryAfter);
    // Built from a QChar, the replacement is a string of length one that holds the zero. The
    // comparison below therefore covers the terminating byte as well.
    expected.replace(QLatin1String("\\0"), QString(QChar(0)));
    const auto after = registryPath();
    if (registryAfter == QLatin1String("-")) {
        QVERIFY2(!after, after ? after->c_str() : "");
    } else {
        QVERIFY(after);
        QCOMPARE(QString::fromStdString(*after), expected);
    }
    // The choice is stable: asking again writes the same.
    plugin.getConfig();
    QCOMPARE(registryPath(), after);
}

void TestStoreRootPlugin::savedValueText_data()
{
    // A usable value is the home directory and is written back as text; any other leaves
    // the default in use and the stored value exactly as it was.
    QTest::addColumn<int>("type");
    // Data with zeros inside is given with its length, since a plain literal would end at the
    // first zero. "<home>\0junk\0" is 6 + 1 + 4 + 1 = 12 bytes, and the same without the last zero
    // is 11.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("usable");

    QTest::newRow("string without terminating zero")
        << int(win::REG_SZ) << QByteArray("<home>") << "<home>" << true;
    QTest::newRow("string with an embedded zero")
        << int(win::REG_SZ) << QByteArray("<home>\0junk\0", 12) << "<home>" << true;
    QTest::newRow("binary, cut at the first zero")
        << int(win::REG_BINARY) << QByteArray("<home>\0junk", 11) << "<home>" << true;
    QTest::newRow("number type read as text")
        << int(win::REG_DWORD) << QByteArray("<home>\0", 7) << "<home>" << true;
    // The text ends at the first zero, here before its first character. It counts as an empty
    // saved path, which is usable and stands for the default folder; the bytes behind the zero are
    // dropped when the default is written back.
    QTest::newRow("zero byte first: empty text, default")
        << int(win::REG_SZ) << QByteArray("\0<home>", 7) << "<default>" << true;
    QTest::newRow("empty string: default")
        << int(win::REG_SZ) << QByteArray(1, '\0') << "<default>" << true;
    QTest::newRow("string type without bytes: default")
        << int(win::REG_SZ) << QByteArray() << "<default>" << true;
    QTest::newRow("no data at all: empty text, default")
        << int(win::REG_NONE) << QByteArray() << "<default>" << true;
    // Read as text, the number ends at its first zero byte. What is left names no folder, so the
    // value is kept as it is, type included.
    QTest::newRow("a real number: no such folder")
        << int(win::REG_DWORD) << QByteArray("\x2a\0\0\0", 4) << "<default>" << false;
    QTest::newRow("binary bytes: no such folder")
        << int(win::REG_BINARY) << QByteArray("\xff\xfe\x01\x80", 4) << "<default>" << false;
    // Each "./" leads back to the same folder, so the text would name the home directory if length
    // did not matter. With 66000 bytes of "./" it is far beyond what the system takes as a path,
    // and it must be refused rather than cut to something that fits.
    QTest::newRow("64 KiB string: no such folder")
        << int(win::REG_SZ) << QByteArray("<home>/") + QByteArray("./").repeated(33000) + '\0'
        << "<default>" << false;
    // 70000 bytes are more than 64 KiB (65536), and no zero marks an end: the text has to be
    // bounded by the size of the data.
    QTest::newRow("64 KiB without a zero: no such folder")
        << int(win::REG_BINARY) << QByteArray(70000, 'a') << "<default>" << false;
}

void TestStoreRootPlugin::savedValueText()
{
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, path);
    QFETCH(bool, usable);

    QByteArray raw = data;
    // The temporary folder's name is known only at run time, so the placeholder is replaced here,
    // in the raw bytes. Zeros before or behind it stay where they are.
    raw.replace("<home>", QFile::encodeName(expand(QStringLiteral("<home>"))));
    m_desk->setRegistryValue(kKey, "Path", win::DWORD(type), raw.toStdString());

    StoreRootPlugin plugin(1);
    QCOMPARE(QString::fromStdString(plugin.path), expand(path));
    // useDefault is false also in the usable rows whose path is the default folder: an empty saved
    // text is still a saved value.
    QCOMPARE(plugin.useDefault, !usable);
    QCOMPARE(plugin.saveToRegistry, usable);
    plugin.getConfig();
    if (usable) {
        // Whatever type the value had, it is now REG_SZ with one terminating zero. Had a binary
        // value kept its type, registryPath() would give "<type n>" and the comparison would fail.
        QCOMPARE(registryPath(), expand(path).toStdString() + std::string(1, '\0'));
    } else {
        // Read directly, because registryPath() hides the bytes of a value that is not REG_SZ, and
        // here both type and bytes must be unchanged.
        win::DWORD typeAfter = 0;
        std::string after;
        QVERIFY(m_desk->getValue(kKey, "Path", &typeAfter, &after));
        QCOMPARE(int(typeAfter), type);
        QCOMPARE(QByteArray::fromStdString(after), raw);
    }
}

void TestStoreRootPlugin::optionIsAskedOnce()
{
    StoreRootPlugin plugin(1);
    // No argument is set, so the question goes unanswered. The constructor must still ask just
    // once.
    QCOMPARE(m_commandLine->asked, 1);
    QCOMPARE(m_commandLine->askedOption, std::string("-b:"));
    QCOMPARE(m_commandLine->askedDescr, std::string("Set home directory"));
}

void TestStoreRootPlugin::getConfigWithoutWritableRegistry()
{
    // The text is stored as it stands, without expand(), so it names no folder.
    m_desk->setRegistryValue(kKey, "Path", win::REG_SZ, std::string("<old>"));
    m_commandLine->argument.reset();
    StoreRootPlugin plugin(1);
    // "<old>" does not exist, so the start-up check keeps the registry out of it.
    QVERIFY(!plugin.saveToRegistry);

    // Emptied while still writable, so the second plug-in finds no saved value and is willing to
    // save. A key found afterwards could only come from its getConfig().
    m_desk->clearRegistry();
    m_desk->setRegistryWritable(false);
    StoreRootPlugin fresh(2);
    QVERIFY(fresh.useDefault);
    QVERIFY(fresh.saveToRegistry);
    // With useDefault true, getConfig() would only delete the value. Setting it to false makes it
    // try to write the path, which the registry refuses; the call still returns normally and
    // leaves no half-made key.
    fresh.useDefault = false;
    QCOMPARE(fresh.getConfig(), std::string());
    QVERIFY(!m_desk->keyExists(kKey));
    QVERIFY(!registryPath());
}

void TestStoreRootPlugin::defaultFolderLockFile()
{
    // A first call creates the folder; a second truncates what is in the lock file.
    StoreRootPlugin plugin(1);
    // The constructor has already made the folder and the lock file: with nothing saved and no
    // option it takes the default path.
    QCOMPARE(QString::fromStdString(plugin.path), defaultDir());
    QFileInfo lock(defaultDir() + QStringLiteral("/.lock"));
    QVERIFY(QFileInfo(defaultDir()).isDir());
    QVERIFY(lock.isFile());
    QCOMPARE(lock.size(), 0);

    QFile file(lock.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    QCOMPARE(plugin.defaultPath(), defaultDir().toStdString());
    // QFileInfo keeps the size it read earlier, which was also 0. Without the refresh the check
    // would pass whatever defaultPath() had done.
    lock.refresh();
    QCOMPARE(lock.size(), 0);
}

void TestStoreRootPlugin::defaultFolderUnusable_data()
{
    // How defaultFolderUnusable() reads the text: "link:" plus a name makes the lock file a link
    // to that name, a trailing slash makes a folder, "none" and "fifo" are special words, and
    // anything else becomes a plain file at that path.
    QTest::addColumn<QString>("obstacle");

    // Each of these stops even a privileged user from creating the lock file. A link is
    // never written through, whatever it leads to.
    QTest::newRow("no application-data folder") << "none";
    QTest::newRow("application-data folder is a file") << "appdata";
    QTest::newRow("wenlo is a file") << "appdata/wenlo";
    QTest::newRow(".lock is a folder") << "appdata/wenlo/.lock/";
    QTest::newRow(".lock is a link to a file") << "link:precious";
    QTest::newRow(".lock is a link to nothing") << "link:missing";
    // Opening a FIFO for writing normally waits until somebody reads from it, so an ordinary open
    // would hang here instead of failing.
    QTest::newRow(".lock is a FIFO") << "fifo";
}

void TestStoreRootPlugin::defaultFolderUnusable()
{
    QFETCH(QString, obstacle);
    const QString lockFile = defaultDir() + QStringLiteral("/.lock");
    const QString precious = m_world->path("precious");
    QFile keep(precious);
    // Made in every row, though only one links to it, so the check at the end can be the same for
    // all.
    QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write("keep me") == 7);
    keep.close();
    if (obstacle == QLatin1String("none")) {
        m_desk->setAppDataFolder(std::u16string());
    } else if (obstacle.startsWith(QLatin1String("link:"))) {
        QVERIFY(QDir().mkpath(defaultDir()));
        // mid(5) drops "link:". The link is made even when its target does not exist, as in the
        // row that leads to "missing".
        QVERIFY(QFile::link(m_world->path(qPrintable(obstacle.mid(5))), lockFile));
    } else if (obstacle == QLatin1String("fifo")) {
        QVERIFY(QDir().mkpath(defaultDir()));
        QCOMPARE(::mkfifo(QFile::encodeName(lockFile).constData(), 0600), 0);
    } else if (obstacle.endsWith(QLatin1Char('/'))) {
        // The path ends in a slash, so the last part, ".lock", becomes a folder too.
        QVERIFY(QDir(m_world->root.path()).mkpath(obstacle));
    } else {
        // Only the parent is made as a folder, for example "appdata" for "appdata/wenlo". For
        // "appdata" itself the parent is ".", which exists already.
        QVERIFY(QDir(m_world->root.path()).mkpath(QFileInfo(obstacle).path()));
        QFile file(m_world->root.filePath(obstacle));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // No shared fall-back folder: no home directory, and no file has a place in it.
    StoreRootPlugin plugin(1);
    QCOMPARE(plugin.path, std::string());
    QCOMPARE(plugin.defaultPath(), std::string());
    QVERIFY(plugin.useDefault);
    QVERIFY(plugin.saveToRegistry);
    // A relative name must not be joined to the empty home directory: that would give
    // "/wenlo.conf", a file in the root folder. An absolute name does not need the home directory
    // and passes through.
    QCOMPARE(plugin.fullPath("wenlo.conf"), std::string());
    QCOMPARE(plugin.fullPath("/etc/x"), std::string("/etc/x"));
    std::string name = "wenlo.conf";
    Event homePath(EventHomePath, &name);
    // The event counts as answered although there is no home directory. The caller learns of it
    // from the emptied name, not from a null result.
    QVERIFY(homePath.process());
    QCOMPARE(name, std::string());

    QCOMPARE(readAll(precious), QByteArray("keep me"));
    // Creating a file through the dangling link would have made its target, so the target must
    // still be absent.
    QVERIFY(!QFileInfo::exists(m_world->path("missing")));
    QVERIFY(!QFileInfo::exists(app_file("wenlo.conf").c_str()));
}

void TestStoreRootPlugin::readOnlyLockFile()
{
    if (::geteuid() == 0)
        QSKIP("a read-only file stays writable for root; defaultFolderUnusable covers the "
              "fall-back with obstacles that hold for root too");
    QVERIFY(QDir(m_world->root.path()).mkpath(QStringLiteral("appdata/wenlo")));
    QFile lock(defaultDir() + QStringLiteral("/.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("x");
    lock.close();
    // Without the write bit the owner cannot open the file for writing, though the folder around
    // it is usable.
    QVERIFY(lock.setPermissions(QFileDevice::ReadOwner));

    StoreRootPlugin plugin(1);
    QCOMPARE(plugin.path, std::string());
    // Still one byte long: the failed attempt has not truncated the file.
    QCOMPARE(QFileInfo(lock.fileName()).size(), 1);
    QVERIFY(lock.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void TestStoreRootPlugin::rootInAUsersFolder_data()
{
    // An empty text means that the folders stay root's.
    QTest::addColumn<QString>("owned");
    QTest::addColumn<bool>("lockLink");

    // The folders below "appdata" that belong to the user, and whether the user planted
    // a link to a file of root's as the lock file.
    QTest::newRow("user's folder, wenlo not made yet") << "appdata" << false;
    QTest::newRow("user's wenlo folder") << "appdata/wenlo" << false;
    QTest::newRow("user's link in the user's folder") << "appdata/wenlo" << true;
    QTest::newRow("user's link in root's folder") << "" << true;
}

// Root with a user's application-data folder (sudo keeping HOME): nothing of root's is
// left in the user's folders and no file of root's is changed through the user's link.
void TestStoreRootPlugin::rootInAUsersFolder()
{
    QFETCH(QString, owned);
    QFETCH(bool, lockLink);
    if (::geteuid() != 0)
        QSKIP("needs root: the rule holds for root only");
    const QString rootsFile = m_world->path("root-only");
    QFile file(rootsFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("secret") == 6);
    file.close();
    // Made by root and handed over below. Only the first row stops at "appdata", so that there the
    // plug-in itself would have to make "wenlo" in the user's folder.
    QVERIFY(QDir().mkpath(owned.endsWith(QLatin1String("wenlo")) || lockLink
                              ? defaultDir()
                              : m_world->path("appdata")));
    const QString lock = defaultDir() + QStringLiteral("/.lock");
    if (lockLink)
        QVERIFY(QFile::link(rootsFile, lock));
    QProcess chown;
    QStringList targets;
    for (const QString& dir : {QStringLiteral("appdata"), QStringLiteral("appdata/wenlo")}) {
        // A folder is handed over when the owned path begins with it: "appdata/wenlo" gives away
        // both folders, "appdata" only the first, and the empty text neither.
        if (!owned.isEmpty() && owned.startsWith(dir)
            && QFileInfo::exists(m_world->path(qPrintable(dir))))
            targets << m_world->path(qPrintable(dir));
    }
    if (lockLink)
        targets << lock;
    // With -h the owner of the link itself changes. Without it chown would follow the link and
    // give root's file away, and the test would no longer show what it is meant to.
    chown.start(QStringLiteral("chown"),
                QStringList{QStringLiteral("-h"), QStringLiteral("nobody")} + targets);
    QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);

    StoreRootPlugin plugin(1);
    QCOMPARE(plugin.path, std::string());
    QCOMPARE(plugin.fullPath("wenlo.conf"), std::string());
    QCOMPARE(readAll(rootsFile), QByteArray("secret"));
    // The user's link is still there, neither replaced nor removed; without one, no link has
    // appeared.
    QCOMPARE(QFileInfo(lock).isSymLink(), lockLink);
    // Nothing of root's below the user's folder.
    const QString top = m_world->path(owned.isEmpty() ? "appdata/wenlo" : qPrintable(owned));
    // Hidden brings in ".lock", and System adds entries such as broken links, which the listing
    // would otherwise pass over.
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray entry = QFile::encodeName(it.next());
        struct stat st = {};
        // lstat looks at the link and not at its target, which does belong to root and would fail
        // the check below.
        QCOMPARE(::lstat(entry.constData(), &st), 0);
        QVERIFY2(st.st_uid != 0, entry.constData());
    }
}

void TestStoreRootPlugin::narrowEntryPoint()
{
    // Without the wide entry the narrow one answers, in the local 8-bit encoding.
    const QString appData = m_world->root.filePath(QStringLiteral("Anwendungsdaten äöü"));
    // Letters outside ASCII show whether the narrow answer is decoded properly. The folder does
    // not exist yet, so the plug-in has to make it along with "wenlo" inside it.
    m_desk->setAppDataFolder(appData.toStdU16String());
    m_desk->setEntryAvailable("shell32", "SHGetSpecialFolderPathW", false);
    StoreRootPlugin plugin(1);
    QCOMPARE(QFile::decodeName(bytes(plugin.path)), appData + QStringLiteral("/wenlo"));
    QVERIFY(QFileInfo::exists(appData + QStringLiteral("/wenlo/.lock")));

    m_desk->setEntryAvailable("shell32", "SHGetSpecialFolderPathW", true);
    // The same plug-in asks again with the wide entry available, and both ways must lead to the
    // same folder.
    QCOMPARE(QFile::decodeName(bytes(plugin.defaultPath())), appData + QStringLiteral("/wenlo"));
}

void TestStoreRootPlugin::noEntryPoints()
{
    m_desk->setEntryAvailable("shell32", "SHGetSpecialFolderPathW", false);
    m_desk->setEntryAvailable("shell32", "SHGetSpecialFolderPathA", false);
    StoreRootPlugin plugin(1);
    QCOMPARE(plugin.path, std::string());
    // With no answer from the shell nothing may be created, not even at the place where the
    // default folder would be.
    QVERIFY(!QFileInfo::exists(defaultDir()));
}

void TestStoreRootPlugin::homePathEvent_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("relative name") << "<home>"
                                   << "wenlo.conf"
                                   << "<home>/wenlo.conf";
    QTest::newRow("one character") << "<home>"
                                   << "a"
                                   << "<home>/a";
    QTest::newRow("sub-folder") << "<home>"
                                << "history/x"
                                << "<home>/history/x";
    QTest::newRow("absolute name unchanged") << "<home>"
                                             << "/etc/wenlo.conf"
                                             << "/etc/wenlo.conf";
    // The separator is added without looking at the end of the home path, so a saved trailing
    // slash gives a doubled one.
    QTest::newRow("home as saved, with its slash") << "<home>/"
                                                   << "a"
                                                   << "<home>//a";
    QTest::newRow("empty name") << "<home>"
                                << ""
                                << "<home>/";
}

void TestStoreRootPlugin::homePathEvent()
{
    QFETCH(QString, home);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // Stored without a terminating zero, which the plug-in accepts like a terminated text.
    m_desk->setRegistryValue(kKey, "Path", win::REG_SZ, expand(home).toStdString());
    StoreRootPlugin plugin(1);
    std::string text = name.toStdString();
    Event event(EventHomePath, &text);
    void* result = event.process();
    QCOMPARE(QString::fromStdString(text), expand(expected));
    // The string is both question and answer: the plug-in rewrites it and returns a pointer to its
    // characters. data() is read after the event because the longer text may have moved to new
    // memory.
    QCOMPARE(result, static_cast<void*>(text.data()));
    QCOMPARE(plugin.fullPath(name.toStdString()), expand(expected).toStdString());
}

void TestStoreRootPlugin::otherEventsIgnored()
{
    StoreRootPlugin plugin(1);
    std::string text = "x";
    for (unsigned id : {unsigned(EventHostReady), unsigned(EventCommandLineOption),
                        unsigned(EventRunCommand), unsigned(EventOpenUrl), 0x0600u, 0x0602u}) {
        // handleEvent() is called directly. Sent through process(), the command-line event would
        // also reach FakeCommandLine, which would take this string for a CommandLineOption.
        Event event(id, &text);
        QCOMPARE(plugin.handleEvent(&event), nullptr);
    }
    QCOMPARE(text, std::string("x"));
    // Even the event the plug-in does answer must be turned down when it carries no string to fill
    // in.
    Event noPayload(EventHomePath, nullptr);
    QCOMPARE(plugin.handleEvent(&noPayload), nullptr);
}

// The library as the host loads it: its export, descriptor and create function, and the
// shell's entry points remembered across calls by the module itself.
void TestStoreRootPlugin::libraryContract()
{
    // Declared before the plug-ins made from it, so these are destroyed first, while the library
    // object still exists.
    TestHarness::PluginUnderTest library(QStringLiteral("__storeroot"));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    const PluginDescriptor* descriptor = library.info();
    QCOMPARE(library.info(), descriptor);
    QCOMPARE(descriptor->title, "Home directory");
    QCOMPARE(descriptor->description, "Plugin provides select directory for store config files");
    QCOMPARE(descriptor->version, "0.9.1");
    QCOMPARE(descriptor->flags, 0x12u);
    QVERIFY(!library.resolve("createStoreRootPlugin"));

    // The module has not looked at the shell yet: without it, no home directory.
    m_desk->setModuleAvailable("shell32", false);
    // The configuration text names a folder, but the path checked below stays empty: the plug-in
    // does not take its home directory from there.
    std::unique_ptr<Plugin> first = library.create("Path=\"/ignored\"", 5, 0xDEADBEEF);
    QVERIFY(first);
    QCOMPARE(first->base(), 5u);
    QCOMPARE(static_cast<StoreRootPlugin*>(first.get())->path, std::string());
    QCOMPARE(first->getConfig(), std::string());

    m_desk->setModuleAvailable("shell32", true);
    // The failed look-up before this must not be remembered as final: once the shell is available,
    // a new plug-in finds the default folder.
    std::unique_ptr<Plugin> second = library.create(nullptr, 6);
    QCOMPARE(QString::fromStdString(static_cast<StoreRootPlugin*>(second.get())->path),
             defaultDir());

    // A failed load keeps the entry points found before.
    m_desk->setModuleAvailable("shell32", false);
    std::unique_ptr<Plugin> third = library.create(nullptr, 7);
    QCOMPARE(QString::fromStdString(static_cast<StoreRootPlugin*>(third.get())->path),
             defaultDir());

    // Leaves only the third plug-in to answer the event. The first has no home directory and would
    // have emptied the name.
    first.reset();
    second.reset();
    std::string name = "x.conf";
    Event event(EventHomePath, &name);
    QVERIFY(event.process());
    QCOMPARE(QString::fromStdString(name), defaultDir() + QStringLiteral("/x.conf"));
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestStoreRootPlugin)
#include "tst_storeroot.moc"
