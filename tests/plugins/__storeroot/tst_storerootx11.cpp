// SPDX-License-Identifier: MIT
// The home directory on a real X11 desktop, where the per-user store outlives the host:
// a folder chosen on the page is used by the next start, "-b:" keeps a whole
// configuration of its own without being remembered, and a stored value or store file
// that is not what the plug-in wrote leaves the default in use.
#include "configfile.h"
#include "hostharness.h"

#include "platform/backend.h"
#include "x11backend.h"
#include "wenlocore/wenlocore.h"
#include "wenlowidgets/editfile.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace Wenlo;

namespace {

// The first visible window whose title is exactly `title`, waited for up to `ms`.
QByteArray waitForWindow(const QString& title, const QProcess& owner, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && owner.state() == QProcess::Running) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
        if (search.waitForFinished(10000) && search.exitCode() == 0) {
            const QByteArray id = search.readAllStandardOutput().split('\n').value(0).trimmed();
            if (!id.isEmpty())
                return id;
        }
        QTest::qWait(200);
    }
    return {};
}

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Changes with every complete write: the file is replaced, never written in place.
ino_t fileId(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

struct StoredValue {
    bool exists = false;
    win::DWORD type = 0;
    QByteArray data;
};

// The registry as another program sees it: through a backend of its own.
class Store {
public:
    Store() : m_backend(platform::X11Backend::create()), m_previous(platform::backend())
    {
        platform::setBackend(m_backend.get());
    }
    ~Store() { platform::setBackend(m_previous); }
    bool isValid() const { return m_backend != nullptr; }

    bool set(win::DWORD type, const QByteArray& data)
    {
        win::HKEY key = nullptr;
        if (win::RegCreateKeyExA(win::HKEY_CURRENT_USER, "Software\\Wenlo", 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS, nullptr, &key, nullptr)
            != win::ERROR_SUCCESS)
            return false;
        const bool ok = win::RegSetValueExA(key, "Path", 0, type,
                                            reinterpret_cast<const win::BYTE*>(data.constData()),
                                            win::DWORD(data.size()))
            == win::ERROR_SUCCESS;
        win::RegCloseKey(key);
        return ok;
    }

    StoredValue path()
    {
        StoredValue v;
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, "Software\\Wenlo", 0, win::KEY_READ, &key)
            != win::ERROR_SUCCESS)
            return v;
        win::DWORD size = 0;
        if (win::RegQueryValueExA(key, "Path", nullptr, &v.type, nullptr, &size)
            == win::ERROR_SUCCESS) {
            v.data.resize(size);
            v.exists = win::RegQueryValueExA(key, "Path", nullptr, &v.type,
                                             reinterpret_cast<win::BYTE*>(v.data.data()), &size)
                == win::ERROR_SUCCESS;
        }
        win::RegCloseKey(key);
        return v;
    }

private:
    std::unique_ptr<platform::X11Backend> m_backend;
    platform::Backend* m_previous;
};

} // namespace

class TestStoreRootDesktop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenFolderIsUsedNextTime();
    void badStoredValues_data();
    void badStoredValues();
    void optionFolderKeptThroughTheDialog();

private:
    std::unique_ptr<Host> start(const QStringList& arguments);
    QString registryFile() const
    {
        return m_dir->filePath(QStringLiteral("xdg/wenlo/registry.ini"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStoreRootDesktop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    TestHarness::useConfigHomeIn(*m_dir);
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("user"))));
}

void TestStoreRootDesktop::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<Host> TestStoreRootDesktop::start(const QStringList& arguments)
{
    HostOptions options = TestHarness::hostOptions(QStringLiteral("x11"), QString(),
                                                   {QStringLiteral("__storeroot")});
    options.arguments = arguments;
    auto host = std::make_unique<Host>(options);
    if (!host->start() || !host->desktop() || host->desktop()->name() != std::string("x11"))
        return nullptr;
    return host;
}

void TestStoreRootDesktop::chosenFolderIsUsedNextTime()
{
    const QString defaultDir = m_dir->filePath(QStringLiteral("xdg/wenlo"));
    const QString chosen = m_dir->filePath(QStringLiteral("chosen"));
    const QString other = m_dir->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(chosen));
    QVERIFY(QDir().mkpath(other));

    {
        auto host = start({});
        QVERIFY2(host, "the X11 desktop is not available");
        QCOMPARE(host->configPath(), defaultDir + QStringLiteral("/wenlo.conf"));
        host->setStatus(StatusDND);
        QDialog* dialog = host->createSettingsDialog();
        QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("Form1"));
        QVERIFY(page && page->inherits("StoreRootConfig"));
        page->findChild<QCheckBox*>(QStringLiteral("chkDefault"))->setChecked(false);
        page->findChild<EditFile*>(QStringLiteral("edtPath"))->setText(chosen);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        host->stop();
    }
    {
        auto host = start({});
        QVERIFY(host);
        QCOMPARE(host->configPath(), chosen + QStringLiteral("/wenlo.conf"));
        QCOMPARE(host->core()->globalStatus, unsigned(StatusDND));
        host->stop();
    }
    {
        // A home of its own: the chosen folder's settings are not there.
        auto host = start({QStringLiteral("-b:") + other});
        QVERIFY(host);
        QCOMPARE(host->configPath(), other + QStringLiteral("/wenlo.conf"));
        QCOMPARE(host->core()->globalStatus, unsigned(StatusOnline));
        host->setStatus(StatusAway);
        host->stop();
    }
    {
        auto host = start({QStringLiteral("-b:") + other});
        QVERIFY(host);
        QCOMPARE(host->core()->globalStatus, unsigned(StatusAway));
        host->stop();
    }
    {
        // The option was never remembered.
        auto host = start({});
        QVERIFY(host);
        QCOMPARE(host->configPath(), chosen + QStringLiteral("/wenlo.conf"));
        QCOMPARE(host->core()->globalStatus, unsigned(StatusDND));

        // Back to the default folder: the stored path is deleted at the next save.
        QDialog* dialog = host->createSettingsDialog();
        QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("Form1"));
        page->findChild<QCheckBox*>(QStringLiteral("chkDefault"))->setChecked(true);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(host->configPath(), defaultDir + QStringLiteral("/wenlo.conf"));
        host->stop();
    }
    {
        auto host = start({});
        QVERIFY(host);
        QCOMPARE(host->configPath(), defaultDir + QStringLiteral("/wenlo.conf"));
        QCOMPARE(host->core()->globalStatus, unsigned(StatusDND));
        host->stop();
    }
}

void TestStoreRootDesktop::badStoredValues_data()
{
    // "value" rows store `data` as a value of `type`; "file" rows make the store's file
    // hold `data`. After the host has saved: "written" is the home directory as text,
    // "unchanged" the value (or the file) as it was, "deleted" no value.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("after");

    QTest::newRow("number") << "value" << int(win::REG_DWORD) << QByteArray("\x2a\0\0\0", 4)
                            << "default"
                            << "unchanged";
    QTest::newRow("binary with the path before a zero")
        << "value" << int(win::REG_BINARY) << QByteArray("<home>\0junk", 11) << "chosen"
        << "written";
    QTest::newRow("empty string") << "value" << int(win::REG_SZ) << QByteArray(1, '\0') << "default"
                                  << "written";
    QTest::newRow("string without a zero")
        << "value" << int(win::REG_SZ) << QByteArray("<home>") << "chosen"
        << "written";
    QTest::newRow("string with an embedded zero")
        << "value" << int(win::REG_SZ) << QByteArray("<home>\0junk\0", 12) << "chosen"
        << "written";
    QTest::newRow("64 KiB string")
        << "value" << int(win::REG_SZ) << QByteArray("<home>/") + QByteArray("./").repeated(33000)
        << "default"
        << "unchanged";
    QTest::newRow("value line damaged")
        << "file" << 0 << QByteArray("[Software]\nWenlo\\Path=hex(1):zz,00\n") << "default"
        << "deleted";
    QTest::newRow("value line of another kind")
        << "file" << 0 << QByteArray("[Software]\nWenlo\\Path=12\n") << "default"
        << "deleted";
    // The settings reader takes junk for keys without calling it broken, so the next save
    // writes a readable file.
    QTest::newRow("file of binary junk")
        << "file" << 0 << QByteArray("\0\x01\xff[[[=\n\xfe\0]", 11) << "default"
        << "deleted";
    QTest::newRow("file is a folder") << "folder" << 0 << QByteArray() << "default"
                                      << "unchanged";
}

void TestStoreRootDesktop::badStoredValues()
{
    QFETCH(QString, how);
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, home);
    QFETCH(QString, after);

    const QString chosen = m_dir->filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(chosen));
    data.replace("<home>", QFile::encodeName(chosen));
    const QString file = registryFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (how == QLatin1String("value")) {
        Store store;
        QVERIFY(store.isValid());
        QVERIFY(store.set(win::DWORD(type), data));
    } else if (how == QLatin1String("file")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
    } else {
        QVERIFY(QDir().mkpath(file));
    }
    QByteArray fileBefore;
    if (QFile f(file); f.open(QIODevice::ReadOnly))
        fileBefore = f.readAll();
    StoredValue before;
    if (how == QLatin1String("value"))
        before = Store().path();

    {
        auto host = start({});
        QVERIFY2(host, "the X11 desktop is not available");
        const QString expected = home == QLatin1String("chosen")
            ? chosen
            : m_dir->filePath(QStringLiteral("xdg/wenlo"));
        QCOMPARE(host->configPath(), expected + QStringLiteral("/wenlo.conf"));
        host->stop();
    }

    Store store;
    const StoredValue now = store.path();
    if (after == QLatin1String("written")) {
        const QString expected = home == QLatin1String("chosen")
            ? chosen
            : m_dir->filePath(QStringLiteral("xdg/wenlo"));
        QVERIFY(now.exists);
        QCOMPARE(int(now.type), int(win::REG_SZ));
        QCOMPARE(now.data, QFile::encodeName(expected) + '\0');
    } else if (after == QLatin1String("deleted")) {
        QVERIFY(!now.exists);
    } else if (how == QLatin1String("value")) {
        QVERIFY(now.exists);
        QCOMPARE(int(now.type), int(before.type));
        QCOMPARE(now.data, before.data);
    } else {
        // The store is not rewritten over what it could not read.
        QCOMPARE(QFileInfo(file).isDir(), how == QLatin1String("folder"));
        QByteArray fileAfter;
        if (QFile f(file); f.open(QIODevice::ReadOnly))
            fileAfter = f.readAll();
        QCOMPARE(fileAfter, fileBefore);
    }
}

// wenlo started with "-b:DIR", Settings opened from its menu and closed with OK, as a user
// does: the untouched page keeps DIR, so the run's configuration goes on being saved there;
// the default folder gets no configuration and the registry no path.
void TestStoreRootDesktop::optionFolderKeptThroughTheDialog()
{
    const QString home = m_dir->filePath(QStringLiteral("run home"));
    QVERIFY(QDir().mkpath(home));
    const QString config = home + QStringLiteral("/wenlo.conf");
    ConfigFile::Sections sections;
    sections["_core"] = "Status=30\n";
    QString error;
    QVERIFY2(ConfigFile::write(config, sections, &error), qPrintable(error));
    const ino_t before = fileId(config);
    QVERIFY(before);

    QProcess wenlo;
    wenlo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wenlo.start(QStringLiteral(WENLO_BIN_DIR "/wenlo"),
                {QStringLiteral("-b:") + home, QStringLiteral("--desktop"), QStringLiteral("x11"),
                 QStringLiteral("--load"), QStringLiteral(WENLO_PLUGIN_DIR "/__storeroot.so")});
    QVERIFY(wenlo.waitForStarted(10000));
    const auto stop = qScopeGuard([&wenlo] {
        if (wenlo.state() != QProcess::NotRunning) {
            wenlo.kill();
            wenlo.waitForFinished(10000);
        }
    });

    const QByteArray main = waitForWindow(QStringLiteral("Wenlo"), wenlo);
    QVERIFY2(!main.isEmpty(), "the main window did not show");
    // Menu, then its Settings item, by their mnemonics; again when a busy desktop was too
    // slow to open the menu before the second key came.
    QByteArray dialog;
    for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                         QString::fromLatin1(main)}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                         QStringLiteral("Escape"), QStringLiteral("alt+m")}));
        QTest::qWait(500);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("s")}));
        dialog = waitForWindow(QStringLiteral("Settings"), wenlo, 5000);
    }
    QVERIFY2(!dialog.isEmpty(), "the settings dialog did not show");
    QVERIFY(xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(dialog)}));
    // Return presses the dialog's default button, OK, which applies the pages and saves.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(fileId(config) != before, 10000);

    wenlo.terminate();
    QVERIFY(wenlo.waitForFinished(20000));
    QCOMPARE(wenlo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(wenlo.exitCode(), 0);

    // Saved in DIR, at OK and at exit, with what the run started from.
    QFile saved(config);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    QVERIFY2(text.startsWith("# wenlo configuration") && text.contains("Status=30"),
             text.constData());
    // The user's own profile was not touched, and the folder was not remembered.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("xdg/wenlo/wenlo.conf"))));
    Store store;
    QVERIFY(store.isValid());
    QVERIFY(!store.path().exists);
}

QTEST_MAIN(TestStoreRootDesktop)
#include "tst_storerootx11.moc"
