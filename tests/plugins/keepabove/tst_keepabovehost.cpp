// SPDX-License-Identifier: MIT
// keepabove inside the real host on the simulated desktop: the menu item, the settings
// page in the settings dialog, message windows and the host's dialogs.
#include "container.h"
#include "hostharness.h"
#include "mainwindow.h"

#include "platform/qt/windowbridge.h"
#include "platform/sim/simdesktop.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace Wenlo;
using Band = platform::SimDesktop::Band;

// Drives a started host through its own menu, settings dialog and chat windows, and reads the
// resulting window bands from the simulated desktop. init() starts a host with keepabove loaded
// and a settings file in a new temporary directory, so no test sees the choices of another.
// Effects that arrive through the event loop, such as activation and deferred deletion, are
// awaited with the QTRY macros, while band changes from menu or settings clicks are expected at
// once.
class TestKeepAboveHost : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuItem();
    void containersAndSettingsPage();
    void dialogsLifted();

private:
    Band band(QWidget* w) const
    {
        // Goes from the widget to its native handle to the simulated window. The result is
        // dereferenced directly, so the widget must already have a window on that desktop.
        return TestHarness::simDesktopOf(*host)->window(platform::WindowBridge::handle(w))->band;
    }
    QAction* menuAction(const QString& text) const;

    // Declared before the host so that the directory with the settings file outlives it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Host> host;
};

void TestKeepAboveHost::init()
{
    dir = std::make_unique<QTemporaryDir>();
    host = std::make_unique<Host>(TestHarness::simHostOptions(
        dir->filePath(QStringLiteral("wenlo.conf")), {QStringLiteral("keepabove")}));
    QVERIFY(host->start());
    // A failed check in init() makes QtTest skip the test function, so the tests can rely on a
    // loaded plug-in and a host without complaints.
    QVERIFY(host->messages().isEmpty());
    QVERIFY(host->loader().find("keepabove")->record.plugin);
}

void TestKeepAboveHost::cleanup()
{
    host.reset();
    dir.reset();
}

QAction* TestKeepAboveHost::menuAction(const QString& text) const
{
    // The text must match exactly, including the & of a shortcut, as in "New &message...". Without
    // a match the result is null, so callers check it.
    for (QAction* a : host->menu(1)->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

void TestKeepAboveHost::menuItem()
{
    // Created before the main window; the window is on top once the host is ready.
    MainWindow* main = host->mainWindow();
    QCOMPARE(band(main), Band::Topmost);
    QAction* item = menuAction(QStringLiteral("Always on top"));
    QVERIFY(item);
    QVERIFY(item->isCheckable());
    // Emits the signal without opening the menu, so that whatever updates the items before they
    // are shown runs first.
    QMetaObject::invokeMethod(host->menu(1), "aboutToShow");
    QVERIFY(item->isChecked());

    item->trigger();
    QVERIFY(!item->isChecked());
    QCOMPARE(band(main), Band::Normal);
    item->trigger();
    QVERIFY(item->isChecked());
    QCOMPARE(band(main), Band::Topmost);
    // The item has gone off and on again; this third trigger leaves it off, so that
    // KeepAbove=false is what stop() has to save.
    item->trigger();

    // The choice outlives the host.
    host->stop();
    QFile f(dir->filePath(QStringLiteral("wenlo.conf")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The key has to follow the section header directly, which ties it to this plug-in.
    QVERIFY(f.readAll().contains("[keepabove]\nKeepAbove=false\n"));
}

void TestKeepAboveHost::containersAndSettingsPage()
{
    Containers* chats = host->containers();
    Container* alice = chats->open(QStringLiteral("Alice"));
    Container* bob = chats->open(QStringLiteral("Bob"));
    QVERIFY(alice && bob && alice != bob);
    // Opening a name that is already open returns the existing window, so the count below stays at
    // two.
    QCOMPARE(chats->open(QStringLiteral("Alice")), alice);
    QCOMPARE(chats->containers().size(), 2);
    QVERIFY(alice->isVisible());
    QCOMPARE(band(alice), Band::Normal);

    QDialog* dialog = host->createSettingsDialog();
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chkContainer"));
    QVERIFY(box);
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    // The dialog was never shown; click() still runs the button's handlers, so this applies the
    // pages as OK would.
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(band(alice), Band::Topmost);
    QCOMPARE(band(bob), Band::Topmost);

    // A chat opened now is on top as it appears; a closed one is gone for good.
    Container* carol = chats->open(QStringLiteral("Carol"));
    QCOMPARE(band(carol), Band::Topmost);
    QPointer<Container> closed = bob;
    bob->close();
    // Closing does not delete the window at once, so the event loop has to run first. From here on
    // bob dangles and must not be used.
    QTRY_VERIFY(!closed);
    // Alice, Bob and Carol made three; without Bob two are left.
    QCOMPARE(chats->containers().size(), 2);
    QVERIFY(chats->open(QStringLiteral("Bob")) != nullptr);

    // Messages stay in their own window.
    alice->editor()->setText(QStringLiteral("hello <b>"));
    alice->send();
    // Had the message been read as markup, the plain text would have lost the <b>; finding it
    // shows that it was inserted literally.
    QVERIFY(alice->log()->toPlainText().contains(QStringLiteral("Me: hello <b>")));
    QVERIFY(alice->editor()->text().isEmpty());
    QVERIFY(carol->log()->toPlainText().isEmpty());
}

void TestKeepAboveHost::dialogsLifted()
{
    // The menu's "New message..." asks for the contact in a dialog, lifted while active.
    QAction* item = menuAction(QStringLiteral("New &message..."));
    QVERIFY(item);
    item->trigger();
    // trigger() has returned with the dialog still open, so the chooser does not block in an event
    // loop of its own and the test can go on to fill it in.
    auto* chooser = host->mainWindow()->findChild<QInputDialog*>(QStringLiteral("contactChooser"));
    QVERIFY(chooser);
    QVERIFY(chooser->isVisible());
    chooser->activateWindow();
    QTRY_VERIFY(chooser->isActiveWindow());
    QCOMPARE(band(chooser), Band::Topmost);

    chooser->setTextValue(QStringLiteral("Dave"));
    QPointer<QInputDialog> gone = chooser;
    chooser->accept();
    QTRY_VERIFY(!gone);
    // find() is used instead of open(), which would create the missing chat itself and hide a
    // failure.
    Container* dave = host->containers()->find(QStringLiteral("Dave"));
    QVERIFY(dave);
    QVERIFY(dave->isVisible());

    // The settings dialog drops back when another window becomes active.
    QDialog* settings = host->createSettingsDialog();
    settings->show();
    settings->activateWindow();
    QTRY_VERIFY(settings->isActiveWindow());
    QCOMPARE(band(settings), Band::Topmost);
    dave->activateWindow();
    QTRY_VERIFY(dave->isActiveWindow());
    // The band may change a little after the activation, so this comparison is retried as well.
    QTRY_COMPARE(band(settings), Band::Normal);
}

QTEST_MAIN(TestKeepAboveHost)
#include "tst_keepabovehost.moc"
