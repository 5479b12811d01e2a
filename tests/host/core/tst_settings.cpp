// SPDX-License-Identifier: MIT
#include "wenlocore/settings.h"

#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace Wenlo;

// Texts in settings records are arrays from new[]: counting the live ones shows a text that
// was replaced or freed without its delete[], in every build and not only under the leak check.
static std::atomic<long> g_liveArrays{0};

// Replaces the array form for the whole program, so texts allocated by the settings code are
// counted as well as those made here. The count rises only once memory is in hand, so a throw
// leaves it unchanged.
void* operator new[](std::size_t size)
{
    // malloc(0) may return null, which the next line would take for a lack of memory, while new[]
    // of no elements must still give a pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    ++g_liveArrays;
    return p;
}

// Null returns before the count is touched: deleting it is legal, and it was never counted, so
// lowering the count would hide a leak elsewhere.
void operator delete[](void* p) noexcept
{
    if (!p)
        return;
    --g_liveArrays;
    std::free(p);
}

// The compiler may pick this sized form when it knows the size. It hands over to the unsized form
// so that a block is counted off exactly once.
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete[](p);
}

namespace {

// The rows stand in the order of the fields of Record, because load_data gets just this table and
// the record's address. The last number of a row is its default; for a text it is the address of
// the string, or 0 for none. The row with a null name ends the table, whose length is not passed.
const DataDef sampleTable[] = {
    {"Text", DataText, 1, 0},
    {"Named", DataText, 1, reinterpret_cast<std::uintptr_t>("default")},
    {"Number", DataUnsigned, 1, 60},
    {"Flag", DataBool, 1, 1},
    {"Other", DataBool, 1, 0},
    {nullptr, 0, 0, 0},
};

struct Record {
    Data Text;
    Data Named;
    Data Number;
    Data Flag;
    Data Other;
};

// Ties free_data to the scope: a failing QCOMPARE returns from the test at once, and the texts
// must be freed on that path too, or later counts would be harder to trust.
struct Loaded {
    Record r;
    explicit Loaded(const char* text) { load_data(sampleTable, &r, text); }
    ~Loaded() { free_data(sampleTable, &r); }
};

// A null text becomes a null QString, which compares equal to an empty one. Tests that care about
// the difference look at the pointer itself.
QString text(const Data& d)
{
    return d.ptr ? QString::fromUtf8(d.ptr) : QString();
}

// The defaults as they appear in memory, not as the table spells them: Text's 0 is a null pointer
// and Flag's 1 is DataTrue.
bool isDefault(const Record& r)
{
    return !r.Text.ptr && r.Named.ptr && std::strcmp(r.Named.ptr, "default") == 0
        && r.Number.value == 60 && r.Flag.value == DataTrue && r.Other.value == 0;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaults_data()
    {
        // The separate "null" column is needed because constData() of a null QByteArray still
        // points to an empty string, so the input alone could not produce a null pointer.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("null");
        QTest::newRow("null text") << QByteArray() << true;
        QTest::newRow("empty text") << QByteArray("") << false;
        QTest::newRow("unrelated keys") << QByteArray("Foo=1\nBar=\"x\"\n") << false;
    }

    void defaults()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, null);
        Loaded l(null ? nullptr : input.constData());
        QVERIFY(isDefault(l.r));
        // A row that equals its default is not written, so an untouched record saves as nothing.
        QCOMPARE(save_data(sampleTable, &l.r), std::string());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("picture.png");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\"");
        QTest::newRow("backslashes") << QStringLiteral("C:\\Users\\me\\");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\n");
        QTest::newRow("non-ASCII") << QStringLiteral("Привет, wörld ✓");
        QTest::newRow("equals and hash") << QStringLiteral("a=b # c");
        QTest::newRow("lone quote") << QStringLiteral("\"");
    }

    void roundTrip()
    {
        QFETCH(QString, value);
        Record r;
        // Loading from null fills in the defaults first, so that set_str below finds valid slots
        // to replace.
        load_data(sampleTable, &r, nullptr);
        set_str(&r.Text.ptr, value.toUtf8().constData());
        set_str(&r.Named.ptr, nullptr); // differs from its default: empty
        r.Number.value = 0xFFFFFFFFu;
        r.Flag.value = 0;
        r.Other.value = DataTrue;
        const std::string saved = save_data(sampleTable, &r);
        Loaded back(saved.c_str());
        QCOMPARE(text(back.r.Text), value);
        QVERIFY(!back.r.Named.ptr);
        QCOMPARE(back.r.Number.value, 0xFFFFFFFFu);
        QCOMPARE(back.r.Flag.value, 0u);
        QCOMPARE(back.r.Other.value, DataTrue);
        // Saving what was read back must give the same bytes, so repeated loads and saves cannot
        // slowly alter the text.
        QCOMPARE(save_data(sampleTable, &back.r), saved);
        // This record is not a Loaded, so it is freed by hand; the pointer must be null
        // afterwards, which also makes a reload possible.
        free_data(sampleTable, &r);
        QVERIFY(!r.Text.ptr);
    }

    void onlyChangedRowsInTableOrder()
    {
        // The input names Other before Number, and the output must turn them round to follow the
        // table. The other three rows keep their defaults and stay out.
        Loaded l("Other=true\nNumber=5\n");
        QCOMPARE(save_data(sampleTable, &l.r), std::string("Number=5\nOther=true\n"));
    }

    void booleansStoredAllBitsSet()
    {
        Loaded l("Other=true\nFlag=false");
        QCOMPARE(l.r.Other.value, DataTrue);
        QCOMPARE(l.r.Flag.value, 0u);
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expectText");
        QTest::addColumn<uint>("expectNumber");

        QTest::newRow("missing =") << QByteArray("Number 5\nText \"x\"") << QString() << 60u;
        QTest::newRow("empty key") << QByteArray("=5\n") << QString() << 60u;
        // Keys match whole and by case: neither "Numbers" nor "number" sets Number, so 60 stays.
        QTest::newRow("unknown key") << QByteArray("Numbers=5\nnumber=6") << QString() << 60u;
        // An open quote ends with its line instead of swallowing the next one, so Number=5 still
        // counts.
        QTest::newRow("unterminated quote")
            << QByteArray("Text=\"abc\nNumber=5") << QString() << 5u;
        QTest::newRow("text without quotes") << QByteArray("Text=abc") << QString() << 60u;
        QTest::newRow("text after closing quote") << QByteArray("Text=\"a\"b") << QString() << 60u;
        QTest::newRow("unknown escape") << QByteArray("Text=\"a\\qb\"") << QString() << 60u;
        QTest::newRow("number with letters") << QByteArray("Number=12ab") << QString() << 60u;
        QTest::newRow("negative number") << QByteArray("Number=-1") << QString() << 60u;
        // 4294967296 is 2^32 and would wrap to 0 in 32 bits; the expected 60 shows that it is
        // refused instead.
        QTest::newRow("number past 32 bits") << QByteArray("Number=4294967296") << QString() << 60u;
        // Larger than 2^64 too, so a 64-bit sum that wraps before the range check would be caught
        // here.
        QTest::newRow("number far past 32 bits")
            << QByteArray("Number=99999999999999999999") << QString() << 60u;
        QTest::newRow("largest number")
            << QByteArray("Number=4294967295") << QString() << 4294967295u;
        QTest::newRow("empty number") << QByteArray("Number=") << QString() << 60u;
        QTest::newRow("CRLF line ends")
            << QByteArray("Text=\"a b\"\r\nNumber=7\r\n") << QStringLiteral("a b") << 7u;
        // The length is given because the constructor would otherwise stop at the first NUL: 9 + 1
        // + 9 bytes and the literal's own terminator make 20. load_data gets a bare pointer, so it
        // sees the first line alone.
        QTest::newRow("embedded NUL ends the text")
            << QByteArray("Number=8\n\0Number=9\n", 20) << QString() << 8u;
        QTest::newRow("last one wins") << QByteArray("Number=1\nNumber=2") << QString() << 2u;
        QTest::newRow("blank and junk lines")
            << QByteArray("\n\n===\n\"\nNumber=3\n") << QString() << 3u;
        // A value of 1 MiB; the Number line after it shows that reading goes on past such a line.
        QByteArray longLine = "Text=\"" + QByteArray(1 << 20, 'x') + "\"\nNumber=4";
        QTest::newRow("very long line") << longLine << QString(1 << 20, QLatin1Char('x')) << 4u;
        QTest::newRow("very long junk line")
            << QByteArray(1 << 20, '=') + "\nNumber=4" << QString() << 4u;
    }

    void malformed()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expectText);
        QFETCH(uint, expectNumber);
        Loaded l(input.constData());
        QCOMPARE(text(l.r.Text), expectText);
        QCOMPARE(l.r.Number.value, expectNumber);
        // Rows the text did not set readably keep their defaults.
        QCOMPARE(text(l.r.Named), QStringLiteral("default"));
        QCOMPARE(l.r.Flag.value, DataTrue);
    }

    void textsReplacedOnLoadAreFreed_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("named");
        QTest::newRow("default replaced") << QByteArray("Named=\"other\"") << "other";
        QTest::newRow("default emptied") << QByteArray("Named=\"\"") << QString();
        // Named goes from its default to "one" to "two", while Text starts from null, so both
        // kinds of first replacement are followed by a second.
        QTest::newRow("replaced twice")
            << QByteArray("Named=\"one\"\nText=\"t\"\nNamed=\"two\"\nText=\"u\"") << "two";
        QTest::newRow("malformed after a good one")
            << QByteArray("Named=\"kept\"\nNamed=\"broken") << "kept";
    }

    void textsReplacedOnLoadAreFreed()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, named);
        // Taken after the fetches, so that only what the block below allocates and frees can move
        // the count.
        const long before = g_liveArrays;
        {
            Loaded l(input.constData());
            QCOMPARE(text(l.r.Named), named);
            // A record freed and loaded again, then a text set over the loaded one.
            free_data(sampleTable, &l.r);
            // The destructor of Loaded later frees what this second load allocated; the first set
            // is already gone.
            load_data(sampleTable, &l.r, input.constData());
            QCOMPARE(text(l.r.Named), named);
            set_str(&l.r.Named.ptr, "set");
            QCOMPARE(text(l.r.Named), QStringLiteral("set"));
        }
        // Above zero means a text was lost, below zero that one was deleted too often. The inner
        // block has ended, so the record is already freed.
        QCOMPARE(g_liveArrays - before, 0L);
    }

    void setStrOwnsACopy()
    {
        char* slot = nullptr;
        char buffer[] = "first";
        set_str(&slot, buffer);
        // Changing the source afterwards shows that the slot holds a copy and not the caller's
        // pointer.
        buffer[0] = 'X';
        QCOMPARE(QByteArray(slot), QByteArray("first"));
        // The source is the very text being replaced, so the copy has to be made before the old
        // array is deleted.
        set_str(&slot, slot); // replacing a text with itself is safe
        QCOMPARE(QByteArray(slot), QByteArray("first"));
        // An empty text is stored as null and the old array is freed, which is why this test needs
        // no clean-up.
        set_str(&slot, "");
        QVERIFY(!slot);
    }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
