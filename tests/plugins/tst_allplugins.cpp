// SPDX-License-Identifier: MIT
// Every plug-in library built, created in the host on the simulated desktop with settings
// texts that are broken in every way the settings reader knows about: it starts, its
// settings text reads back into the same text, and a row it could not read keeps its
// default (so a text that was all bad gives an empty settings text back).
#include "hostharness.h"

#include "wenlocore/settings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <vector>

using namespace Wenlo;

namespace {

struct Key {
    const char* name;
    unsigned type;
};

// The settings tables of the libraries, as their keys and types.
const std::map<QString, std::vector<Key>>& knownKeys()
{
    static const std::map<QString, std::vector<Key>> keys = {
        // Keeps its setting in the registry; its settings text is always empty.
        {QStringLiteral("__storeroot"), {}},
        {QStringLiteral("idlewatch"),
         {{"AwayTime", DataUnsigned},
          {"EnableAway", DataBool},
          {"NATime", DataUnsigned},
          {"EnableNA", DataBool},
          {"DisableAlert", DataBool}}},
        {QStringLiteral("background"),
         {{"Background", DataText}, {"Position", DataUnsigned}, {"Margin", DataUnsigned}}},
        {QStringLiteral("transparent"), {{"Transparency", DataUnsigned}, {"IfInactive", DataBool}}},
        {QStringLiteral("update"), {{"Time", DataUnsigned}}},
        {QStringLiteral("keepabove"),
         {{"KeepAbove", DataBool}, {"InTask", DataBool}, {"ContainerKeepAbove", DataBool}}},
        {QStringLiteral("edgebar"),
         {{"AutoHide", DataBool}, {"State", DataUnsigned}, {"Height", DataUnsigned}}},
    };
    return keys;
}

// A value each type reads that differs from every default in the tables.
QByteArray goodValue(const Key& key)
{
    switch (key.type) {
    case DataText:
        return "\"/no/such/picture.png\"";
    case DataBool:
        return "false";
    default:
        return "7";
    }
}

// One line per key; keys stand in for a library without any, so that it still gets
// the same texts.
QByteArray lines(const std::vector<Key>& keys, const std::function<QByteArray(const Key&)>& line,
                 const char* end = "\n")
{
    static const std::vector<Key> stand = {{"Path", DataText}, {"Count", DataUnsigned}};
    QByteArray text;
    for (const Key& k : keys.empty() ? stand : keys)
        text += line(k) + end;
    return text;
}

enum Expect {
    Defaults, // nothing readable: the settings text comes back empty
    SameAs, // as created from `reference`
    ReadsBack, // readable values that the library may adjust: only the round trip holds
};

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestAllPlugins : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyLibraryIsKnown();
    void badSettings_data();
    void badSettings();

private:
    QTemporaryDir m_dir;
};

void TestAllPlugins::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The default home directory is made below the configuration folder.
    TestHarness::useConfigHomeIn(m_dir);
    QVERIFY2(!TestHarness::pluginFiles().isEmpty(), WENLO_PLUGIN_DIR);
}

void TestAllPlugins::everyLibraryIsKnown()
{
    // A library without an entry here would be tried with stand-in keys only.
    for (const QString& file : TestHarness::pluginFiles()) {
        const QString name = QFileInfo(file).completeBaseName();
        QVERIFY2(knownKeys().count(name), qPrintable(name + QStringLiteral(": keys unknown")));
    }
}

void TestAllPlugins::badSettings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QByteArray>("reference");

    for (const QString& file : TestHarness::pluginFiles()) {
        const QString name = QFileInfo(file).completeBaseName();
        const auto known = knownKeys().find(name);
        const std::vector<Key> keys
            = known != knownKeys().end() ? known->second : std::vector<Key>{};
        const QByteArray good
            = lines(keys, [](const Key& k) { return k.name + QByteArray("=") + goodValue(k); });
        const auto row = [&](const char* what, const QByteArray& text, Expect expect,
                             const QByteArray& reference = QByteArray()) {
            QTest::addRow("%s: %s", qPrintable(name), what) << file << text << expect << reference;
        };

        row("empty text", "", Defaults);
        row("missing =", lines(keys, [](const Key& k) { return k.name + (' ' + goodValue(k)); }),
            Defaults);
        row("unknown key",
            lines(keys,
                  [](const Key& k) {
                      return QByteArray(k.name).toLower() + '=' + goodValue(k) + '\n' + k.name
                          + "s=" + goodValue(k) + "\n " + k.name + '=' + goodValue(k);
                  }),
            Defaults);
        row("unterminated quote",
            lines(keys, [](const Key& k) { return k.name + QByteArray("=\"abc"); }), Defaults);
        row("number with letters",
            lines(keys, [](const Key& k) { return k.name + QByteArray("=12ab"); }), Defaults);
        row("number past 32 bits",
            lines(keys, [](const Key& k) { return k.name + QByteArray("=4294967296"); }), Defaults);
        row("CRLF line ends",
            lines(
                keys, [](const Key& k) { return k.name + QByteArray("=") + goodValue(k); }, "\r\n"),
            SameAs, good);
        // The text ends at the zero: what follows it is never seen.
        row("embedded NUL", QByteArray("\0", 1) + good, Defaults);
        row("NUL after a good text",
            good + QByteArray("\0", 1)
                + lines(keys, [](const Key& k) { return k.name + QByteArray("=1"); }),
            SameAs, good);
        row("very long line",
            lines(keys,
                  [](const Key& k) { return k.name + QByteArray("=") + QByteArray(1 << 20, '9'); }),
            Defaults);
        row("very long junk line", QByteArray(1 << 20, '=') + '\n' + QByteArray(1 << 20, '"'),
            Defaults);
        row("binary junk", QByteArray("\x01\x02\xff\xfe=\x80\n\x7f[]\n", 11), Defaults);

        // Each type's own bad values.
        row("bad values for the type",
            lines(keys,
                  [](const Key& k) {
                      QByteArrayList bad;
                      if (k.type == DataText)
                          bad = {"unquoted", "\"a\"b", "\"a\\qb\"", "\"", "'single'"};
                      else if (k.type == DataBool)
                          bad = {"yes", "TRUE", "2", "", "true ", "-1"};
                      else
                          bad = {"-1", "0x10", " 5", "5 ", "+5", "", "1e3", "\xd9\xa1\xd9\xa2"};
                      QByteArray out;
                      for (const QByteArray& v : bad)
                          out += k.name + ('=' + v) + '\n';
                      return out;
                  }),
            Defaults);
        row("edge values",
            lines(keys,
                  [](const Key& k) {
                      if (k.type == DataText)
                          return k.name + ("=\"" + QByteArray(70000, 'p') + "\"");
                      if (k.type == DataBool)
                          return k.name + QByteArray("=0\n") + k.name + "=1";
                      return k.name + QByteArray("=4294967295");
                  }),
            ReadsBack);
        row("zero values",
            lines(keys,
                  [](const Key& k) {
                      return k.name + QByteArray(k.type == DataText ? "=\"\"" : "=0");
                  }),
            ReadsBack);
    }
}

void TestAllPlugins::badSettings()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(Expect, expect);
    QFETCH(QByteArray, reference);

    Host host(TestHarness::simHostOptions(m_dir.filePath(QStringLiteral("wenlo.conf"))));
    QVERIFY(host.start());
    QString error;
    LoadedPlugin* p = host.loader().load(file, &error);
    QVERIFY2(p, qPrintable(error));

    // As the host hands it over: the text up to its first zero byte.
    const auto configFrom = [&](const std::string& settings, std::string* config) {
        if (!host.loader().create(*p, settings))
            return false;
        QTest::qWait(0);
        *config = p->record.plugin->getConfig();
        host.loader().destroyAll();
        return true;
    };
    std::string first;
    QVERIFY2(configFrom(text.toStdString(), &first), "the plug-in declined to start");
    std::string again;
    QVERIFY(configFrom(first, &again));
    QCOMPARE(QByteArray::fromStdString(again), QByteArray::fromStdString(first));
    if (expect == Defaults) {
        QCOMPARE(QByteArray::fromStdString(first), QByteArray());
    } else if (expect == SameAs) {
        std::string expected;
        QVERIFY(configFrom(reference.toStdString(), &expected));
        QCOMPARE(QByteArray::fromStdString(first), QByteArray::fromStdString(expected));
        // The reference values all differ from the defaults: they were read.
        const auto known = knownKeys().find(QFileInfo(file).completeBaseName());
        if (known != knownKeys().end() && !known->second.empty())
            QVERIFY(!expected.empty());
    }
    host.stop();
}

QTEST_MAIN(TestAllPlugins)
#include "tst_allplugins.moc"
