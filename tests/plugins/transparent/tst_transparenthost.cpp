// SPDX-License-Identifier: MIT
// The transparent plug-in inside the real host, on the simulated desktop: set up when the
// host announces its main window, driven by the host's settings dialog, its settings kept
// in the host's configuration file.
#include "hostharness.h"
#include "mainwindow.h"

#include "framework/framework.h"
#include "platform/sim/simdesktop.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Wenlo;

// Runs a whole host with only the transparent plug-in loaded and checks the alpha that reaches the
// main window. Activating another window makes the main one fade to translucent, and activating it
// again would be the way back; each test waits for activation first and then for the fade to end.
// Both tests use one configuration file, so the second finds the default of 60 only as long as the
// first saves no other value.
class TstTransparentHost : public QObject {
    Q_OBJECT
private slots:
    void setUpOnHostReadyAndFades();
    void settingsDialogAppliesAndSaves();

private:
    static QObject* pluginObject(Host& host)
    {
        LoadedPlugin* p = host.loader().find("transparent");
        return p ? dynamic_cast<QObject*>(p->record.plugin) : nullptr;
    }
    static QTimer* fadeTimer(Host& host)
    {
        QObject* o = pluginObject(host);
        return o ? o->findChild<QTimer*>() : nullptr;
    }
    static const platform::SimDesktop::Window* window(Host& host)
    {
        return TestHarness::simDesktopOf(host)->window(handleOf(host.mainWindow()));
    }
    // Needs a plug-in whose timer can be found, as the result is used unchecked. It also returns
    // true at once when no fade is running, so a caller that must know one began has to look at
    // the timer first.
    static bool fadeEnds(Host& host)
    {
        // The host's desktop clock stands still: move it past any fade and let the
        // plug-in's own timer take the last step.
        TestHarness::simDesktopOf(host)->advance(1000);
        return QTest::qWaitFor([&host] { return !fadeTimer(host)->isActive(); }, 3000);
    }

    HostOptions options() const
    {
        return TestHarness::simHostOptions(m_dir.filePath(QStringLiteral("wenlo.conf")),
                                           {QStringLiteral("transparent")});
    }

    // Lives as long as the test object, so the file outlasts each Host and a later one can read
    // what an earlier one saved.
    QTemporaryDir m_dir;
};

void TstTransparentHost::setUpOnHostReadyAndFades()
{
    Host host(options());
    QVERIFY(host.start());
    QVERIFY(host.messages().isEmpty());
    QVERIFY(pluginObject(host));
    QVERIFY(fadeTimer(host));

    const win::HWND main = handleOf(host.mainWindow());
    QVERIFY(win::GetWindowLongW(main, win::GWL_EXSTYLE) & win::WS_EX_LAYERED);
    // The first alpha set was 0: the window starts out invisible and fades in.
    QCOMPARE(window(host)->alphaHistory.front(), 0);
    QCOMPARE(window(host)->redraws, 1);

    QVERIFY(QTest::qWaitFor([&host] { return host.mainWindow()->isActiveWindow(); }, 3000));
    QVERIFY(fadeEnds(host));
    QCOMPARE(window(host)->alpha, 255);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitFor([&other] { return other.isActiveWindow(); }, 3000));
    // Proves that losing the activation started a fade, which fadeEnds alone would not show.
    QVERIFY(fadeTimer(host)->isActive());
    QVERIFY(fadeEnds(host));
    // At the default 60: (25600 - 256 * 60) / 100 = 102.4, cut to 102.
    QCOMPARE(window(host)->alpha, 102);
    host.stop();
}

void TstTransparentHost::settingsDialogAppliesAndSaves()
{
    {
        Host host(options());
        QVERIFY(host.start());
        QDialog* dialog = host.createSettingsDialog();
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }, 3000));
        QVERIFY(fadeEnds(host));
        // The active dialog leaves the main window inactive, hence translucent.
        QCOMPARE(window(host)->alpha, 102);

        auto* slider = dialog->findChild<QSlider*>(QStringLiteral("sldTransparency"));
        QVERIFY(slider);
        QCOMPARE(slider->value(), 60);
        slider->setValue(30);
        // Moving the slider alone changes nothing; the value takes effect with OK.
        QCOMPARE(window(host)->alpha, 102);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // At once, with no fade: (25600 - 256 * 30) / 100.
        QCOMPARE(window(host)->alpha, 179);
        QVERIFY(!fadeTimer(host)->isActive());

        // Read while the host still runs, so the saving cannot have been left to stop().
        QFile file(options().configPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Transparency=30"));
        host.stop();
    }
    // The first host is gone by the end of the block above, so the 30 can only come from the file.
    Host host(options());
    QVERIFY(host.start());
    QDialog* dialog = host.createSettingsDialog();
    QCOMPARE(dialog->findChild<QSlider*>(QStringLiteral("sldTransparency"))->value(), 30);
    host.stop();
}

QTEST_MAIN(TstTransparentHost)
#include "tst_transparenthost.moc"
