// The home directory on a real X11 desktop, where the per-user store outlives the host:
// a folder chosen on the page is used by the next start, and "-b:" keeps a whole
// configuration of its own without being remembered.
#include "host.h"

#include "platform/backend.h"
#include "wenlocore/wenlocore.h"
#include "wenlowidgets/editfile.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Wenlo;

// Runs a Host on X11 through a row of starts that share one temporary directory, and checks which
// folder and status each start finds. A start learns of an earlier one through what that one left
// on disk, so the blocks of the test depend on their order. init() points the environment at the
// temporary directory before a host exists, and start() gives a running host or null.
class TestStoreRootDesktop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenFolderIsUsedNextTime();

private:
    std::unique_ptr<Host> start(const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStoreRootDesktop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before a host exists, so the per-user store and the default folder land below m_dir
    // instead of in the real home of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("xdg"))));
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("user"))));
}

void TestStoreRootDesktop::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<Host> TestStoreRootDesktop::start(const QStringList& arguments)
{
    HostOptions options;
    options.pluginFiles = {QStringLiteral(WENLO_PLUGIN_DIR "/__storeroot.so")};
    options.platform = QStringLiteral("x11");
    options.arguments = arguments;
    auto host = std::make_unique<Host>(options);
    // Null covers a failed start, a missing desktop and a desktop other than x11. The order
    // matters, because the name can be asked only of a desktop that is there.
    if (!host->start() || !host->desktop() || host->desktop()->name() != std::string("x11"))
        return nullptr;
    return host;
}

void TestStoreRootDesktop::chosenFolderIsUsedNextTime()
{
    const QString defaultDir = m_dir->filePath(QStringLiteral("xdg/wenlo"));
    const QString chosen = m_dir->filePath(QStringLiteral("chosen"));
    const QString other = m_dir->filePath(QStringLiteral("other"));
    // Both folders exist beforehand, because the page falls back to the default folder when the
    // one typed is missing.
    QVERIFY(QDir().mkpath(chosen));
    QVERIFY(QDir().mkpath(other));

    {
        auto host = start({});
        QVERIFY2(host, "the X11 desktop is not available");
        QCOMPARE(host->configPath(), defaultDir + QStringLiteral("/wenlo.conf"));
        // DND differs from the StatusOnline a fresh configuration starts with, so a later run can
        // show that it read this one.
        host->setStatus(StatusDND);
        QDialog* dialog = host->createSettingsDialog();
        QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("Form1"));
        QVERIFY(page && page->inherits("StoreRootConfig"));
        // Unticked before the text is set: while the box is ticked, the page uses the default
        // folder whatever the editor holds.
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
        // A third status, unlike DND and Online, tells this folder's configuration apart from the
        // other two at the next start.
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
        // The folder changes at OK, while the host is still running, and not first at the next
        // start.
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

QTEST_MAIN(TestStoreRootDesktop)
#include "tst_storeroot_desktop.moc"
