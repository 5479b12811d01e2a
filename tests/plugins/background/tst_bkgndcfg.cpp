// SPDX-License-Identifier: MIT
#include "backgroundplugin.h"
#include "bkgndcfg.h"
#include "eventrecorder.h"
#include "ink.h"

#include "framework/framework.h"
#include "wenlocore/host.h"
#include "wenlocore/settings.h"
#include "wenlowidgets/editfile.h"
#include "wenlowidgets/linklabel.h"
#include "wenlowidgets/pictpreview.h"

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaMethod>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Wenlo;

// Builds the background plug-in's settings page without starting a host and checks both directions
// between page and settings: the page's constructor reads m_plugin->data into the widgets, and
// apply() writes the widgets back and loads the picture. Tests therefore set the data first, then
// call page(), then change widgets and call apply(). Events sent on the way are kept by
// m_recorder, which a test clears just before the step it counts. init() makes a fresh plug-in and
// temporary directory, and cleanup() also puts back the process-wide locale and host setting.
class TestBkgndCfg : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void form();
    void metaObjects();
    void focusOrder();
    void showsSettings();
    void positionOutOfRange_data();
    void positionOutOfRange();
    void marginAboveLimit_data();
    void marginAboveLimit();
    void marginInLocale_data();
    void marginInLocale();
    void applyEmptyFile();
    void applyChoices();
    void filter_data();
    void filter();
    void filterFromToolkit();
    void dialogShowsPreview();
    void getMoreSkins();
    void mirroredRightToLeft();

private:
    std::unique_ptr<TestHarness::EventRecorder> m_recorder;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackgroundPlugin> m_plugin;
    std::unique_ptr<QWidget> m_parent;
    // The default locale from before the test. marginInLocale() changes it for the whole process,
    // so cleanup() needs the old one.
    QLocale m_locale;

    // The page belongs to m_parent, which deletes it in cleanup(); tests must not delete it. It
    // shows the data as they are at the time of the call.
    BkgndCfg* page() { return new BkgndCfg(m_parent.get(), m_plugin.get()); }
    QString picture(const QString& name);
};

void TestBkgndCfg::init()
{
    m_recorder = std::make_unique<TestHarness::EventRecorder>(0x8000);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_parent = std::make_unique<QWidget>();
    m_plugin = std::make_unique<BackgroundPlugin>(1, nullptr);
    // app_file() now resolves below the temporary directory, so the picture folder the page starts
    // in is under the test's control.
    setAppDir(m_dir->path());
    m_locale = QLocale();
}

// The parent goes before the plug-in, because it deletes the pages and they were given a pointer
// to the plug-in.
void TestBkgndCfg::cleanup()
{
    m_parent.reset();
    m_plugin.reset();
    m_dir.reset();
    m_recorder.reset();
    // Done here and not at the end of getMoreSkins(), since a failed check returns from the test
    // function at once and would leave its address set for later tests.
    setHostSetting("SkinsUrl", QString());
    QLocale::setDefault(m_locale);
}

// Writes a PNG of 30 by 20 pixels and returns its path, or an empty string if it cannot be saved.
// Tests recognise the loaded picture by that size. A folder named in the argument must already
// exist.
QString TestBkgndCfg::picture(const QString& name)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = m_dir->filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

void TestBkgndCfg::form()
{
    BkgndCfg* cfg = page();
    QCOMPARE(cfg->parent(), m_parent.get());
    QCOMPARE(cfg->objectName(), QStringLiteral("Form1"));
    QCOMPARE(cfg->size(), QSize(288, 177));
    QCOMPARE(cfg->windowTitle(), QStringLiteral("Form1"));
    // A name given to the base form replaces the default Form1 that the page above has.
    BkgndCfgBase named(nullptr, "background");
    QCOMPARE(named.objectName(), QStringLiteral("background"));

    // Children in the order they are made, each with its name.
    const QStringList expected = {"TextLabel1", "edtPicture", "TextLabel1_2", "cmbPosition",
                                  "spnMargin",  "TextLabel2", "lblLink"};
    // children() lists direct children in creation order, so parts inside the editor or the spin
    // box do not show up. Layouts are children too and are left out by the widget check.
    QStringList made;
    for (QObject* child : cfg->children()) {
        if (child->isWidgetType())
            made << child->objectName();
    }
    QCOMPARE(made, expected);
    QVERIFY(qobject_cast<EditFile*>(cfg->edtPicture));
    QVERIFY(qobject_cast<LinkLabel*>(cfg->lblLink));
    QCOMPARE(cfg->edtPicture->objectName(), QStringLiteral("edtPicture"));
    QCOMPARE(cfg->lblLink->objectName(), QStringLiteral("lblLink"));
    QVERIFY(!cfg->cmbPosition->isEditable());

    QCOMPARE(cfg->TextLabel1->text(), QStringLiteral("Main window background:"));
    QCOMPARE(cfg->TextLabel1->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(cfg->TextLabel1_2->text(), QStringLiteral("Icon margin:"));
    QCOMPARE(cfg->TextLabel1_2->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(cfg->TextLabel2->text(), QStringLiteral("Place:"));
    QCOMPARE(cfg->TextLabel2->alignment(), Qt::AlignRight | Qt::AlignVCenter);

    // Layouts: the form's box, the grid inside it, and the grid's cells.
    auto* box = qobject_cast<QVBoxLayout*>(cfg->layout());
    QVERIFY(box);
    QCOMPARE(box->spacing(), 6);
    QCOMPARE(box->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(box->itemAt(0)->widget(), cfg->TextLabel1);
    QCOMPARE(box->itemAt(1)->widget(), cfg->edtPicture);
    auto* grid = qobject_cast<QGridLayout*>(box->itemAt(2)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 6);
    // The grid adds no margin of its own; otherwise its cells would be indented against the
    // heading and the editor, which have just the box's 11 pixels.
    QCOMPARE(grid->contentsMargins(), QMargins());
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), cfg->TextLabel2);
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), cfg->cmbPosition);
    QCOMPARE(grid->itemAtPosition(1, 0)->widget(), cfg->TextLabel1_2);
    QLayout* marginRow = grid->itemAtPosition(1, 1)->layout();
    QVERIFY(qobject_cast<QHBoxLayout*>(marginRow));
    QCOMPARE(marginRow->itemAt(0)->widget(), cfg->spnMargin);
    // The expanding spacer takes the spare width of the cell, so the spin box is not stretched
    // across it.
    QVERIFY(marginRow->itemAt(1)->spacerItem());
    QCOMPARE(marginRow->itemAt(1)->spacerItem()->sizePolicy().horizontalPolicy(),
             QSizePolicy::Expanding);
    QLayout* linkRow = box->itemAt(3)->layout();
    QVERIFY(qobject_cast<QHBoxLayout*>(linkRow));
    QCOMPARE(linkRow->spacing(), 6);
    QCOMPARE(linkRow->itemAt(0)->widget(), cfg->lblLink);
    QVERIFY(linkRow->itemAt(1)->spacerItem());
    // Takes the spare height below the last row and so keeps the rows together at the top when the
    // page is made taller.
    QSpacerItem* bottom = box->itemAt(4)->spacerItem();
    QVERIFY(bottom);
    QCOMPARE(bottom->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(bottom->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
}

void TestBkgndCfg::metaObjects()
{
    BkgndCfg* cfg = page();
    const QMetaObject* mo = cfg->metaObject();
    QCOMPARE(mo->className(), "BkgndCfg");
    QCOMPARE(mo->superClass()->className(), "BkgndCfgBase");
    QCOMPARE(mo->superClass()->superClass(), &QWidget::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is their number, so the
    // difference is what the class itself declares. A further slot or signal in BkgndCfg would
    // break this check and may shift the two indexes below.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 2);
    const QMetaMethod apply = mo->method(mo->methodOffset());
    const QMetaMethod goSkins = mo->method(mo->methodOffset() + 1);
    QCOMPARE(apply.methodSignature(), QByteArray("apply()"));
    QCOMPARE(goSkins.methodSignature(), QByteArray("goSkins()"));
    QCOMPARE(apply.methodType(), QMetaMethod::Slot);
    QCOMPARE(goSkins.methodType(), QMetaMethod::Slot);
    QCOMPARE(apply.access(), QMetaMethod::Public);
    QCOMPARE(goSkins.access(), QMetaMethod::Public);
    // The framework has to recognise the page by its meta-object, as applyChoices() later relies
    // on when it applies the page through applyPage().
    QVERIFY(isSettingsPage(cfg));

    const QMetaObject* base = mo->superClass();
    QCOMPARE(base->methodCount(), base->methodOffset());
    QCOMPARE(base->propertyCount(), base->propertyOffset());
}

// Walks the focus chain from the page and notes each of the four stops the first time it is met,
// so the resulting list is the order in which Tab reaches them.
void TestBkgndCfg::focusOrder()
{
    BkgndCfg* cfg = page();
    m_parent->show();
    QList<QWidget*> order;
    const QList<QWidget*> stops = {cfg->edtPicture, cfg->cmbPosition, cfg->spnMargin, cfg->lblLink};
    QWidget* w = cfg;
    // The chain is circular and the walk normally ends on coming back to the page. The limit of 40
    // ends it if the page is not met again.
    for (int i = 0; i < 40; ++i) {
        w = w->nextInFocusChain();
        // A compound widget may be represented in the chain by a part of it, so a stop also counts
        // when the current widget is its child or hands its focus to it. Widgets that Tab skips
        // are ignored.
        for (QWidget* stop : stops) {
            // The editor takes the focus through its line edit.
            if ((w == stop || w->focusProxy() == stop || w->parentWidget() == stop)
                && !order.contains(stop) && (w->focusPolicy() & Qt::TabFocus))
                order << stop;
        }
        if (w == cfg)
            break;
    }
    QCOMPARE(order, stops);
}

void TestBkgndCfg::showsSettings()
{
    const QString path = picture(QStringLiteral("sea.png"));
    // The settings hold the path as bytes in the file system's encoding, hence encodeName() here
    // and decodeName() where a test reads it back.
    set_str(&m_plugin->data.Background.ptr, QFile::encodeName(path).constData());
    m_plugin->data.Position.value = 4;
    m_plugin->data.Margin.value = 13;
    BkgndCfg* cfg = page();
    QCOMPARE(cfg->edtPicture->text(), path);
    QCOMPARE(cfg->edtPicture->startDir(),
             QFile::decodeName(QByteArray::fromStdString(app_file("pict/"))));
    QVERIFY(cfg->edtPicture->startDir().startsWith(m_dir->path()));
    QCOMPARE(cfg->edtPicture->title(), QStringLiteral("Select background picture"));
    QCOMPARE(cfg->edtPicture->filter(),
             BkgndCfg::pictureFilter(QImageReader::supportedImageFormats()));
    QVERIFY(!cfg->edtPicture->bDirMode);

    const QStringList places = {"Contact - left",       "Contact - scale",      "Window - left top",
                                "Window - left bottom", "Window - left center", "Window - scale"};
    QStringList items;
    for (int i = 0; i < cfg->cmbPosition->count(); ++i)
        items << cfg->cmbPosition->itemText(i);
    QCOMPARE(items, places);
    // The stored number is the index in the list above, so 4 is "Window - left center". Reordering
    // the entries would change the meaning of settings already saved.
    QCOMPARE(cfg->cmbPosition->currentIndex(), 4);
    QCOMPARE(cfg->spnMargin->minimum(), 0);
    QCOMPARE(cfg->spnMargin->maximum(), 20);
    QCOMPARE(cfg->spnMargin->value(), 13);
    QCOMPARE(cfg->lblLink->text(), QStringLiteral("Get more skins"));

    // Unset, the field is empty.
    set_str(&m_plugin->data.Background.ptr, nullptr);
    QCOMPARE(page()->edtPicture->text(), QString());
}

// The six places have the numbers 0 to 5, so 6 is the first one outside. With all bits set the
// value becomes -1 as an int, which a combo box takes as no selection at all.
void TestBkgndCfg::positionOutOfRange_data()
{
    QTest::addColumn<unsigned>("position");
    QTest::newRow("6") << 6u;
    QTest::newRow("9") << 9u;
    QTest::newRow("all bits") << 0xFFFFFFFFu;
}

// A number without a place shows as the first entry, and apply() then replaces the bad number by
// 0.
void TestBkgndCfg::positionOutOfRange()
{
    QFETCH(unsigned, position);
    m_plugin->data.Position.value = position;
    BkgndCfg* cfg = page();
    QCOMPARE(cfg->cmbPosition->currentIndex(), 0);
    QCOMPARE(cfg->cmbPosition->currentText(), QStringLiteral("Contact - left"));
    cfg->apply();
    QCOMPARE(m_plugin->data.Position.value, 0u);
}

// 21 is one above the limit. 0x80000001 turns negative when converted to int, and a spin box would
// then clamp it to its minimum 0; the expected 20 requires the limit to be applied while the value
// is still unsigned.
void TestBkgndCfg::marginAboveLimit_data()
{
    QTest::addColumn<unsigned>("margin");
    QTest::newRow("21") << 21u;
    QTest::newRow("above INT_MAX") << 0x80000001u;
    QTest::newRow("all bits") << 0xFFFFFFFFu;
}

void TestBkgndCfg::marginAboveLimit()
{
    QFETCH(unsigned, margin);
    m_plugin->data.Margin.value = margin;
    BkgndCfg* cfg = page();
    QCOMPARE(cfg->spnMargin->value(), 20);
    QCOMPARE(cfg->spnMargin->text(), QStringLiteral("20"));
    cfg->apply();
    QCOMPARE(m_plugin->data.Margin.value, 20u);
}

void TestBkgndCfg::marginInLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<unsigned>("margin");
    QTest::addColumn<int>("typed"); // -1: left as shown
    QTest::addColumn<unsigned>("stored");

    // Arabic, Persian and Bengali show digits of their own.
    for (const char* name : {"C", "ru_RU", "ar_EG", "fa_IR", "bn_BD"}) {
        QTest::addRow("%s: as shown", name) << name << 12u << -1 << 12u;
        // 20 is the top of the spin box's range, so this row fails if the upper limit is lost on
        // the way through the locale's digits.
        QTest::addRow("%s: the largest", name) << name << 20u << -1 << 20u;
        QTest::addRow("%s: typed", name) << name << 3u << 17 << 17u;
    }
}

// The margin the box shows in its locale's digits is the one stored.
void TestBkgndCfg::marginInLocale()
{
    QFETCH(QString, locale);
    QFETCH(unsigned, margin);
    QFETCH(int, typed);
    QFETCH(unsigned, stored);

    // As under LANG=<locale>: the default locale, which the dialog's widgets take.
    const QLocale shown(locale);
    QLocale::setDefault(shown);
    // m_parent was made in init() under the old default locale and child widgets inherit their
    // parent's, so changing the default alone would not reach the page.
    m_parent->setLocale(shown);
    m_plugin->data.Margin.value = margin;
    BkgndCfg* cfg = page();
    QCOMPARE(cfg->spnMargin->text(), shown.toString(margin));
    if (typed >= 0) {
        auto* edit = cfg->spnMargin->findChild<QLineEdit*>();
        QVERIFY(edit);
        // Goes through the line edit so that the box has to read the locale's digits back into a
        // number. setValue(17) would skip that conversion.
        edit->setText(shown.toString(typed));
    }
    cfg->apply();
    QCOMPARE(m_plugin->data.Margin.value, stored);
}

// Starts from a picture that is really loaded, so that the null picture after apply() shows it was
// dropped and not just absent from the beginning.
void TestBkgndCfg::applyEmptyFile()
{
    const QString path = picture(QStringLiteral("sea.png"));
    set_str(&m_plugin->data.Background.ptr, QFile::encodeName(path).constData());
    m_plugin->loadPicture();
    QVERIFY(!m_plugin->picture.isNull());
    m_recorder->clear();

    BkgndCfg* cfg = page();
    cfg->edtPicture->setText(QString());
    cfg->apply();
    // A null pointer and an empty string both count as no picture.
    QVERIFY(!m_plugin->data.Background.ptr || !*m_plugin->data.Background.ptr);
    QVERIFY(m_plugin->picture.isNull());
    // Taking the picture away sends no repaint request, in contrast to applyChoices(), where
    // setting one sends exactly one.
    QCOMPARE(m_recorder->count(EventRepaintList), 0);
    QVERIFY(m_plugin->getConfig().find("Background") == std::string::npos);
}

void TestBkgndCfg::applyChoices()
{
    const QString path = picture(QStringLiteral("sea.png"));
    BkgndCfg* cfg = page();
    cfg->edtPicture->setText(path);
    // Chosen by its text, which is entry 3 of the list; the stored Position below must be that
    // same number.
    cfg->cmbPosition->setCurrentIndex(cfg->cmbPosition->findText("Window - left bottom"));
    cfg->spnMargin->setValue(9);
    m_recorder->clear();
    cfg->apply();
    QCOMPARE(m_plugin->data.Position.value, 3u);
    QCOMPARE(m_plugin->data.Margin.value, 9u);
    QCOMPARE(QFile::decodeName(m_plugin->data.Background.ptr), path);
    // The size of the file made by picture(), which shows that apply() loaded it and did not just
    // store its path.
    QCOMPARE(m_plugin->picture.size(), QSize(30, 20));
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
    QCOMPARE(m_plugin->getConfig(),
             "Background=\"" + QFile::encodeName(path).toStdString()
                 + "\"\nPosition=3\nMargin=9\n");

    // The number typed, as the spin box shows it.
    cfg->spnMargin->setValue(0);
    cfg->apply();
    QCOMPARE(m_plugin->data.Margin.value, 0u);

    // The host applies pages by name.
    cfg->cmbPosition->setCurrentIndex(5);
    // Goes through the framework and not through a direct call, so it also proves that apply() can
    // be found by name.
    QVERIFY(applyPage(cfg));
    QCOMPARE(m_plugin->data.Position.value, 5u);
}

// The expected filters follow from four rules: names are lower-cased, sorted, listed once, and
// jpeg brings jpg along right behind it. So jpg, gif, jpeg gives "*.gif *.jpeg *.jpg", and PNG
// next to png gives a single pattern.
void TestBkgndCfg::filter_data()
{
    QTest::addColumn<QList<QByteArray>>("formats");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Qt 2 names") << QList<QByteArray>{"BMP", "JPEG", "PNG"}
                                << "Graphics(*.bmp *.jpeg *.jpg *.png)";
    QTest::newRow("both JPEG names")
        << QList<QByteArray>{"bmp", "jpeg", "jpg", "png"} << "Graphics(*.bmp *.jpeg *.jpg *.png)";
    QTest::newRow("jpg first") << QList<QByteArray>{"jpg", "gif", "jpeg"}
                               << "Graphics(*.gif *.jpeg *.jpg)";
    // The addition works one way: jpg alone does not bring jpeg.
    QTest::newRow("only jpg") << QList<QByteArray>{"jpg", "png"} << "Graphics(*.jpg *.png)";
    QTest::newRow("repeated") << QList<QByteArray>{"png", "PNG"} << "Graphics(*.png)";
    QTest::newRow("none") << QList<QByteArray>{} << "Graphics()";
}

void TestBkgndCfg::filter()
{
    QFETCH(QList<QByteArray>, formats);
    QFETCH(QString, expected);
    QCOMPARE(BkgndCfg::pictureFilter(formats), expected);
}

void TestBkgndCfg::filterFromToolkit()
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // Precondition for the order check at the end, which needs a jpeg pattern to be found.
    QVERIFY(formats.contains("jpeg"));
    QVERIFY(formats.contains("png"));
    const QString filter = BkgndCfg::pictureFilter(formats);
    QVERIFY(filter.startsWith(QLatin1String("Graphics(")) && filter.endsWith(QLatin1Char(')')));
    // "Graphics(" has 9 characters and the closing bracket is one more, so mid(9, size - 10)
    // leaves the patterns. From "Graphics(*.png)", 15 characters long, it takes 5: "*.png".
    const QStringList patterns = filter.mid(9, filter.size() - 10).split(QLatin1Char(' '));
    for (const QByteArray& f : formats)
        QCOMPARE(patterns.count("*." + QString::fromLatin1(f).toLower()), 1);
    QCOMPARE(patterns.indexOf("*.jpg"), patterns.indexOf("*.jpeg") + 1);
    // A set drops duplicates, so equal sizes mean that no pattern occurs twice.
    QCOMPARE(patterns.size(), QSet<QString>(patterns.begin(), patterns.end()).size());
}

void TestBkgndCfg::dialogShowsPreview()
{
    // The folder must exist before picture() can save into it, and it is also where the dialog is
    // expected to open.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("pict")));
    const QString path = picture(QStringLiteral("pict/sea.png"));
    BkgndCfg* cfg = page();
    m_parent->show();
    QTest::mouseClick(cfg->edtPicture->browseButton(), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = cfg->edtPicture->findChild<QFileDialog*>()) != nullptr);
    // Compared in canonical form, because the temporary directory may be reached through a
    // symbolic link and the two spellings would differ.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(),
             QDir(m_dir->filePath(QStringLiteral("pict"))).canonicalPath());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select background picture"));
    QCOMPARE(dialog->nameFilters(), QStringList{cfg->edtPicture->filter()});
    auto* preview = dialog->findChild<PictPreview*>();
    QVERIFY(preview);
    // Emitted by hand in place of a selection in the dialog; the preview must load the file and
    // keep its 30 by 20 pixels.
    emit dialog->currentChanged(path);
    QCOMPARE(preview->pixmap().size(), QSize(30, 20));
    dialog->reject();
    // QTRY_VERIFY runs the event loop while it waits, which gives a deferred deletion of the
    // closed dialog the chance to happen.
    QTRY_VERIFY(!cfg->edtPicture->findChild<QFileDialog*>());
}

void TestBkgndCfg::getMoreSkins()
{
    m_plugin->data.Position.value = 2;
    m_plugin->data.Margin.value = 5;
    BkgndCfg* cfg = page();
    // mouseClick() without a position hits the middle of the widget, so the label is first given
    // the size of its content.
    cfg->lblLink->adjustSize();
    m_parent->show();
    m_recorder->clear();
    QTest::mouseClick(cfg->lblLink, Qt::LeftButton);
    QCOMPARE(m_recorder->count(EventOpenUrl), 1);
    // The click sends the address and nothing else, in particular no repaint request.
    QCOMPARE(m_recorder->types.size(), 1);
    QCOMPARE(QString::fromUtf8(m_recorder->urls.value(0)), BkgndCfg::skinsUrl());
    QVERIFY(BkgndCfg::skinsUrl().startsWith(QLatin1String("https://")));
    // Nothing on the page or in the settings changes.
    QCOMPARE(cfg->cmbPosition->currentIndex(), 2);
    QCOMPARE(cfg->spnMargin->value(), 5);
    QCOMPARE(m_plugin->data.Position.value, 2u);

    // The address is the host's to set.
    setHostSetting("SkinsUrl", QStringLiteral("https://pictures.test/list"));
    m_recorder->clear();
    // The page was built before the setting changed, so the address has to be looked up when the
    // slot runs.
    QMetaObject::invokeMethod(cfg, "goSkins");
    QCOMPARE(m_recorder->urls, QList<QByteArray>{"https://pictures.test/list"});
}

void TestBkgndCfg::mirroredRightToLeft()
{
    // The heading's text and the link stand at the right, where a right-to-left reader
    // starts, also with the English texts.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The direction holds for the whole application. The guard restores it also when a failed
    // check leaves the function early.
    auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    BkgndCfg* cfg = page();
    m_parent->resize(400, 240);
    cfg->resize(400, 240);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    // The inner right edge: the page's width less the layout's margin of 11, which is 389 at 400
    // pixels.
    const int right = cfg->width() - 11;

    const auto [first, last] = TestHarness::inkColumns(cfg->TextLabel1);
    // A first column beyond the last one would mean that nothing was drawn.
    QVERIFY(first <= last);
    const int inkRight = cfg->TextLabel1->mapTo(cfg, QPoint(last, 0)).x();
    const int inkLeft = cfg->TextLabel1->mapTo(cfg, QPoint(first, 0)).x();
    // At a width of 400 the text must end right of 381 and begin right of 100. The second
    // condition rejects a text that starts at the left and merely reaches far enough.
    QVERIFY2(inkRight > right - 8 && inkLeft > cfg->width() / 4,
             qPrintable(QStringLiteral("heading from %1 to %2").arg(inkLeft).arg(inkRight)));
    const auto [linkFirst, linkLast] = TestHarness::inkColumns(cfg->lblLink);
    QVERIFY(linkFirst <= linkLast);
    const int linkRight = cfg->lblLink->mapTo(cfg, QPoint(linkLast, 0)).x();
    QVERIFY2(linkRight > right - 8, qPrintable(QStringLiteral("link to %1").arg(linkRight)));
}

QTEST_MAIN(TestBkgndCfg)
#include "tst_bkgndcfg.moc"
