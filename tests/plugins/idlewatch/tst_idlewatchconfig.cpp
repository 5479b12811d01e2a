// SPDX-License-Identifier: MIT
#include "idlewatchfixture.h"

#include "framework/framework.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaMethod>
#include <QPointer>
#include <QSpinBox>
#include <QTranslator>

using namespace Wenlo;

namespace {

// Marks every text it is asked for under the form's context, so the test sees which
// texts went through the translator and under which context.
class MarkingTranslator : public QTranslator {
public:
    // An empty return for other contexts is a null string, which makes Qt go on to its next
    // translator or the source text.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "IdleWatchConfigBase") == 0)
            return QLatin1String("~") + QString::fromUtf8(source);
        return {};
    }
    // The base class reports empty while no translation file is loaded. This one makes its texts
    // in code, so it has to say that it has some.
    bool isEmpty() const override { return false; }
};

// Searches direct children by name and type, so a widget nested inside another one, such as the
// line edit of a spin box, is not found. The result is null if the name is missing or the class
// does not match.
template<typename T> T* child(QWidget* page, const char* name)
{
    return page->findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// Writes into the inner line edit because the tests need texts that setValue cannot express, such
// as "x5" or an empty one. The edit is a child of the spin box, not of the page, so it is searched
// for from the box.
void setSpinText(QSpinBox* box, const QString& text)
{
    auto* edit = box->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(text);
}

} // namespace

// Tests the settings page without running a tick: makePage creates a plug-in and asks it for a
// page, a test edits the widgets, and the result is read back as settings text through getConfig.
// Form layout, tab order, translation, the copying of values in both directions and page ownership
// are checked separately. Since rows at their default are missing from the text, an empty text
// means 3 minutes, 10 minutes and three boxes checked.
class TestIdleWatchConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void tabOrder();
    void textsTranslatedInFormContext();
    void copiesRecord_data();
    void copiesRecord();
    void toggleEnablesAtOnce();
    void apply_data();
    void apply();
    void applyInLocale_data();
    void applyInLocale();
    void pagesBelongToParent();

private:
    QWidget* makePage(const char* settings = nullptr);

    std::unique_ptr<TestDesktop> m_desktop;
    Plugin* m_plugin = nullptr;
    QWidget* m_parent = nullptr;
    QLocale m_locale;
};

// Remembers the default locale before a test can change it. cleanup puts it back even after a
// failed check, so a locale set by one row does not leak into the next.
void TestIdleWatchConfig::init()
{
    m_desktop = std::make_unique<TestDesktop>();
    m_parent = new QWidget;
    m_locale = QLocale();
}

// Deletes the parent first, and the pages with it, while the plug-in that made them is still
// there; the desktop goes last.
void TestIdleWatchConfig::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
    delete m_plugin;
    m_plugin = nullptr;
    m_desktop.reset();
    QLocale::setDefault(m_locale);
}

// The plug-in is made on the first call and reused afterwards, so settings have no effect on a
// second call in the same test. Returns null if no plug-in could be created. The page belongs to
// m_parent.
QWidget* TestIdleWatchConfig::makePage(const char* settings)
{
    if (!m_plugin)
        m_plugin = freshIdleWatch().create(settings).release();
    return m_plugin ? m_plugin->createConfigWindow(m_parent) : nullptr;
}

void TestIdleWatchConfig::form()
{
    QWidget* page = makePage();
    QVERIFY(page);
    QCOMPARE(page->parent(), m_parent);
    QCOMPARE(page->objectName(), QLatin1String("Idle_watch"));
    QCOMPARE(page->size(), QSize(378, 158));
    QCOMPARE(page->windowTitle(), QLatin1String("Form1"));
    QVERIFY(isSettingsPage(page));

    const QMetaObject* mo = page->metaObject();
    QCOMPARE(mo->className(), "IdleWatchConfig");
    const QMetaObject* base = mo->superClass();
    QCOMPARE(base->className(), "IdleWatchConfigBase");
    QCOMPARE(base->superClass(), &QWidget::staticMetaObject);
    // The base class must add no methods or properties of its own; the three slots sit in the
    // derived class.
    QCOMPARE(base->methodCount() - base->methodOffset(), 0);
    QCOMPARE(base->propertyCount() - base->propertyOffset(), 0);
    QStringList pageSlots;
    // The meta-object lists slots in the order of their declaration, so the comparison below fixes
    // the order as well as the names and public access. Slots called by name, such as "apply",
    // depend on this.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        QCOMPARE(m.methodType(), QMetaMethod::Slot);
        QCOMPARE(m.access(), QMetaMethod::Public);
        pageSlots << QString::fromLatin1(m.methodSignature());
    }
    QCOMPARE(pageSlots, QStringList({"apply()", "toggledAway(bool)", "toggledNA(bool)"}));

    // Widgets in the order they were made, with their classes and grid cells.
    struct Cell {
        const char* name;
        const char* className;
        int row, column, columnSpan;
    };
    // This is the order of creation, not of position: the second row is made from right to left,
    // label, spin box, check box. chkAlert spans the three columns.
    const Cell cells[] = {
        {"chkAway", "QCheckBox", 0, 0, 1},  {"spnAway", "QSpinBox", 0, 1, 1},
        {"TextLabel1", "QLabel", 0, 2, 1},  {"TextLabel2", "QLabel", 1, 2, 1},
        {"spnNA", "QSpinBox", 1, 1, 1},     {"chkNA", "QCheckBox", 1, 0, 1},
        {"chkAlert", "QCheckBox", 2, 0, 3},
    };
    QList<QWidget*> made;
    // children() keeps the order in which children were added. It also holds the layout, which is
    // an object but no widget and has to be left out before counting.
    for (QObject* o : page->children()) {
        if (o->isWidgetType())
            made << static_cast<QWidget*>(o);
    }
    QCOMPARE(made.size(), 7);
    auto* grid = qobject_cast<QGridLayout*>(page->layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins(11, 11, 11, 11));
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(made[i]->objectName(), QLatin1String(cells[i].name));
        QCOMPARE(made[i]->metaObject()->className(), cells[i].className);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(made[i]), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, cells[i].row);
        QCOMPARE(column, cells[i].column);
        QCOMPARE(rowSpan, 1);
        QCOMPARE(columnSpan, cells[i].columnSpan);
    }
    // Seven widgets and one spacer. The spacer was added last, so it has index 7; it sits alone in
    // row 3 and takes the spare height, which keeps the rows above together at the top.
    QCOMPARE(grid->count(), 8);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(7, &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({3, 0, 1, 1}));
    QSpacerItem* spacer = grid->itemAt(7)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 20));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    for (const char* name : {"spnAway", "spnNA"}) {
        auto* spin = child<QSpinBox>(page, name);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 99);
        QCOMPARE(spin->singleStep(), 1);
    }
    const std::pair<const char*, const char*> texts[] = {
        {"chkAway", "Set \"Away\" status after"},
        {"TextLabel1", "minutes not using computer"},
        {"TextLabel2", "minutes of \"Away\""},
        {"chkNA", "Set \"N/A\" status after"},
        {"chkAlert", "Disable online alert in \"Away\", \"N/A\", \"DND\" and \"Occupied\" List"},
    };
    // Check boxes and labels share no base class with a text getter, so the text is read as a
    // property.
    for (const auto& [name, text] : texts)
        QCOMPARE(child<QWidget>(page, name)->property("text").toString(), QLatin1String(text));
}

// The order expected has chkNA before spnNA although the form creates them the other way round, so
// creation order alone would fail here.
void TestIdleWatchConfig::tabOrder()
{
    QWidget* page = makePage();
    m_parent->show();
    // Without an active window there is no focus widget, and the Tab keys would go nowhere.
    QVERIFY(QTest::qWaitForWindowActive(m_parent));
    auto* first = child<QCheckBox>(page, "chkAway");
    first->setFocus();
    QStringList order;
    // Records the name first and presses Tab afterwards, so five rounds give five names and where
    // the last Tab leads is not checked.
    for (int i = 0; i < 5; ++i) {
        QWidget* w = QApplication::focusWidget();
        QVERIFY(w);
        // A spin box takes focus in its line edit.
        if (w->parentWidget() != page)
            w = w->parentWidget();
        order << w->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"chkAway", "spnAway", "chkNA", "spnNA", "chkAlert"}));
}

void TestIdleWatchConfig::textsTranslatedInFormContext()
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QWidget* page = makePage();
    // Removed before the first check that could return early, so the translator is not left
    // installed. The page took its texts while it was built, and they keep their mark.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), QLatin1String("~Form1"));
    for (const char* name : {"chkAway", "chkNA", "chkAlert"})
        QVERIFY2(child<QCheckBox>(page, name)->text().startsWith(QLatin1Char('~')), name);
    for (const char* name : {"TextLabel1", "TextLabel2"})
        QVERIFY2(child<QLabel>(page, name)->text().startsWith(QLatin1Char('~')), name);
}

void TestIdleWatchConfig::copiesRecord_data()
{
    QTest::addColumn<QByteArray>("settings");
    // Boxes as 1 or 0 and spin boxes as numbers, in the order of this list; the test splits the
    // text at the blanks and reads the five parts by index.
    QTest::addColumn<QString>("shown"); // chkAway spnAway chkNA spnNA chkAlert

    QTest::newRow("defaults") << QByteArray() << "1 3 1 10 1";
    QTest::newRow("stored 150 shows 99") << QByteArray("AwayTime=150\n") << "1 99 1 10 1";
    // 4294967295 has to show as the maximum of 99. Turned into a signed int first it would be -1
    // and show as 1.
    QTest::newRow("stored 0 shows 1")
        << QByteArray("AwayTime=0\nNATime=4294967295\n") << "1 1 1 99 1";
    QTest::newRow("all off") << QByteArray("AwayTime=5\nEnableAway=false\nNATime=7\n"
                                           "EnableNA=false\nDisableAlert=false\n")
                             << "0 5 0 7 0";
}

void TestIdleWatchConfig::copiesRecord()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);

    QWidget* page = makePage(settings.isNull() ? nullptr : settings.constData());
    QVERIFY(page);
    auto* chkAway = child<QCheckBox>(page, "chkAway");
    auto* spnAway = child<QSpinBox>(page, "spnAway");
    auto* chkNA = child<QCheckBox>(page, "chkNA");
    auto* spnNA = child<QSpinBox>(page, "spnNA");
    auto* chkAlert = child<QCheckBox>(page, "chkAlert");
    const QStringList want = shown.split(QLatin1Char(' '));
    QCOMPARE(chkAway->isChecked(), want[0] == QLatin1String("1"));
    QCOMPARE(spnAway->value(), want[1].toInt());
    QCOMPARE(chkNA->isChecked(), want[2] == QLatin1String("1"));
    QCOMPARE(spnNA->value(), want[3].toInt());
    QCOMPARE(chkAlert->isChecked(), want[4] == QLatin1String("1"));
    // The enabled state must already fit when the page opens, not just after the first click.
    QCOMPARE(spnAway->isEnabled(), chkAway->isChecked());
    QCOMPARE(spnNA->isEnabled(), chkNA->isChecked());
    // Showing the page changes no setting.
    QCOMPARE(QByteArray::fromStdString(m_plugin->getConfig()), settings);
}

// Uses a mouse click and setChecked in turn, since both have to lead to the same reaction, and
// checks after the click that the other spin box is left alone.
void TestIdleWatchConfig::toggleEnablesAtOnce()
{
    QWidget* page = makePage();
    auto* chkAway = child<QCheckBox>(page, "chkAway");
    auto* spnAway = child<QSpinBox>(page, "spnAway");
    auto* chkNA = child<QCheckBox>(page, "chkNA");
    auto* spnNA = child<QSpinBox>(page, "spnNA");
    QVERIFY(spnAway->isEnabled() && spnNA->isEnabled());
    QTest::mouseClick(chkAway, Qt::LeftButton);
    QVERIFY(!chkAway->isChecked());
    QVERIFY(!spnAway->isEnabled());
    QVERIFY(spnNA->isEnabled());
    chkNA->setChecked(false);
    QVERIFY(!spnNA->isEnabled());
    chkAway->setChecked(true);
    QVERIFY(spnAway->isEnabled());
    // Nothing reaches the plug-in before apply.
    QCOMPARE(m_plugin->getConfig(), std::string());
}

void TestIdleWatchConfig::apply_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("edits"); // box=on|off or spin=text, separated by '|'
    QTest::addColumn<QByteArray>("stored");

    // No edits at all: the spin box cut 150 down to 99 when it was filled, so apply alone changes
    // the stored value.
    QTest::newRow("stored 150 shows 99, apply stores 99")
        << QByteArray("AwayTime=150\n") << QString() << QByteArray("AwayTime=99\n");
    // Minutes are stored only together with a checked box. Here the typed 20 is dropped, and the
    // old 150 stays although it lies outside the range of the spin box.
    QTest::newRow("unchecked Away keeps the old minutes")
        << QByteArray("AwayTime=150\n") << "chkAway=off|spnAway=20"
        << QByteArray("AwayTime=150\nEnableAway=false\n");
    QTest::newRow("unchecked N/A keeps the old minutes")
        << QByteArray("NATime=0\n") << "chkNA=off|spnNA=20"
        << QByteArray("NATime=0\nEnableNA=false\n");
    QTest::newRow("all boxes off") << QByteArray() << "chkAway=off|chkNA=off|chkAlert=off"
                                   << QByteArray("EnableAway=false\nEnableNA=false\n"
                                                 "DisableAlert=false\n");
    // The result is empty because the spin boxes hold 3 and 10, the defaults, and the checked
    // boxes are defaults as well.
    QTest::newRow("all boxes back on")
        << QByteArray("EnableAway=false\nEnableNA=false\nDisableAlert=false\n")
        << "chkAway=on|chkNA=on|chkAlert=on" << QByteArray();
    QTest::newRow("plain number") << QByteArray() << "spnAway=42|spnNA=77"
                                  << QByteArray("AwayTime=42\nNATime=77\n");
    QTest::newRow("leading blanks") << QByteArray() << "spnAway=  7" << QByteArray("AwayTime=7\n");
    QTest::newRow("digits up to the first other character")
        << QByteArray() << "spnAway=12x5" << QByteArray("AwayTime=12\n");
    QTest::newRow("plus sign") << QByteArray() << "spnNA=+8" << QByteArray("NATime=8\n");
    // The stored 0 lies below the minimum of 1, so apply reads the text of the box and not its
    // value. Text without a leading number counts as 0, and so does an empty one in the next row.
    QTest::newRow("no digits") << QByteArray() << "spnAway=x5" << QByteArray("AwayTime=0\n");
    QTest::newRow("empty") << QByteArray() << "spnNA=" << QByteArray("NATime=0\n");
}

// Edits are carried out from left to right, and the name decides how: "chk" names take on or off,
// others get the raw text. "spnNA=" leaves an empty text after the sign, which is a wanted input
// and not a missing one.
void TestIdleWatchConfig::apply()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, edits);
    QFETCH(QByteArray, stored);

    QWidget* page = makePage(settings.isNull() ? nullptr : settings.constData());
    QVERIFY(page);
    for (const QString& edit : edits.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QByteArray name = edit.section(QLatin1Char('='), 0, 0).toLatin1();
        const QString value = edit.section(QLatin1Char('='), 1);
        if (name.startsWith("chk"))
            child<QCheckBox>(page, name)->setChecked(value == QLatin1String("on"));
        else
            setSpinText(child<QSpinBox>(page, name), value);
    }
    QVERIFY(applyPage(page));
    QCOMPARE(QByteArray::fromStdString(m_plugin->getConfig()), stored);
}

// Three rows for each of six locales, plus one for plain digits typed under ar_EG. The numbers are
// written in ASCII here and turned into the locale's digits by the test, so the table stays
// readable.
void TestIdleWatchConfig::applyInLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("edits"); // spin=number, shown in the locale's digits
    QTest::addColumn<QByteArray>("stored");

    // Arabic, Persian, Bengali and Chakma show digits of their own, Chakma's outside the
    // 16-bit range.
    for (const char* name : {"C", "ru_RU", "ar_EG", "fa_IR", "bn_BD", "ccp_BD"}) {
        QTest::addRow("%s: the values shown", name)
            << name << QString() << QByteArray("AwayTime=7\nNATime=25\n");
        QTest::addRow("%s: values typed", name)
            << name << "spnAway=42|spnNA=99" << QByteArray("AwayTime=42\nNATime=99\n");
        QTest::addRow("%s: the locale's plus sign", name)
            << name << "spnAway=+12" << QByteArray("AwayTime=12\nNATime=25\n");
    }
    QTest::newRow("ar_EG: ASCII digits typed")
        << "ar_EG"
        << "spnAway=ascii 31" << QByteArray("AwayTime=31\nNATime=25\n");
}

// A page in a locale with digits of its own stores the minutes the boxes show, never 0.
void TestIdleWatchConfig::applyInLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, edits);
    QFETCH(QByteArray, stored);

    // As under LANG=<locale>: the default locale, which the dialog's widgets take.
    const QLocale shown(locale);
    // Both settings come before the page is made. m_parent was created in init under the old
    // default locale and does not change with setDefault, and the page takes its locale from its
    // parent.
    QLocale::setDefault(shown);
    m_parent->setLocale(shown);
    QWidget* page = makePage("AwayTime=7\nNATime=25\n");
    QVERIFY(page);
    auto* away = child<QSpinBox>(page, "spnAway");
    // Makes sure the box really shows 7 in the locale's own digits; otherwise the rows would test
    // nothing beyond "C".
    QCOMPARE(away->text(), shown.toString(7));
    for (const QString& edit : edits.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QByteArray name = edit.section(QLatin1Char('='), 0, 0).toLatin1();
        QString value = edit.section(QLatin1Char('='), 1);
        // "ascii 31" passes 31 on untouched, "+12" becomes the locale's plus sign followed by its
        // digits for 12, and a plain 42 becomes digits alone. The sign comes from QLocale because
        // it need not be the ASCII character.
        if (value.startsWith(QLatin1String("ascii ")))
            value = value.mid(6);
        else if (value.startsWith(QLatin1Char('+')))
            value = shown.positiveSign() + shown.toString(value.mid(1).toInt());
        else
            value = shown.toString(value.toInt());
        setSpinText(child<QSpinBox>(page, name), value);
    }
    QVERIFY(applyPage(page));
    QCOMPARE(QByteArray::fromStdString(m_plugin->getConfig()), stored);
}

// Asking twice gives two separate pages, both owned by the parent. The QPointers turn null when
// the parent takes its children with it; afterwards the plug-in must still answer.
void TestIdleWatchConfig::pagesBelongToParent()
{
    QPointer<QWidget> first = makePage();
    QPointer<QWidget> second = makePage();
    QVERIFY(first && second && first != second);
    QCOMPARE(second->parent(), m_parent);
    delete m_parent;
    // Set to null so that cleanup does not delete the parent again.
    m_parent = nullptr;
    QVERIFY(!first && !second);
    // The plug-in keeps no pointer to its pages.
    QVERIFY(!m_plugin->getConfig().size());
}

QTEST_MAIN(TestIdleWatchConfig)
#include "tst_idlewatchconfig.moc"
