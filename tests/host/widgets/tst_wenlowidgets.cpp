// SPDX-License-Identifier: MIT
#include "testfiles.h"

#include "wenlowidgets/wenlowidgets.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QListView>
#include <QTranslator>
#include <QTreeView>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <memory>

#include <sys/stat.h>

namespace {

// Keeps the paths passed to showPreview in call order and draws nothing, so a test can compare
// exactly which files the dialog asked to see and how often.
class RecordingPreview : public FilePreview {
public:
    using FilePreview::FilePreview;
    void showPreview(const QString& file) override { shown << file; }
    QStringList shown;
};

// Has the shape setFilePreview takes. Nobody here keeps the pointer; the tests look the preview up
// again through findChild on the dialog.
FilePreview* makeRecordingPreview(QWidget* dialog)
{
    return new RecordingPreview(dialog);
}

// Runs the event loop until a QFileDialog exists somewhere below `owner`, and returns null once
// qWaitFor gives up. Callers must therefore QVERIFY the result before using it. The dialog stays
// owned by the widget tree, so a caller must not delete it.
QFileDialog* waitForDialog(QWidget* owner)
{
    QFileDialog* dialog = nullptr;
    // The assignment inside the condition is meant: each poll stores what findChild returned, and
    // the comparison with nullptr ends the wait, so the pointer is already set when the loop
    // stops.
    if (!QTest::qWaitFor([&] { return (dialog = owner->findChild<QFileDialog*>()) != nullptr; }))
        return nullptr;
    return dialog;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init, cleanup and the functions ending in
// _data, which supply the rows for the test they are named after. init and cleanup run around each
// row, not just around each function, so rows share neither files nor windows.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void editFileText();
    void editFileDialogForFiles();
    void editFileDialogForFolders();
    void editFileDialogStartsAtText();
    void editFileOneDialogAtATime();
    void editFileDialogFitsItsTexts_data();
    void editFileDialogFitsItsTexts();

    void linkLabelClicks();
    void linkLabelLooksLikeLink();

    void balloonButtons_data();
    void balloonButtons();
    void balloonGoesWithParent();
    void balloonEscapeAndOutsideClick();
    void balloonStaysUpWithFlagA();
    void balloonButtonWithoutClosing();
    void balloonPointsAtParent();

    void pictPreviewShowsPicture();
    void pictPreviewBadFiles_data();
    void pictPreviewBadFiles();
    void pictPreviewLeavesHugeFilesUnread_data();
    void pictPreviewLeavesHugeFilesUnread();

private:
    // Owns the folder on disk: resetting the pointer removes it with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Parent of the widgets under test. Widgets made on the stack are gone when the test function
    // returns, before cleanup resets the window, so the window never tries to delete one of them.
    std::unique_ptr<QWidget> m_window;
    // Joins the name to the temporary folder only; nothing is created or checked.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString makePng(const QString& name, QSize size);
};

// A failed check in here makes Qt Test leave out the test function that would have followed, so
// the tests can rely on both members being set.
void TestWidgets::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<QWidget>();
    m_window->resize(300, 200);
    m_window->move(100, 100);
}

void TestWidgets::cleanup()
{
    // The window goes first, taking its child widgets with it, so nothing still on screen refers
    // to the folder when that is deleted. Some tests have already reset the window themselves;
    // resetting an empty pointer does nothing.
    m_window.reset();
    m_dir.reset();
}

// Returns the full path, or an empty string when saving failed, which the callers check.
// QImage::save makes no folders, so a name such as "other/two.png" needs "other" to exist
// beforehand.
QString TestWidgets::makePng(const QString& name, QSize size)
{
    // A format without alpha keeps the fill colour exact through saving and loading;
    // pictPreviewShowsPicture compares a pixel against it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString file = path(name);
    if (!image.save(file, "PNG"))
        return {};
    return file;
}

void TestWidgets::editFileText()
{
    EditFile edit(m_window.get(), "edtPicture");
    QCOMPARE(edit.objectName(), QStringLiteral("edtPicture"));
    QVERIFY(!edit.bDirMode);
    // The spy has to exist before setText, or the first signal would go uncounted.
    QSignalSpy changed(&edit, &EditFile::textChanged);
    edit.setText(QStringLiteral("/tmp/a.png"));
    QCOMPARE(edit.text(), QStringLiteral("/tmp/a.png"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("/tmp/a.png"));
    // Typing reports too.
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("x"));
    QCOMPARE(edit.text(), QStringLiteral("/tmp/a.pngx"));
    // One key was typed, so the count goes from 1 to 2: one signal for setText and one for the
    // key.
    QCOMPARE(changed.count(), 2);
}

// Sets the field up, opens the dialog with a real click on the browse button, and looks for each
// setting in the dialog. Then it chooses a file and follows it back into the field's text.
void TestWidgets::editFileDialogForFiles()
{
    const QString picture = makePng(QStringLiteral("one.png"), QSize(4, 4));
    QVERIFY(!picture.isEmpty());

    EditFile edit(m_window.get(), "edtPicture");
    edit.setStartDir(m_dir->path());
    edit.setTitle(QStringLiteral("Select background picture"));
    edit.setFilter(QStringLiteral("Graphics(*.png *.jpeg *.jpg)"));
    edit.setFilePreview(makeRecordingPreview);
    m_window->show();

    QTest::mouseClick(edit.browseButton(), Qt::LeftButton);
    QFileDialog* dialog = waitForDialog(&edit);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The preview needs a dialog built from widgets: a native one has no Qt layout to insert it
    // into and no child widgets to find.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select background picture"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Graphics(*.png *.jpeg *.jpg)")});
    // The temporary folder may be reached through a symbolic link, so both sides are resolved
    // before they are compared.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir->path()).canonicalPath());

    // The preview sits inside the dialog's layout and follows its current file.
    auto* preview = dialog->findChild<RecordingPreview*>();
    QVERIFY(preview);
    QVERIFY(dialog->layout()->indexOf(preview) >= 0);
    // Emitting the dialog's own signal takes the place of moving the selection in the list, so the
    // test need not wait for the list to fill.
    emit dialog->currentChanged(picture);
    // With an empty list the index is -1 and value() returns an empty string, so a preview that
    // was never called fails the comparison instead of crashing the test.
    QCOMPARE(preview->shown.value(preview->shown.size() - 1), picture);

    QSignalSpy changed(&edit, &EditFile::textChanged);
    dialog->selectFile(picture);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object. This
    // runs the same path as the dialog's open button.
    QMetaObject::invokeMethod(dialog, "accept");
    QCOMPARE(edit.text(), picture);
    QCOMPARE(changed.count(), 1);
    // QTRY_VERIFY keeps the event loop running, so a dialog that is deleted later from the loop
    // counts as gone too.
    QTRY_VERIFY(!edit.findChild<QFileDialog*>());
}

void TestWidgets::editFileDialogForFolders()
{
    EditFile edit(m_window.get(), "edtPath");
    // The mode is a plain public field, so it has to be set before the dialog is opened.
    edit.bDirMode = true;
    edit.setFilter(QStringLiteral("Graphics(*.png)"));
    // Set on purpose although folders are wanted: the check further down expects the dialog to
    // hold no preview all the same.
    edit.setFilePreview(makeRecordingPreview);
    // No start folder is given here, so the folder the dialog opens in can only have come from
    // this text.
    edit.setText(m_dir->path());
    m_window->show();

    QTest::mouseClick(edit.browseButton(), Qt::LeftButton);
    QFileDialog* dialog = waitForDialog(&edit);
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
    // Folders are chosen by name, not by picture.
    QVERIFY(!dialog->findChild<RecordingPreview*>());
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir->path()).canonicalPath());

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    const QString sub = path(QStringLiteral("sub"));
    // Emitting fileSelected by hand hands over a folder without closing the dialog. It can
    // therefore still be cancelled afterwards, which shows that cancelling does not undo the text.
    emit dialog->fileSelected(sub);
    QCOMPARE(edit.text(), sub);
    dialog->reject();
    QTRY_VERIFY(!edit.findChild<QFileDialog*>());
    // Cancelling keeps the text.
    QCOMPARE(edit.text(), sub);
}

// Opens the dialog twice on one field. The start folder and the picture's folder are different, so
// the folder shown tells which of the two was used.
void TestWidgets::editFileDialogStartsAtText()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("start")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("other")));
    const QString picture = makePng(QStringLiteral("other/two.png"), QSize(4, 4));
    QVERIFY(!picture.isEmpty());

    EditFile edit(m_window.get());
    edit.setStartDir(path(QStringLiteral("start")));
    edit.setFilePreview(makeRecordingPreview);
    m_window->show();

    // An existing file in the field wins over the start folder and is previewed at once.
    edit.setText(picture);
    edit.showFiles();
    QFileDialog* dialog = waitForDialog(&edit);
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(),
             QDir(path(QStringLiteral("other"))).canonicalPath());
    auto* preview = dialog->findChild<RecordingPreview*>();
    QVERIFY(preview);
    // The whole list is compared, not just its last entry: one call, for the file in the field,
    // before anything was selected.
    QCOMPARE(preview->shown, QStringList{picture});
    dialog->reject();
    // The first dialog must be gone before the second round, or waitForDialog would return the old
    // one and the checks below would look at the wrong folder.
    QTRY_VERIFY(!edit.findChild<QFileDialog*>());

    // A text that names nothing usable falls back to the start folder.
    edit.setText(QStringLiteral("not a path"));
    edit.showFiles();
    dialog = waitForDialog(&edit);
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(),
             QDir(path(QStringLiteral("start"))).canonicalPath());
    dialog->reject();
    QTRY_VERIFY(!edit.findChild<QFileDialog*>());
}

// A second showFiles while the dialog is open must leave a single dialog below the field.
void TestWidgets::editFileOneDialogAtATime()
{
    EditFile edit(m_window.get());
    m_window->show();
    edit.showFiles();
    QFileDialog* dialog = waitForDialog(&edit);
    QVERIFY(dialog);
    edit.showFiles();
    QCOMPARE(edit.findChildren<QFileDialog*>().size(), 1);
    dialog->reject();
    QTRY_VERIFY(!edit.findChild<QFileDialog*>());
}

void TestWidgets::editFileDialogFitsItsTexts_data()
{
    QTest::addColumn<QString>("language");
    // An empty language means that no translator is loaded, so Qt's texts stay as they are in its
    // source.
    QTest::newRow("English") << QString();
    QTest::newRow("Russian") << QStringLiteral("ru");
}

// The picture dialog, with its preview beside the file list, shows its labels and the
// columns of the list whole at the size it opens with.
void TestWidgets::editFileDialogFitsItsTexts()
{
    QFETCH(QString, language);
    // Declared before the field, so it is destroyed after it. Its destructor takes it out of the
    // application, so a check that fails and returns early leaves no Russian texts behind for
    // later tests.
    QTranslator qt;
    if (!language.isEmpty()) {
        // Reads Qt's own Russian catalogue from the translations folder of the Qt installation.
        // Where that is not installed the row fails; it is not skipped.
        QVERIFY(qt.load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&qt);
    }
    // The only file in the folder, which is why the list is expected to reach exactly one row
    // below.
    QVERIFY(!makePng(QStringLiteral("sunset.png"), QSize(40, 30)).isEmpty());
    EditFile edit(m_window.get(), "edtPicture");
    edit.setStartDir(m_dir->path());
    edit.setTitle(QStringLiteral("Select background picture"));
    edit.setFilter(QStringLiteral("Graphics(*.png *.jpeg *.jpg)"));
    // The real preview is used here instead of the recording one, because the room it takes beside
    // the list is part of what is measured.
    edit.setFilePreview([](QWidget* dialog) -> FilePreview* { return new PictPreview(dialog); });
    m_window->show();
    edit.showFiles();
    QFileDialog* dialog = waitForDialog(&edit);
    QVERIFY(dialog);
    // Sizes are final only once the window is on screen, so nothing is measured before that.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // "treeView" and "sidebar" are object names inside Qt's own file dialog. They are no public
    // interface: if Qt renames them, the lookups return null and the checks after them fail.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    // The file system model is filled from another thread, so the row turns up some time after the
    // dialog does.
    QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
    // Hidden and empty labels are passed over. For the others, a width below the size hint would
    // mean that the text is cut off.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    }
    // Every column of the file's row inside the list, as wide as its text.
    const QModelIndex root = view->rootIndex();
    QHeaderView* header = view->header();
    for (int column = 0; column < header->count(); ++column) {
        if (view->isColumnHidden(column))
            continue;
        const QModelIndex cell = view->model()->index(0, column, root);
        // Two conditions: the column is as wide as its text needs, and its right edge lies inside
        // the list. In a view 400 pixels wide, a column at 300 that is 90 wide ends at 390 and
        // passes; one 120 wide ends at 420 and fails. It is retried because columns may still be
        // resized after the row has arrived.
        QTRY_VERIFY2(header->sectionSize(column) >= view->sizeHintForIndex(cell).width()
                         && header->sectionViewportPosition(column) + header->sectionSize(column)
                             <= view->viewport()->width(),
                     qPrintable(cell.data().toString()));
    }
    // The places beside the list, whole.
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    QVERIFY(places);
    for (int row = 0; row < places->model()->rowCount(); ++row) {
        const QModelIndex place = places->model()->index(row, 0);
        QVERIFY2(places->sizeHintForIndex(place).width() <= places->viewport()->width(),
                 qPrintable(place.data().toString()));
    }
    dialog->reject();
    QTRY_VERIFY(!edit.findChild<QFileDialog*>());
    // For the English row the translator was never installed, and removing it then has no effect.
    QCoreApplication::removeTranslator(&qt);
}

void TestWidgets::linkLabelClicks()
{
    LinkLabel link(m_window.get(), "lblLink");
    QCOMPARE(link.objectName(), QStringLiteral("lblLink"));
    link.setText(QStringLiteral("Get more skins"));
    // No layout sizes the label, so it is fitted to its text here. The clicks below go to its
    // centre, and the release beside it is worked out from its width.
    link.adjustSize();
    m_window->show();
    QSignalSpy clicks(&link, &LinkLabel::click);

    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(&link, Qt::RightButton);
    QTest::mouseClick(&link, Qt::MiddleButton);
    QCOMPARE(clicks.count(), 1);
    // Pressed on the link, let go beside it: no click.
    QTest::mousePress(&link, Qt::LeftButton);
    // 20 pixels past the right edge: for a label 90 wide the button is let go at x = 110. The
    // label still gets the release because it was pressed there, and has to judge the position
    // itself.
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(link.width() + 20, 1));
    QCOMPARE(clicks.count(), 1);
    // From the keyboard.
    link.setFocus();
    QTest::keyClick(&link, Qt::Key_Space);
    QCOMPARE(clicks.count(), 2);
}

void TestWidgets::linkLabelLooksLikeLink()
{
    LinkLabel link(m_window.get(), "lblLink");
    link.setText(QStringLiteral("Get more skins"));
    QCOMPARE(link.text(), QStringLiteral("Get more skins"));
    QVERIFY(link.font().underline());
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    // Compared with the palette's link role and not with a fixed colour, so it is the role that is
    // checked; the blue test below then looks at the colour itself.
    QCOMPARE(link.palette().color(QPalette::WindowText), link.palette().color(QPalette::Link));
    // The link colour is a blue.
    const QColor c = link.palette().color(QPalette::WindowText);
    QVERIFY(c.blue() > c.red() && c.blue() > c.green());
    // A bit test, so wider policies that include tabbing, such as StrongFocus, pass as well.
    QVERIFY(link.focusPolicy() & Qt::TabFocus);
    // Markup is shown as it stands.
    link.setText(QStringLiteral("<b>x</b>"));
    QCOMPARE(link.textFormat(), Qt::PlainText);
}

void TestWidgets::balloonButtons_data()
{
    QTest::addColumn<int>("button");
    // The number is both the position in the list of texts and the value the action signal must
    // carry.
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
}

void TestWidgets::balloonButtons()
{
    QFETCH(int, button);
    m_window->show();
    // Only the address matters: it goes in as the first constructor argument and must come back as
    // the second argument of the action signal.
    int cookie = 0;
    // Made with new because the balloon destroys itself after its button is clicked; an object on
    // the stack would be destroyed a second time.
    auto* balloon = new BalloonMsg(&cookie, QStringLiteral("New version Wenlo is released"),
                                   {QStringLiteral("Show details"), QStringLiteral("Remind later")},
                                   m_window.get(), nullptr, false, true);
    QSignalSpy actions(balloon, &BalloonMsg::action);
    QSignalSpy destroyed(balloon, &QObject::destroyed);
    balloon->show();
    // It has a parent, for ownership, and must still be a window of its own.
    QVERIFY(balloon->isWindow());
    QVERIFY(balloon->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(balloon->findChild<QLabel*>());
    QCOMPARE(balloon->findChild<QLabel*>()->text(),
             QStringLiteral("New version Wenlo is released"));

    // The texts are compared before the click, so the index used below is known to belong to the
    // expected button.
    const QList<QPushButton*> buttons = balloon->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("Show details"));
    QCOMPARE(buttons.at(1)->text(), QStringLiteral("Remind later"));

    QTest::mouseClick(buttons.at(button), Qt::LeftButton);
    QCOMPARE(actions.count(), 1);
    QCOMPARE(actions.at(0).at(0).toInt(), button);
    QCOMPARE(actions.at(0).at(1).value<void*>(), static_cast<void*>(&cookie));
    QTRY_COMPARE(destroyed.count(), 1);
    // Counted again after the balloon has gone: closing must not send a second action.
    QCOMPARE(actions.count(), 1);
}

void TestWidgets::balloonGoesWithParent()
{
    auto* target = new QPushButton(QStringLiteral("Check"), m_window.get());
    m_window->show();
    auto* balloon = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("OK")}, target);
    QSignalSpy actions(balloon, &BalloonMsg::action);
    QSignalSpy destroyed(balloon, &QObject::destroyed);
    balloon->show();
    // Deleting a parent deletes its children before the statement ends, so the count is checked at
    // once, without waiting. The action count stays 0 because nobody pressed a button.
    delete target;
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(actions.count(), 0);

    // The same when the whole window goes.
    balloon
        = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("OK")}, m_window.get());
    // A spy stays tied to the object it was made for, so the second balloon needs its own.
    QSignalSpy destroyed2(balloon, &QObject::destroyed);
    balloon->show();
    m_window.reset();
    QCOMPARE(destroyed2.count(), 1);
}

void TestWidgets::balloonEscapeAndOutsideClick()
{
    auto* other = new QPushButton(QStringLiteral("Elsewhere"), m_window.get());
    m_window->show();

    auto* balloon
        = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("OK")}, m_window.get());
    QSignalSpy destroyed(balloon, &QObject::destroyed);
    QSignalSpy actions(balloon, &BalloonMsg::action);
    balloon->show();
    // A click inside the balloon, beside its buttons, keeps it.
    QTest::mouseClick(balloon, Qt::LeftButton, {},
                      QPoint(balloon->width() / 2, balloon->height() / 2));
    QCoreApplication::processEvents();
    QCOMPARE(destroyed.count(), 0);
    // Sent to the button and not to the balloon, so Escape must work when it arrives at a child
    // that has the focus.
    QTest::keyClick(balloon->findChild<QPushButton*>(), Qt::Key_Escape);
    QTRY_COMPARE(destroyed.count(), 1);
    QCOMPARE(actions.count(), 0);

    balloon
        = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("OK")}, m_window.get());
    QSignalSpy destroyed2(balloon, &QObject::destroyed);
    balloon->show();
    // The button lies in the parent window and outside the balloon, so this is the outside click.
    // The first balloon is already gone, hence the second one above.
    QTest::mouseClick(other, Qt::LeftButton);
    QTRY_COMPARE(destroyed2.count(), 1);
}

// With the sixth constructor argument true, neither Escape nor a click elsewhere may close the
// balloon; its own button still does.
void TestWidgets::balloonStaysUpWithFlagA()
{
    auto* other = new QPushButton(QStringLiteral("Elsewhere"), m_window.get());
    m_window->show();
    auto* balloon = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("OK")},
                                   m_window.get(), nullptr, true, true);
    QSignalSpy destroyed(balloon, &QObject::destroyed);
    balloon->show();
    QTest::keyClick(balloon, Qt::Key_Escape);
    QTest::mouseClick(other, Qt::LeftButton);
    // Nothing is supposed to happen, so there is no event to wait for. The short wait gives a late
    // close the chance to show itself before the count is checked.
    QTest::qWait(20);
    QCOMPARE(destroyed.count(), 0);
    QTest::mouseClick(balloon->findChild<QPushButton*>(), Qt::LeftButton);
    QTRY_COMPARE(destroyed.count(), 1);
}

// With the last constructor argument false a button can be pressed again and again: two clicks
// give two actions and the balloon stays. Escape still closes it, since the argument before it is
// false too.
void TestWidgets::balloonButtonWithoutClosing()
{
    m_window->show();
    auto* balloon = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("Again")},
                                   m_window.get(), nullptr, false, false);
    QSignalSpy destroyed(balloon, &QObject::destroyed);
    QSignalSpy actions(balloon, &BalloonMsg::action);
    balloon->show();
    auto* button = balloon->findChild<QPushButton*>();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
    QCOMPARE(actions.count(), 2);
    QCOMPARE(destroyed.count(), 0);
    QTest::keyClick(balloon, Qt::Key_Escape);
    QTRY_COMPARE(destroyed.count(), 1);

    // A receiver that deletes the balloon's parent from inside the action.
    balloon
        = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("Quit")}, m_window.get());
    QSignalSpy destroyed2(balloon, &QObject::destroyed);
    // The slot runs directly inside the balloon's emit and deletes the window, and with it the
    // balloon. Code in the balloon after that emit must therefore not touch the object any more.
    // The count of 1 shows that it was destroyed exactly once.
    connect(balloon, &BalloonMsg::action, this, [this] { m_window.reset(); });
    balloon->show();
    QTest::mouseClick(balloon->findChild<QPushButton*>(), Qt::LeftButton);
    QCOMPARE(destroyed2.count(), 1);
}

void TestWidgets::balloonPointsAtParent()
{
    auto* target = new QPushButton(QStringLiteral("Check"), m_window.get());
    target->setGeometry(20, 30, 80, 24);
    m_window->show();
    // Global positions are reliable only after the window system has placed the window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    auto* balloon = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("OK")}, target);
    balloon->show();
    // QRect::bottom() is the last row inside, so bottom() + 1 is the first one below. With the
    // window's contents at (100, 100) the button covers x 120 to 199 and y 130 to 153. Its centre
    // is at x = 159, so the tip belongs at (159, 154) and the balloon's top at 154.
    const QRect t(target->mapToGlobal(QPoint(0, 0)), target->size());
    QVERIFY(balloon->pointsUp());
    QCOMPARE(balloon->tipPoint(), QPoint(t.center().x(), t.bottom() + 1));
    QCOMPARE(balloon->geometry().top(), t.bottom() + 1);
    delete balloon;

    // A given rectangle is pointed at instead; near the screen's bottom the balloon turns up.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves a single free row beneath the rectangle. If the last usable row is 1079, the
    // rectangle covers 1069 to 1078, so the balloon has to go above and end at row 1068. With the
    // area's left edge at 0 the tip is expected at x = 319, the middle of 300 to 339.
    const QRect low(avail.left() + 300, avail.bottom() - 10, 40, 10);
    balloon = new BalloonMsg(nullptr, QStringLiteral("text"), {QStringLiteral("OK")}, target, &low);
    balloon->show();
    QVERIFY(!balloon->pointsUp());
    QCOMPARE(balloon->geometry().bottom(), low.top() - 1);
    QCOMPARE(balloon->tipPoint().x(), low.center().x());
    delete balloon;
}

void TestWidgets::pictPreviewShowsPicture()
{
    const QString wide = makePng(QStringLiteral("wide.png"), QSize(800, 400));
    const QString small = makePng(QStringLiteral("small.png"), QSize(30, 20));
    QVERIFY(!wide.isEmpty() && !small.isEmpty());

    PictPreview preview(m_window.get());
    QVERIFY(preview.pixmap().isNull());
    preview.showPreview(wide);
    // Scaled down to fit, the shape kept.
    const QSize fitted = preview.pixmap().size();
    // The fitted width may fall up to 8 pixels short of the box, which leaves room for a frame but
    // not for a picture scaled down too far.
    QVERIFY(fitted.width() <= PictPreview::BoxSize && fitted.width() >= PictPreview::BoxSize - 8);
    // Width and height are 2 to 1 in the source. The comparison is exact, so it holds only if the
    // fitted width comes out even, such as 196 by 98.
    QCOMPARE(fitted.width(), 2 * fitted.height());
    // Small pictures are not blown up.
    preview.showPreview(small);
    QCOMPARE(preview.pixmap().size(), QSize(30, 20));
    // A pixel away from the edge is read back, so it is the picture itself that is shown and not
    // just an area of the right size.
    QCOMPARE(preview.pixmap().toImage().pixelColor(5, 5), QColor(Qt::darkCyan));
    // Nothing selected: nothing shown.
    preview.showPreview(QString());
    QVERIFY(preview.pixmap().isNull());
}

void TestWidgets::pictPreviewBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty") << "empty";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("text") << "text";
    QTest::newRow("directory") << "directory";
    QTest::newRow("enormous header") << "enormous";
    // Opening a pipe for reading would wait for a writer.
    QTest::newRow("fifo") << "fifo";
}

void TestWidgets::pictPreviewBadFiles()
{
    QFETCH(QString, kind);
    const QString good = makePng(QStringLiteral("good.png"), QSize(64, 64));
    QVERIFY(!good.isEmpty());
    // The "missing" row matches none of the branches below, so for that row nothing exists under
    // this name.
    QString bad = path(QStringLiteral("bad.png"));
    if (kind == QLatin1String("empty")) {
        QVERIFY(TestFiles::write(bad, {}));
    } else if (kind == QLatin1String("truncated")) {
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A PNG starts with 8 bytes of signature and a header chunk of 25 bytes, 33 together.
        // Cutting at 40 keeps a valid header that promises 64 by 64 pixels and breaks off inside
        // the next chunk.
        QVERIFY(TestFiles::write(bad, f.readAll().left(40)));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(TestFiles::write(bad, "just some words\n"));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("bad.png")));
    } else if (kind == QLatin1String("enormous")) {
        // At 4 bytes a pixel, 100000 by 100000 would take 40,000,000,000 bytes, from a file that
        // holds no more than a header.
        QVERIFY(TestFiles::write(bad, TestFiles::pngHeaderOnly(100000, 100000)));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    }

    PictPreview preview(m_window.get());
    // A good picture is shown first. Without it the empty pixmap at the end would prove nothing,
    // as a new preview starts out empty.
    preview.showPreview(good);
    QVERIFY(!preview.pixmap().isNull());
    // A bad file replaces what was shown by nothing.
    preview.showPreview(bad);
    QVERIFY(preview.pixmap().isNull());
}

void TestWidgets::pictPreviewLeavesHugeFilesUnread_data()
{
    // Files that start like a picture and then hold nothing; the readers would scan all of
    // them. Text formats are held to a smaller size than binary ones.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refused");
    // 64 bits wide, because 2048 * mib is 2,147,483,648, one more than a 32-bit int can hold.
    const qint64 mib = 1024 * 1024;
    const QByteArray xpm("/* XPM */\nstatic char *x[] = {\n\"");
    // The length is given because the data contains zero bytes: without it the array would end
    // before the fifth byte.
    const QByteArray jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01", 18);
    QTest::newRow("xpm, 40 MiB") << xpm << 40 * mib << true;
    QTest::newRow("xbm, 40 MiB") << QByteArray("#define x_width 16\n#define x_height 16\n")
                                 << 40 * mib << true;
    QTest::newRow("jpeg, 2 GiB") << jpeg << 2048 * mib << true;
    // The same 40 MiB that is refused for the two text formats above is accepted here, so size
    // alone does not decide.
    QTest::newRow("jpeg, 40 MiB") << jpeg << 40 * mib << false;
    QTest::newRow("raw ppm, 40 MiB") << QByteArray("P6\n4000 3000\n255\n") << 40 * mib << false;
}

void TestWidgets::pictPreviewLeavesHugeFilesUnread()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(bool, refused);
    // Each row uses the same name, so a differing answer can come only from the contents and the
    // size.
    const QString file = path(QStringLiteral("huge.png"));
    QVERIFY(TestFiles::writeSparse(file, head, size));
    QCOMPARE(isLoadablePictureFile(file), !refused);
    // For accepted files only the answer of isLoadablePictureFile is checked; they are never
    // handed to a preview here.
    if (!refused)
        return;
    PictPreview preview(m_window.get());
    // Taken after the preview has been built, so its own start-up does not count. The difference
    // must stay under 1 MiB, while the smallest refused file is 40 MiB, so reading a whole file
    // cannot go unnoticed.
    const qint64 before = TestFiles::bytesRead();
    QVERIFY(before >= 0);
    preview.showPreview(file);
    QVERIFY(preview.pixmap().isNull());
    // A look at the start at most, never the whole file.
    QVERIFY2(TestFiles::bytesRead() - before < 1024 * 1024,
             QByteArray::number(TestFiles::bytesRead() - before));
}

// Supplies a main() that creates a QApplication, which widgets cannot do without. The moc output
// is included below it because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestWidgets)
#include "tst_wenlowidgets.moc"
