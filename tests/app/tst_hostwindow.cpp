// SPDX-License-Identifier: MIT
// The host's main window as the user sees it, in the languages it is translated to.
#include "hostharness.h"
#include "ink.h"
#include "contactlist.h"
#include "mainwindow.h"
#include "notice.h"
#include "testfiles.h"

#include "wenlocore/plugin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Wenlo;

namespace {

// Changes with every write: the file is replaced, never written in place.
ino_t fileId(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestHostWindow : public QObject {
    Q_OBJECT
private slots:
    // With every plug-in's page, at the scale the test runs at (QT_SCALE_FACTOR): each page's
    // name whole in the list, and the dialog within the screen's work area.
    void settingsDialogFitsTheScreen()
    {
        QTemporaryDir dir;
        QStringList plugins;
        for (const char* name :
             {"__storeroot", "idlewatch", "background", "transparent", "update", "keepabove"})
            plugins << TestHarness::pluginPath(QLatin1String(name));
        Host host(TestHarness::simHostOptions(dir.filePath(QStringLiteral("wenlo.conf")), plugins));
        QVERIFY(host.start());
        QDialog* dialog = host.createSettingsDialog(nullptr);
        QVERIFY(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("pageList"));
        QVERIFY(list);
        QCOMPARE(list->count(), plugins.size() - 1); // the auto-away page has a settings page too
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const int needed = list->fontMetrics().horizontalAdvance(item->text());
            QVERIFY2(list->visualItemRect(item).width() >= needed
                         && list->viewport()->width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                    .arg(item->text())
                                    .arg(list->viewport()->width())
                                    .arg(needed)));
        }
        const QRect area = dialog->screen()->availableGeometry();
        QVERIFY2(area.contains(dialog->frameGeometry()),
                 qPrintable(QStringLiteral("dialog %1x%2 at %3,%4 in %5x%6")
                                .arg(dialog->frameGeometry().width())
                                .arg(dialog->frameGeometry().height())
                                .arg(dialog->frameGeometry().x())
                                .arg(dialog->frameGeometry().y())
                                .arg(area.width())
                                .arg(area.height())));
        delete dialog;
    }

    // A status chosen is written at once; those chosen within the next second are written
    // together at its end, the last one.
    void changesAreSavedSoonAndTogether()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        Host host(TestHarness::simHostOptions(config));
        QVERIFY(host.start());
        host.setStatus(StatusDND);
        QVERIFY(readFile(config).contains("Status=20\n"));
        const ino_t first = fileId(config);
        host.setStatus(StatusAway);
        host.setStatus(StatusOccupied);
        QCOMPARE(fileId(config), first);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(config).contains("Status=50\n"), 3000);
        const ino_t second = fileId(config);
        QVERIFY(second != first);
        // Nothing more to write.
        QTest::qWait(1200);
        QCOMPARE(fileId(config), second);
    }

    // A line of wenlo.conf that a plug-in's settings text cannot read (as written by hand) is
    // named in the window with its section and why, and stays in the file.
    void unreadSettingsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("a text without quotes")
            << QByteArray("background") << QByteArray("Background=/home/me/my \"pic\".png")
            << "[background] Background is not read: a text needs double quotes "
               "(Background=\"/home/me/my \\\"pic\\\".png\")";
        QTest::newRow("a text not closed")
            << QByteArray("background") << QByteArray("Background=\"/home/me/pic.png")
            << "[background] Background is not read: a text is written in double quotes";
        QTest::newRow("a number")
            << QByteArray("background") << QByteArray("Position=-1")
            << "[background] Position is not read: it wants a whole number from 0 to "
               "4294967295, not -1";
        QTest::newRow("a boolean") << QByteArray("keepabove") << QByteArray("KeepAbove=yes")
                                   << "[keepabove] KeepAbove is not read: it wants true or false, "
                                      "not yes";
        QTest::newRow("a key misspelt")
            << QByteArray("keepabove") << QByteArray("Keepabove=false")
            << "[keepabove] Keepabove is not read: there is no such setting";
        QTest::newRow("no Key=value") << QByteArray("keepabove") << QByteArray("KeepAbove")
                                      << "[keepabove] \"KeepAbove\" is not read: it is no "
                                         "Key=value line";
        QTest::newRow("the host's own section")
            << QByteArray("_host") << QByteArray("Language ru")
            << "[_host] \"Language ru\" is not read: it is no Key=value line";
        QTest::newRow("many lines")
            << QByteArray("keepabove") << QByteArray("L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10")
            << "\"L8\" is not read: it is no Key=value line; 2 more lines are not read";
        QTest::newRow("read") << QByteArray("keepabove") << QByteArray("KeepAbove=false")
                              << QString();
    }
    void unreadSettingsAreNamed()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, line);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QVERIFY(
            TestFiles::write(config, "# wenlo configuration\n[" + section + "]\n" + line + '\n'));
        Host host(TestHarness::simHostOptions(
            config, {QStringLiteral("background"), QStringLiteral("keepabove")}));
        QVERIFY(host.start());
        const QString shown = host.mainWindow()->noticeBar()->notices().join(QLatin1Char('\n'));
        if (notice.isEmpty())
            QVERIFY2(!shown.contains(QStringLiteral("is not read")), qPrintable(shown));
        else
            QVERIFY2(shown.contains(config + QStringLiteral(": [") + QString::fromLatin1(section))
                         && shown.contains(notice),
                     qPrintable(shown));
        host.setStatus(StatusDND);
        QVERIFY(host.saveConfig());
        QVERIFY2(readFile(config).contains('[' + section + "]\n" + line + '\n'),
                 readFile(config).constData());
    }

    // wenlo.conf edited by hand while the host runs: the next save keeps the edit. Where the
    // run changed the same line, the file keeps the edit and the run's version goes beside
    // it; the window says which.
    void handEditsSurviveTheNextSave_data()
    {
        QTest::addColumn<QByteArray>("edit"); // appended to the file
        QTest::addColumn<QByteArray>("saved"); // in the file after the save
        QTest::addColumn<QString>("notice");
        QTest::newRow("other sections")
            << QByteArray("[idlewatch]\nAwayTime=7\n[_host]\nLanguage=ru\n")
            << QByteArray("[_core]\nStatus=20\n[_host]\nLanguage=ru\n[idlewatch]\nAwayTime=7\n")
            << "those changes ([_host] Language, [idlewatch] AwayTime) are kept";
        QTest::newRow("the line the run changed")
            << QByteArray("[keepabove]\nKeepAbove=0\n")
            << QByteArray("[_core]\nStatus=20\n[keepabove]\nKeepAbove=0\n")
            << "this run changed the same settings ([keepabove] KeepAbove): the file keeps its "
               "changes, this run's are in ";
    }
    void handEditsSurviveTheNextSave()
    {
        QFETCH(QByteArray, edit);
        QFETCH(QByteArray, saved);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QVERIFY(TestFiles::write(config, "# wenlo configuration\n[keepabove]\nKeepAbove=false\n"));
        Host host(TestHarness::simHostOptions(config, {QStringLiteral("keepabove")}));
        QVERIFY(host.start());
        host.setStatus(StatusDND);
        QVERIFY(readFile(config).contains("Status=20\n"));
        const QByteArray before = readFile(config);
        QVERIFY(TestFiles::write(config, before + edit));
        // Always on top, from the menu: on again, its default.
        unsigned alwaysOnTop = 0;
        for (const auto& [id, item] : host.commands()) {
            if (item.text == "Always on top")
                alwaysOnTop = id;
        }
        QVERIFY(host.runCommand(alwaysOnTop));
        QVERIFY(host.saveConfig());
        const QByteArray after = readFile(config);
        QVERIFY2(after.endsWith(saved), after.constData());
        const QString told = host.messages().join(QLatin1Char('\n'));
        QVERIFY2(told.contains(config + QStringLiteral(" was changed while wenlo ran")),
                 qPrintable(told));
        QVERIFY2(told.contains(notice), qPrintable(told));
        const QStringList aside
            = QDir(dir.path()).entryList({QStringLiteral("wenlo.conf.broken-*")}, QDir::Files);
        if (!edit.startsWith("[keepabove]")) {
            QVERIFY(aside.isEmpty());
            return;
        }
        // Beside it: the run's own state, with the rest of the file.
        QCOMPARE(aside.size(), 1);
        QVERIFY(told.contains(dir.filePath(aside.first())));
        ConfigFile::Sections run;
        QString error;
        QVERIFY2(ConfigFile::read(dir.filePath(aside.first()), &run, &error), qPrintable(error));
        QCOMPARE(run, (ConfigFile::Sections{{"_core", "Status=20\n"}}));
        // Later saves keep the edit too.
        host.setStatus(StatusAway);
        QVERIFY(host.saveConfig());
        QVERIFY2(readFile(config).endsWith("[keepabove]\nKeepAbove=0\n"),
                 readFile(config).constData());
    }

    // Right to left (wenlo -reverse), each contact's status dot stands beside its name at
    // the right, where the names start, as a mirror of the left-to-right list.
    void contactRowsMirroredRightToLeft()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
        QTemporaryDir dir;
        Host host(TestHarness::simHostOptions(dir.filePath(QStringLiteral("wenlo.conf"))));
        QVERIFY(host.start());
        MainWindow* window = host.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(240, 480);
        ContactListWidget* list = window->contactList();
        QTRY_VERIFY(list->width() > 150);
        QCoreApplication::processEvents();

        const QColor online(0x2e, 0xa0, 0x43);
        const auto [dotLeft, dotRight] = TestHarness::inkColumns(list, online);
        QVERIFY(dotLeft <= dotRight);
        QVERIFY2(dotLeft > list->width() - 24 && dotRight < list->width() - 4,
                 qPrintable(QStringLiteral("dots from %1 to %2 in %3")
                                .arg(dotLeft)
                                .arg(dotRight)
                                .arg(list->width())));
        // The names end just before their dots.
        QImage rows = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int h = list->rowHeight();
        const QImage alice = rows.copy(0, h, rows.width(), h); // below the group "Friends"
        int nameRight = -1;
        for (int x = 0; x < dotLeft; ++x) {
            for (int y = 0; y < alice.height(); ++y) {
                if (alice.pixel(x, y) != alice.pixel(0, 0))
                    nameRight = std::max(nameRight, x);
            }
        }
        QVERIFY2(nameRight > dotLeft - 16 && nameRight < dotLeft,
                 qPrintable(QStringLiteral("name to %1, dot from %2").arg(nameRight).arg(dotLeft)));
    }

    // Every client's status whole in the status bar at the widths the window usually has;
    // where even two lines are too short, elided, and whole in the tool tip.
    void clientsLineFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        QTest::newRow("English") << QStringLiteral("en") << 240 << 1 << false;
        QTest::newRow("Russian") << QStringLiteral("ru") << 240 << 2 << false;
        QTest::newRow("Russian, wide") << QStringLiteral("ru") << 520 << 1 << false;
        QTest::newRow("Russian, narrow") << QStringLiteral("ru") << 110 << 2 << true;
    }
    void clientsLineFits()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        QTemporaryDir dir;
        HostOptions options
            = TestHarness::simHostOptions(dir.filePath(QStringLiteral("wenlo.conf")));
        options.language = language;
        Host host(options);
        QVERIFY(host.start());
        host.setStatus(StatusDND);
        MainWindow* window = host.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(width, 480);
        QLabel* label = window->statusLabel();
        QTRY_COMPARE(window->width(), width);
        QCoreApplication::processEvents();

        const QString dnd = QCoreApplication::translate("Wenlo", "DND");
        QCOMPARE(dnd == QLatin1String("DND"), language == QLatin1String("en"));
        const QString whole = QStringLiteral("XMPP: %1, IRC: %1").arg(dnd);
        // Inside the window, and every line inside the label.
        QVERIFY(label->mapTo(window, QPoint(label->width(), 0)).x() <= window->width());
        const QStringList shown = label->text().split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), lines);
        for (const QString& line : shown)
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(),
                     qPrintable(line));
        QVERIFY(label->height() >= lines * label->fontMetrics().lineSpacing());
        if (elided) {
            QVERIFY(label->text().contains(QChar(0x2026)));
            QCOMPARE(label->toolTip(), QStringLiteral("XMPP: %1,\nIRC: %1").arg(dnd));
        } else {
            QCOMPARE(label->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), whole);
            QVERIFY(label->toolTip().isEmpty());
        }
    }
};

QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
