// SPDX-License-Identifier: MIT
#include "keepabovefixture.h"

#include "framework/framework.h"

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QSpacerItem>

using namespace Wenlo;
using Band = platform::SimDesktop::Band;

// Checks the settings page of keepabove against a simulated desktop with one main window and two
// containers, which init() builds anew for the tests. A test gets its page from openPage(), which
// also creates the plug-in and empties the logs, so what is recorded afterwards comes from the
// test's own steps. It then changes check boxes, found by object name, and hands the page to
// applyPage(). The outcome is read from the text of getConfig(), the window calls and bands on the
// desktop, and the events the host recorder kept.
class TestKeepAboveCfg : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void form();
    void showsSettings_data();
    void showsSettings();
    void applyUnchangedReapplies();
    void applyContainerBox();
    void applyInTaskBox();

private:
    QWidget* openPage(const char* settings = nullptr);

    // Declared ahead of the recorder and the plug-in, so it would be destroyed after them;
    // cleanup() resets the three in that same order.
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<TestHarness::EventRecorder> host;
    std::unique_ptr<Plugin> plugin;
    // Created without a parent and deleted through the top-level widget list in cleanup(); the
    // QPointer turns null by itself then.
    QPointer<MainWindow> main;
    // Plain pointers that dangle once cleanup() has deleted the windows, until init() clears the
    // list.
    QList<Container*> containers;
    // A QPointer because form() deletes the dialog itself; the delete in cleanup() then gets null
    // and does nothing.
    QPointer<QWidget> settingsDialog;
};

void TestKeepAboveCfg::init()
{
    desktop = std::make_unique<Desktop>();
    host = std::make_unique<TestHarness::EventRecorder>();
    main = new MainWindow;
    main->setGeometry(100, 100, 240, 480);
    desktop->track(main);
    main->show();
    containers.clear();
    for (int i = 0; i < 2; ++i) {
        auto* c = new Container;
        desktop->track(c);
        c->show();
        containers.append(c);
    }
    // Never shown: it serves as parent and owner of the pages.
    settingsDialog = new QWidget;
}

void TestKeepAboveCfg::cleanup()
{
    // The pages are children of the dialog, so they go here, while the plug-in that made them
    // still exists.
    delete settingsDialog;
    plugin.reset();
    // The list is a snapshot taken before the first deletion. A window owned by another one in the
    // list would be deleted twice, so windows added to init() should stay without a parent.
    qDeleteAll(QApplication::topLevelWidgets());
    host.reset();
    desktop.reset();
}

QWidget* TestKeepAboveCfg::openPage(const char* settings)
{
    plugin = keepAbove().create(settings);
    QWidget* page = plugin->createConfigWindow(settingsDialog);
    // Creating the plug-in may already have moved windows and sent events. Emptying both logs last
    // lets the tests expect exact counts, such as one call for a container after one apply.
    desktop->sim.clearLog();
    host->events.clear();
    return page;
}

void TestKeepAboveCfg::form()
{
    QWidget* page = openPage();
    QVERIFY(page);
    QCOMPARE(page->parent(), settingsDialog.data());
    QVERIFY(isSettingsPage(page));
    const QMetaObject* mo = page->metaObject();
    QCOMPARE(mo->className(), "KeepAboveCfg");
    QCOMPARE(mo->superClass()->className(), "KeepAboveCfgBase");
    QCOMPARE(mo->superClass()->superClass(), &QWidget::staticMetaObject);
    // methodCount() includes inherited methods, so equal totals mean that the base class adds no
    // signal, slot or invokable of its own.
    QCOMPARE(mo->superClass()->methodCount(), QWidget::staticMetaObject.methodCount());

    QCOMPARE(page->objectName(), QStringLiteral("Form1"));
    QCOMPARE(page->size(), QSize(320, 140));
    QCOMPARE(page->windowTitle(), QStringLiteral("Form1"));

    auto* inTask = page->findChild<QCheckBox*>("chkInTask");
    auto* container = page->findChild<QCheckBox*>("chkContainer");
    QVERIFY(inTask && container);
    QCOMPARE(inTask->text(), QStringLiteral("Show &main window in task manager"));
    QCOMPARE(container->text(), QStringLiteral("&Container always on top"));

    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    // The spacer counts as an item too: two check boxes and the stretch below them.
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->itemAt(0)->widget(), inTask);
    QCOMPARE(layout->itemAt(1)->widget(), container);
    QSpacerItem* spacer = layout->itemAt(2)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 20));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // A new page each time, and the page belongs to the dialog.
    QPointer<QWidget> second = plugin->createConfigWindow(settingsDialog);
    QVERIFY(second && second != page);
    // Deletes both pages with their parent, so page dangles from here on, while the QPointer
    // second shows the deletion by turning null.
    delete settingsDialog;
    QVERIFY(!second);
}

void TestKeepAboveCfg::showsSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("inTask");
    QTest::addColumn<bool>("container");

    QTest::newRow("defaults") << QByteArray() << false << false;
    QTest::newRow("KeepAbove is not on the page")
        << QByteArray("KeepAbove=false\n") << false << false;
    QTest::newRow("InTask") << QByteArray("InTask=true\n") << true << false;
    QTest::newRow("ContainerKeepAbove") << QByteArray("ContainerKeepAbove=true\n") << false << true;
    QTest::newRow("both") << QByteArray("InTask=true\nContainerKeepAbove=true\n") << true << true;
}

void TestKeepAboveCfg::showsSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, inTask);
    QFETCH(bool, container);

    QWidget* page = openPage(settings.constData());
    QCOMPARE(page->findChild<QCheckBox*>("chkInTask")->isChecked(), inTask);
    QCOMPARE(page->findChild<QCheckBox*>("chkContainer")->isChecked(), container);

    // Applying what is shown changes no setting.
    QVERIFY(applyPage(page));
    // The expected text comes from a second plug-in given the same settings. That way the
    // KeepAbove=false row also checks that applying keeps a value the page has no control for.
    std::unique_ptr<Plugin> fresh = keepAbove().create(settings.constData());
    QCOMPARE(plugin->getConfig(), fresh->getConfig());
}

void TestKeepAboveCfg::applyUnchangedReapplies()
{
    QWidget* page = openPage();
    QVERIFY(applyPage(page));

    // One apply sends one event of either kind, even though no box was changed.
    QCOMPARE(host->of(EventApplyZOrder).size(), 1u);
    QCOMPARE(host->of(EventShowInTaskbar).size(), 1u);
    for (Container* c : containers) {
        const auto calls = desktop->calls(c);
        QCOMPARE(calls.size(), 1u);
        // With the box unchecked the containers are put explicitly into the normal band, not just
        // left alone.
        QCOMPARE(calls[0].insertAfter, win::HWND_NOTOPMOST);
    }
    // The main window was in place already.
    QVERIFY(desktop->calls(main).empty());
    // Settings at their defaults are left out of the saved text, so nothing remains to be written.
    QCOMPARE(plugin->getConfig(), std::string());
}

void TestKeepAboveCfg::applyContainerBox()
{
    QWidget* page = openPage();
    auto* box = page->findChild<QCheckBox*>("chkContainer");

    // Checking the box moves no window yet; the band is still normal until the page is applied.
    box->setChecked(true);
    QCOMPARE(desktop->band(containers[0]), Band::Normal);
    QVERIFY(applyPage(page));
    for (Container* c : containers) {
        const auto calls = desktop->calls(c);
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(calls[0].insertAfter, win::HWND_TOPMOST);
        QCOMPARE(calls[0].flags, 0x3u);
        QCOMPARE(desktop->band(c), Band::Topmost);
    }
    QCOMPARE(plugin->getConfig(), std::string("ContainerKeepAbove=true\n"));

    // The same page can be applied again. Unchecking goes back to the default, so the windows drop
    // to the normal band and the line disappears from the configuration.
    box->setChecked(false);
    QVERIFY(applyPage(page));
    for (Container* c : containers)
        QCOMPARE(desktop->band(c), Band::Normal);
    QCOMPARE(plugin->getConfig(), std::string());
}

void TestKeepAboveCfg::applyInTaskBox()
{
    QWidget* page = openPage();
    QCOMPARE(desktop->exStyle(main), win::WS_EX_TOOLWINDOW);

    page->findChild<QCheckBox*>("chkInTask")->setChecked(true);
    QVERIFY(applyPage(page));
    // The whole value is compared, so the new style has to replace WS_EX_TOOLWINDOW and not join
    // it.
    QCOMPARE(desktop->exStyle(main), win::WS_EX_APPWINDOW);
    // back() picks the latest event; its payload is 1 when the button is to be shown.
    QCOMPARE(host->of(EventShowInTaskbar).back().payload, 1u);
    QCOMPARE(plugin->getConfig(), std::string("InTask=true\n"));

    page->findChild<QCheckBox*>("chkInTask")->setChecked(false);
    QVERIFY(applyPage(page));
    QCOMPARE(desktop->exStyle(main), win::WS_EX_TOOLWINDOW);
}

QTEST_MAIN(TestKeepAboveCfg)
#include "tst_keepabovecfg.moc"
