// SPDX-License-Identifier: MIT
// The Russian translation is complete: every text in the sources (tr(), translate(), designer
// forms, i18n()), every plug-in's name, and every text the running host shows.
#include "host.h"
#include "mainwindow.h"
#include "trayicon.h"
#include "pluginundertest.h"
#include "simdesktopchoice.h"

#include "wenlocore/wenlocore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTranslator>
#include <QXmlStreamReader>

#include <map>
#include <memory>

using namespace Wenlo;

namespace {

// One catalogue entry, keyed by context and source text. Translations holds one string for an
// ordinary message and one per plural form when numerus is set. Entries built from the sources
// only lend their key and numerus flag to the comparison.
struct Message {
    bool numerus = false;
    bool finished = true;
    QStringList translations;
};

using Catalogue = std::map<std::pair<QString, QString>, Message>;

// Reads a Qt Linguist file: (context, source) -> translation.
bool readTs(const QString& path, Catalogue* out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    Message message;
    // The context name comes once and holds for the messages after it, so context outlives a
    // message, while message and source start afresh at each message element. An entry is stored
    // at the closing message tag, and a later one with the same context and source replaces it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                message = Message();
                source.clear();
                message.numerus
                    = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            } else if (name == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                // A finished translation carries no type attribute, so any value at all marks the
                // entry as not finished.
                const auto type = xml.attributes().value(QLatin1String("type"));
                message.finished = type.isEmpty();
                // A plural message holds numerusform child elements here, and readElementText()
                // raises an error on child elements, so its texts are left to the numerusform
                // branch.
                if (!message.numerus)
                    message.translations.append(xml.readElementText());
            } else if (name == QLatin1String("numerusform")) {
                message.translations.append(xml.readElementText());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            (*out)[{context, source}] = message;
        }
    }
    // The loop also ends on malformed XML, because atEnd() turns true on an error. Only this check
    // tells a broken file from a complete one; out may then hold the entries read so far.
    if (xml.hasError()) {
        *error = path + QStringLiteral(": ") + xml.errorString();
        return false;
    }
    return true;
}

// Turns the inside of a C string literal into the text the program sees, so that it can match a
// catalogue key. Backslash n and backslash t become newline and tab; any other escaped character
// stands for itself, as with an escaped quote or backslash.
QString unescapeC(const QString& literal)
{
    QString out;
    for (int i = 0; i < literal.size(); ++i) {
        QChar c = literal[i];
        if (c == QLatin1Char('\\') && i + 1 < literal.size()) {
            const QChar n = literal[++i];
            c = n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('t') ? QChar('\t') : n;
        }
        out += c;
    }
    return out;
}

// The literal texts of i18n() calls: i18n("text") and i18n("singular", "plural", n), each
// literal possibly split into adjacent pieces.
void scanI18n(const QString& dir, Catalogue* out)
{
    // One or more quoted pieces with only white space between them, captured as a single run. An
    // escaped quote does not end a piece. The call pattern uses it twice: group 1 is the first
    // argument, group 2 the optional second literal.
    static const QString literal = QStringLiteral(R"re(((?:"(?:[^"\\]|\\.)*"\s*)+))re");
    static const QRegularExpression call(QStringLiteral(R"re(\bi18n\(\s*)re") + literal
                                         + QStringLiteral(R"re((?:,\s*)re") + literal
                                         + QStringLiteral(R"re(,)?)re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    // Takes the run of pieces apart again and joins their contents: "Add " "contact" gives Add
    // contact.
    auto join = [](const QString& pieces) {
        QString text;
        auto it = piece.globalMatch(pieces);
        while (it.hasNext())
            text += unescapeC(it.next().captured(1));
        return text;
    };
    QDirIterator files(dir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        auto it = call.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            Message msg;
            // A second literal means a plural call, and the plural text is the key:
            // i18n("Message", "%n messages", n) is stored under "%n messages" with numerus set,
            // and "Message" is dropped.
            if (m.hasCaptured(2)) {
                msg.numerus = true;
                (*out)[{QStringLiteral("Wenlo"), join(m.captured(2))}] = msg;
            } else {
                (*out)[{QStringLiteral("Wenlo"), join(m.captured(1))}] = msg;
            }
        }
    }
}

// Lists the placeholders in sorted order, repeats included, so a translation may reorder them but
// not drop or add one: "%1 in %2" and "%2: %1" both give "%1 %2".
QString placeholders(const QString& text)
{
    static const QRegularExpression arg(QStringLiteral("%(\\d|n)"));
    QStringList found;
    auto it = arg.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(0);
    found.sort();
    return found.join(QLatin1Char(' '));
}

// Counts shortcut marks. A doubled ampersand is a literal one and is removed first, so "&Save &&
// close" counts 1.
int mnemonics(const QString& text)
{
    QString t = text;
    t.remove(QStringLiteral("&&"));
    return int(t.count(QLatin1Char('&')));
}

// Names and data that stay as they are in every language ("OK" too: Qt's own Russian keeps it).
bool onlyNames(QString text)
{
    // The names are cut out as whole words, and any Latin letter left over means untranslated
    // text: "Alice (XMPP)" passes, "Alice is online" does not. A new name or sample contact that
    // appears in the windows has to be added to this list.
    static const QRegularExpression names(QStringLiteral(
        "\\b(Wenlo|XMPP|IRC|Alice|Bob|Carol|Dave|Erin|Friends|Work|Windows|XP|http|https|OK)\\b"));
    text.remove(names);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return !text.contains(latin);
}

// Finds a visible top-level window by object name. It returns null when there is none, so callers
// check the result.
QWidget* topLevel(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(objectName) && w->isVisible())
            return w;
    }
    return nullptr;
}

// Appends the texts of root and its visible descendants. Empty strings may be appended too; the
// caller filters them out.
void collect(QWidget* root, QStringList* texts)
{
    // findChildren() searches the whole tree but leaves out root itself, hence the prepend.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // Visibility is judged relative to root, so this works even when root is not on screen.
        // Pages of a stack that are not current, and menus that are not open, count as hidden and
        // are skipped.
        if (!w->isVisibleTo(root) && w != root)
            continue;
        if (!w->toolTip().isEmpty())
            texts->append(w->toolTip());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts->append(b->text());
        if (auto* l = qobject_cast<QLabel*>(w))
            texts->append(l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            texts->append(g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            texts->append(e->placeholderText());
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                texts->append(c->itemText(i));
        }
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                texts->append(list->item(i)->text());
        }
        // Menus and tool bars keep their entries as actions. An action without a tool tip of its
        // own returns one made from its text, so duplicates are normal here.
        for (QAction* a : w->actions()) {
            texts->append(a->text());
            texts->append(a->toolTip());
        }
        if (auto* m = qobject_cast<QMenu*>(w))
            texts->append(m->title());
    }
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so the tests can rely
    // on a loaded, non-empty catalogue.
    void initTestCase()
    {
        QString error;
        QVERIFY2(
            readTs(QStringLiteral(WENLO_SOURCE_DIR "/translations/wenlo_ru.ts"), &russian, &error),
            qPrintable(error));
        QVERIFY(!russian.empty());
    }

    void sourcesAreTranslated()
    {
        QTemporaryDir tmp;
        const QString extracted = tmp.filePath(QStringLiteral("extracted.ts"));
        QProcess lupdate;
        lupdate.setWorkingDirectory(QStringLiteral(WENLO_SOURCE_DIR));
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(WENLO_LUPDATE),
                      {QStringLiteral("-silent"), QStringLiteral("-locations"),
                       QStringLiteral("none"), QStringLiteral("app"), QStringLiteral("host"),
                       QStringLiteral("plugins"), QStringLiteral("framework"),
                       QStringLiteral("-ts"), extracted});
        QVERIFY(lupdate.waitForFinished(60000));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

        Catalogue wanted;
        QString error;
        QVERIFY2(readTs(extracted, &wanted, &error), qPrintable(error));
        const qsizetype fromLupdate = qsizetype(wanted.size());
        for (const char* dir : {"app", "host", "plugins", "framework"})
            scanI18n(QStringLiteral(WENLO_SOURCE_DIR "/") + QLatin1String(dir), &wanted);
        QVERIFY(qsizetype(wanted.size()) > fromLupdate);
        for (const QString& file : TestHarness::pluginFiles()) {
            TestHarness::PluginUnderTest lib(file);
            const PluginDescriptor* info = lib.load() ? lib.info() : nullptr;
            if (!info)
                continue;
            wanted[{QStringLiteral("Wenlo"), QString::fromUtf8(info->title)}] = Message();
            wanted[{QStringLiteral("Wenlo"), QString::fromUtf8(info->description)}] = Message();
        }

        QStringList missing;
        for (const auto& [key, want] : wanted) {
            const QString where
                = key.first + QStringLiteral(": \"") + key.second + QStringLiteral("\"");
            auto it = russian.find(key);
            if (it == russian.end()) {
                missing << where + QStringLiteral(" has no translation");
                continue;
            }
            const Message& have = it->second;
            if (!have.finished || have.translations.isEmpty()
                || have.translations.contains(QString())) {
                missing << where + QStringLiteral(" is not finished");
                continue;
            }
            if (have.numerus != want.numerus || (have.numerus && have.translations.size() != 3)) {
                missing << where + QStringLiteral(" needs the three Russian plural forms");
                continue;
            }
            for (const QString& t : have.translations) {
                if (placeholders(t) != placeholders(key.second))
                    missing << where + QStringLiteral(" loses a placeholder in \"%1\"").arg(t);
                if (mnemonics(t) != mnemonics(key.second))
                    missing << where + QStringLiteral(" has another number of shortcut marks");
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));

        // Texts translated ahead of the code that will show them.
        QStringList ahead;
        for (const auto& [key, have] : russian) {
            if (!wanted.count(key))
                ahead << key.first + QStringLiteral(": ") + key.second;
        }
        if (!ahead.isEmpty())
            qInfo("translated, not yet in the sources:\n%s", qPrintable(ahead.join('\n')));
    }

    // The rows cover the cases where the last digit misleads: 11 takes the same form as 5 although
    // it ends in 1, while 22 goes with 2 and 101 with 1.
    void pluralFormsFollowTheNumber_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QString::fromUtf8("1 сообщение");
        QTest::newRow("2") << 2 << QString::fromUtf8("2 сообщения");
        QTest::newRow("5") << 5 << QString::fromUtf8("5 сообщений");
        QTest::newRow("11") << 11 << QString::fromUtf8("11 сообщений");
        QTest::newRow("22") << 22 << QString::fromUtf8("22 сообщения");
        QTest::newRow("101") << 101 << QString::fromUtf8("101 сообщение");
    }
    void pluralFormsFollowTheNumber()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        // This loads the compiled catalogue from the data directory, not the .ts file the other
        // test reads.
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("wenlo_ru"),
                                QStringLiteral(WENLO_DATA_DIR "/translations")));
        QCoreApplication::installTranslator(&translator);
        const QString got = i18n("Message", "%n messages", unsigned(n));
        // The translator is removed before the comparison, since QCOMPARE leaves the function on a
        // mismatch.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(got, text);
    }

    void everyShownTextIsRussian()
    {
        QTemporaryDir tmp;
        HostOptions options;
        options.pluginFiles = TestHarness::pluginFiles();
        TestHarness::registerSimDesktop();
        options.desktop = QStringLiteral("sim");
        options.configPath = tmp.filePath(QStringLiteral("wenlo.conf"));
        options.language = QStringLiteral("ru");
        Host host(options);
        QVERIFY(host.start());
        QStringList texts;
        MainWindow* w = host.mainWindow();
        host.refreshMenu(1);
        collect(w, &texts);
        texts << w->mainMenu()->title();
        for (QAction* a : w->mainMenu()->actions())
            texts << a->text();
        // The tray icon's tool tip and menu.
        texts << host.tray()->icon()->toolTip().split(QLatin1Char('\n'));
        for (QAction* a : host.tray()->menu()->actions())
            texts << a->text();

        // A message window, through the dialog that asks for the contact.
        QVERIFY(host.runCommand(CmdHostNewContainer));
        auto* chooser = qobject_cast<QDialog*>(topLevel("contactChooser"));
        QVERIFY(chooser);
        texts << chooser->windowTitle();
        collect(chooser, &texts);
        chooser->accept();
        QWidget* chat = topLevel("container");
        QVERIFY(chat);
        texts << chat->windowTitle();
        collect(chat, &texts);

        QDialog* dialog = host.createSettingsDialog();
        dialog->show();
        texts << dialog->windowTitle();
        auto* pages = dialog->findChild<QStackedWidget*>(QStringLiteral("pages"));
        QVERIFY(pages);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            const qsizetype before = texts.size();
            collect(pages->widget(i), &texts);
            QVERIFY2(texts.size() > before, "a settings page showed no text to check");
        }
        collect(dialog, &texts);

        QStringList english;
        for (QString t : texts) {
            t.remove(QLatin1Char('&'));
            if (!t.trimmed().isEmpty() && !onlyNames(t))
                english << t;
        }
        english.removeDuplicates();
        QVERIFY2(
            english.isEmpty(),
            qPrintable(QStringLiteral("shown in English:\n") + english.join(QLatin1Char('\n'))));
        host.stop();
    }

private:
    // Filled once by initTestCase() and only read afterwards.
    Catalogue russian;
};

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
