// SPDX-License-Identifier: MIT
// The home-directory settings page.
#include "storerootconfig.h"
#include "storerootplugin.h"

#include "framework/framework.h"
#include "storerootfixture.h"
#include "wenlocore/wenlocore.h"
#include "wenlowidgets/editfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QSet>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace Wenlo;

namespace {

// Checks the home-directory page and its plain form in this process, without a host. A
// StoreRootWorld supplies the folders and a per-user store; a StoreRootPlugin reads the store and
// the "-b:" option when it is constructed, and a page is then built on that plug-in. Edits stay in
// the widgets until applyPage() moves them into the plug-in's fields, and getConfig() carries them
// on to the store. A saved path or a FixedOption therefore has to be in place before the plug-in
// is made.
const char* const kKey = StoreRootWorld::kKey;

// Answers the "-b:" option with a fixed argument.
class FixedOption : public EventReceiver {
public:
    explicit FixedOption(std::string argument)
        : EventReceiver(EventReceiver::HostPriority), m_argument(std::move(argument))
    {
    }

    // Null leaves the event to other receivers, while a non-null result marks it as answered. The
    // option's name is not looked at, so whatever option is asked for while this object lives gets
    // the same argument.
    void* handleEvent(Event* event) override
    {
        if (event->type != EventCommandLineOption)
            return nullptr;
        // The cast holds only because the type was checked above: the payload is a
        // CommandLineOption for this event alone.
        auto* option = static_cast<CommandLineOption*>(event->payload);
        *option->value = m_argument;
        return option;
    }

private:
    std::string m_argument;
};

// Stands in for a translation file: it marks each text with "T:", so "Form1" becomes "T:Form1",
// and notes the context it was looked up under.
class RecordingTranslator : public QTranslator {
public:
    // A QTranslator without a loaded file counts as empty; this one makes its texts on the fly and
    // has to say otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override
    {
        const QString text = QString::fromUtf8(source);
        contexts[text].insert(QString::fromLatin1(context));
        return QStringLiteral("T:") + text;
    }
    // Source text to the contexts that asked for it. It is mutable because translate() is const,
    // and holds sets so that a lookup under a second, wrong context shows up beside the right one.
    mutable QHash<QString, QSet<QString>> contexts;
};

} // namespace

class TestStoreRootConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void translatedTexts();
    void openedOnDefault();
    void openedOnOwnPath();
    void toggling();
    void apply_data();
    void apply();
    void applyLeavesRegistryAloneAfterOption();
    void okKeepsTheOptionFolder_data();
    void okKeepsTheOptionFolder();
    void pagesFromPlugin();

private:
    // Replaces placeholders such as <home>, <default> and <missing> by the folders of the current
    // world, which lets the data tables name paths that exist only once init() has run.
    QString expand(const QString& text) const { return m_world->expand(text); }
    QString defaultDir() const { return m_world->defaultDir(); }
    void savePath(const QString& path) { m_world->savePath(path); }

    std::unique_ptr<StoreRootWorld> m_world;
    // Declared after m_world and so destroyed before it, the same order cleanup() uses.
    std::unique_ptr<QWidget> m_parent;
};

void TestStoreRootConfig::init()
{
    m_world = std::make_unique<StoreRootWorld>();
    QVERIFY(m_world->isValid());
    m_parent = std::make_unique<QWidget>();
}

void TestStoreRootConfig::cleanup()
{
    // The widgets go first, while the folders and the store they were opened on are still there.
    m_parent.reset();
    m_world.reset();
}

void TestStoreRootConfig::form()
{
    StoreRootConfigBase base;
    QCOMPARE(base.objectName(), QStringLiteral("Form1"));
    QCOMPARE(base.size(), QSize(213, 134));
    QCOMPARE(base.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(base.metaObject()->className(), "StoreRootConfigBase");
    QCOMPARE(base.metaObject()->superClass(), &QWidget::staticMetaObject);
    // Equal counts mean that the form adds no signal, slot, invokable method or property of its
    // own to QWidget.
    QCOMPARE(base.metaObject()->methodCount(), QWidget::staticMetaObject.methodCount());
    QCOMPARE(base.metaObject()->propertyCount(), QWidget::staticMetaObject.propertyCount());

    QCOMPARE(base.chkDefault->objectName(), QStringLiteral("chkDefault"));
    QCOMPARE(base.chkDefault->text(), QStringLiteral("Use &default path"));
    QCOMPARE(base.TextLabel1->objectName(), QStringLiteral("TextLabel1"));
    QCOMPARE(base.TextLabel1->text(), QStringLiteral("Path for config files:"));
    QCOMPARE(base.edtPath->objectName(), QStringLiteral("edtPath"));
    QCOMPARE(base.edtPath->parentWidget(), &base);
    // The plain form leaves the editor in file mode; StoreRootConfig is what turns folder mode on,
    // as openedOnDefault() checks.
    QVERIFY(!base.edtPath->bDirMode);

    auto* layout = qobject_cast<QVBoxLayout*>(base.layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(layout->count(), 4);
    QCOMPARE(layout->itemAt(0)->widget(), base.chkDefault);
    QCOMPARE(layout->itemAt(1)->widget(), base.TextLabel1);
    QCOMPARE(layout->itemAt(2)->widget(), base.edtPath);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(layout->stretch(i), 0);
    // The fourth item is a spacer that can grow in height, so extra room in the dialog goes below
    // the editor and not between the controls.
    QSpacerItem* spacer = layout->itemAt(3)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 20));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    StoreRootConfigBase named(nullptr, "storeRoot");
    QCOMPARE(named.objectName(), QStringLiteral("storeRoot"));
}

void TestStoreRootConfig::translatedTexts()
{
    RecordingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    StoreRootConfigBase base;
    // The texts are fetched while the form is constructed, so they keep their "T:" after the
    // translator is gone.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(base.chkDefault->text(), QStringLiteral("T:Use &default path"));
    QCOMPARE(base.TextLabel1->text(), QStringLiteral("T:Path for config files:"));
    QCOMPARE(base.windowTitle(), QStringLiteral("T:Form1"));
    // Exactly one context is allowed. A text looked up under the derived class's name would miss
    // the entries that translations keep for the form.
    const QSet<QString> form{QStringLiteral("StoreRootConfigBase")};
    for (const char* text : {"Use &default path", "Path for config files:", "Form1"})
        QCOMPARE(translator.contexts.value(QString::fromUtf8(text)), form);
}

void TestStoreRootConfig::openedOnDefault()
{
    StoreRootPlugin plugin(1);
    QVERIFY(plugin.useDefault);
    // Removed after the plug-in was made, so that a folder found at the end can only have come
    // from opening the page.
    QVERIFY(QDir(defaultDir()).removeRecursively());

    StoreRootConfig page(m_parent.get(), &plugin);
    QCOMPARE(page.parentWidget(), m_parent.get());
    QCOMPARE(page.metaObject()->className(), "StoreRootConfig");
    QCOMPARE(page.metaObject()->superClass(), &StoreRootConfigBase::staticMetaObject);
    QVERIFY(isSettingsPage(&page));
    QVERIFY(page.chkDefault->isChecked());
    QVERIFY(!page.edtPath->isEnabled());
    QCOMPARE(page.edtPath->text(), defaultDir());
    QVERIFY(page.edtPath->bDirMode);
    // Showing the default folder creates it again.
    QVERIFY(QFileInfo::exists(defaultDir() + QStringLiteral("/.lock")));
}

void TestStoreRootConfig::openedOnOwnPath()
{
    // The editor shows the path as it was saved, not the default the toggle put there.
    savePath(expand(QStringLiteral("<home>/")));
    // The plug-in reads the saved path in its constructor, so savePath() has to come before it.
    StoreRootPlugin plugin(1);
    StoreRootConfig page(m_parent.get(), &plugin);
    QVERIFY(!page.chkDefault->isChecked());
    QVERIFY(page.edtPath->isEnabled());
    QCOMPARE(page.edtPath->text(), expand(QStringLiteral("<home>/")));
}

void TestStoreRootConfig::toggling()
{
    StoreRootPlugin plugin(1);
    StoreRootConfig page(m_parent.get(), &plugin);
    page.chkDefault->setChecked(false);
    QVERIFY(page.edtPath->isEnabled());
    QCOMPARE(page.edtPath->text(), defaultDir());

    // A folder typed by hand does not survive ticking the box: the editor goes back to the default
    // folder.
    page.edtPath->setText(expand(QStringLiteral("<home>")));
    page.chkDefault->setChecked(true);
    QVERIFY(!page.edtPath->isEnabled());
    QCOMPARE(page.edtPath->text(), defaultDir());
    // Toggling changes nothing in the plug-in until apply().
    QVERIFY(plugin.useDefault);
    QCOMPARE(QString::fromStdString(plugin.path), defaultDir());
}

// The columns "checked" and "typed" go into the widgets before apply; "shown" is the editor's text
// afterwards, and "path" and "useDefault" are what the plug-in then holds. "checked" is also the
// state expected of the box afterwards, since apply does not move it even where a missing folder
// turns useDefault on.
void TestStoreRootConfig::apply_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("useDefault");

    QTest::newRow("box checked") << true << "<home>"
                                 << "<default>"
                                 << "<default>" << true;
    QTest::newRow("own folder") << false << "<home>"
                                << "<home>"
                                << "<home>" << false;
    QTest::newRow("trailing separator shown, not kept") << false << "<home>/"
                                                        << "<home>/"
                                                        << "<home>" << false;
    // One separator is cut and no more: "<home>//" is kept as "<home>/".
    QTest::newRow("only one trailing separator removed") << false << "<home>//"
                                                         << "<home>//"
                                                         << "<home>/" << false;
    QTest::newRow("missing folder: default") << false << "<missing>"
                                             << "<default>"
                                             << "<default>" << true;
    // An empty editor gives the same folder as a ticked box, but counts as a choice: useDefault
    // stays false and the path is written to the store.
    QTest::newRow("empty editor: default as explicit path") << false << ""
                                                            << "<default>"
                                                            << "<default>" << false;
    // Cutting the separator here would leave an empty path, so "/" is kept whole.
    QTest::newRow("root stays root") << false << "/"
                                     << "/"
                                     << "/" << false;
}

void TestStoreRootConfig::apply()
{
    QFETCH(bool, checked);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, path);
    QFETCH(bool, useDefault);

    // Each row starts with a folder already saved, so the rows that end on the default also show
    // that the stored value is deleted.
    savePath(expand(QStringLiteral("<home>")));
    StoreRootPlugin plugin(1);
    StoreRootConfig page(m_parent.get(), &plugin);
    // The box is set before the text because ticking it overwrites the editor. In the first row
    // the editor thus holds "<home>" beside a ticked box, and apply has to put the default back.
    page.chkDefault->setChecked(checked);
    page.edtPath->setText(expand(typed));
    // Opening the page has already created the folder; with it removed here, the check after apply
    // proves that apply creates it too.
    QVERIFY(QDir(defaultDir()).removeRecursively());

    QVERIFY(applyPage(&page));
    QCOMPARE(page.edtPath->text(), expand(shown));
    QCOMPARE(page.chkDefault->isChecked(), checked);
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(plugin.path)), expand(path));
    QCOMPARE(plugin.useDefault, useDefault);
    QVERIFY(plugin.saveToRegistry);
    // Every apply makes sure the default folder is there.
    QVERIFY(QFileInfo::exists(defaultDir() + QStringLiteral("/.lock")));

    // Called for its side effect: this is the step that writes the path to the store or deletes
    // it.
    plugin.getConfig();
    win::DWORD type = 0;
    std::string data;
    const bool stored = m_world->desk.getValue(kKey, "Path", &type, &data);
    QCOMPARE(stored, !useDefault);
    // The stored data includes the terminating null, so a path of 10 characters is read back as
    // 11.
    if (stored)
        QCOMPARE(QString::fromStdString(data), expand(path) + QChar(0));
}

void TestStoreRootConfig::applyLeavesRegistryAloneAfterOption()
{
    savePath(QStringLiteral("/saved/elsewhere"));
    // Has to exist before the plug-in, which asks for the option while it is constructed.
    FixedOption option(expand(QStringLiteral("<home>")).toStdString());
    StoreRootPlugin plugin(1);
    StoreRootConfig page(m_parent.get(), &plugin);
    page.chkDefault->setChecked(true);
    QVERIFY(applyPage(&page));
    QVERIFY(plugin.useDefault);
    QCOMPARE(QString::fromStdString(plugin.path), defaultDir());
    QVERIFY(!plugin.saveToRegistry);
    plugin.getConfig();
    win::DWORD type = 0;
    std::string data;
    QVERIFY(m_world->desk.getValue(kKey, "Path", &type, &data));
    // The value is still as savePath() left it, without the terminating null that a write by the
    // plug-in would have added.
    QCOMPARE(data, std::string("/saved/elsewhere"));
}

// "-" in the first column stands for an empty store.
void TestStoreRootConfig::okKeepsTheOptionFolder_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("option");

    QTest::newRow("nothing saved") << "-"
                                   << "<other>";
    QTest::newRow("another folder saved") << "<home>"
                                          << "<other>";
    QTest::newRow("option with a trailing separator") << "-"
                                                      << "<other>/";
}

// The folder named by "-b:" is shown as a folder of its own; OK on the untouched page keeps
// it for the run and still writes nothing to the registry.
void TestStoreRootConfig::okKeepsTheOptionFolder()
{
    QFETCH(QString, saved);
    QFETCH(QString, option);

    if (saved != QLatin1String("-"))
        savePath(expand(saved));
    // Taken before the plug-in exists, so the comparison at the end covers its construction, the
    // page and the apply.
    const auto before = m_world->registryPath();
    FixedOption given(expand(option).toStdString());
    StoreRootPlugin plugin(1);
    StoreRootConfig page(m_parent.get(), &plugin);
    QVERIFY(!page.chkDefault->isChecked());
    QVERIFY(page.edtPath->isEnabled());
    QCOMPARE(page.edtPath->text(), expand(option));

    QVERIFY(applyPage(&page));
    QVERIFY(!page.chkDefault->isChecked());
    QCOMPARE(page.edtPath->text(), expand(option));
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(plugin.path)),
             expand(QStringLiteral("<other>")));
    QVERIFY(!plugin.useDefault);
    // The separator is put in once, also in the row whose option already ends in one: "<other>/"
    // and "wenlo.conf" give "<other>/wenlo.conf".
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(plugin.fullPath("wenlo.conf"))),
             expand(QStringLiteral("<other>/wenlo.conf")));
    QCOMPARE(plugin.getConfig(), std::string());
    QCOMPARE(m_world->registryPath(), before);
}

void TestStoreRootConfig::pagesFromPlugin()
{
    StoreRootPlugin plugin(1);
    Plugin* asPlugin = &plugin;
    // A QPointer turns null when its widget is deleted, which lets the last check ask about the
    // pages without touching freed memory.
    QPointer<QWidget> first = asPlugin->createConfigWindow(m_parent.get());
    QPointer<QWidget> second = asPlugin->createConfigWindow(m_parent.get());
    QVERIFY(first && second && first != second);
    QVERIFY(first->inherits("StoreRootConfig"));
    QCOMPARE(first->parentWidget(), m_parent.get());
    // The parent owns both pages, so deleting it deletes them while the plug-in they were made by
    // is still alive.
    m_parent.reset();
    QVERIFY(!first && !second);
}

QTEST_MAIN(TestStoreRootConfig)
#include "tst_storerootconfig.moc"
