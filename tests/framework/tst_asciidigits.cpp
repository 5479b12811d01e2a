// SPDX-License-Identifier: MIT
// asciiDigits(): numbers as a widget shows them in a locale, read back in ASCII.
#include "framework/framework.h"

#include <QLocale>
#include <QTest>

using namespace Wenlo;

class TestAsciiDigits : public QObject {
    Q_OBJECT
private slots:
    void inLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("plus"); // the locale's plus sign before the number
        QTest::addColumn<int>("number"); // shown by the locale itself, its minus sign too
        QTest::addColumn<QString>("after"); // text that follows the number, kept as it is
        QTest::addColumn<QString>("ascii");

        // Chakma's digits lie outside the 16-bit range.
        for (const char* name : {"C", "ru_RU", "ar_EG", "fa_IR", "bn_BD", "ccp_BD"}) {
            QTest::addRow("%s: all ten digits", name)
                << name << false << 1234567890 << QString() << QStringLiteral("1234567890");
            QTest::addRow("%s: the locale's minus sign", name)
                << name << false << -305 << QString() << QStringLiteral("-305");
            QTest::addRow("%s: the locale's plus sign", name)
                << name << true << 12 << QString() << QStringLiteral("+12");
        }
        // The code point after each set's 9 is no digit: ARABIC PERCENT SIGN, a letter
        // after the Extended Arabic-Indic 9, a letter after the Bengali 9, and CHAKMA
        // SECTION MARK.
        QTest::newRow("ar_EG: U+066A after the 9")
            << "ar_EG" << false << 42 << QStringLiteral("\u066A") << QStringLiteral("42\u066A");
        QTest::newRow("fa_IR: U+06FA after the 9")
            << "fa_IR" << false << 42 << QStringLiteral("\u06FA") << QStringLiteral("42\u06FA");
        QTest::newRow("bn_BD: U+09F0 after the 9")
            << "bn_BD" << false << 42 << QStringLiteral("\u09F0") << QStringLiteral("42\u09F0");
        QTest::newRow("ccp_BD: U+11140 after the 9")
            << "ccp_BD" << false << 42 << QString::fromUcs4(U"\U00011140")
            << QString::fromUcs4(U"42\U00011140");
        QTest::newRow("ar_EG: ASCII digits and letters stay")
            << "ar_EG" << false << 7 << QStringLiteral(" 19 min") << QStringLiteral("7 19 min");
    }

    void inLocale()
    {
        QFETCH(QString, locale);
        QFETCH(bool, plus);
        QFETCH(int, number);
        QFETCH(QString, after);
        QFETCH(QString, ascii);
        QLocale shown(locale);
        shown.setNumberOptions(QLocale::OmitGroupSeparator);
        const QString text
            = (plus ? shown.positiveSign() : QString()) + shown.toString(number) + after;
        QCOMPARE(asciiDigits(text, shown), ascii);
    }
};

QTEST_MAIN(TestAsciiDigits)
#include "tst_asciidigits.moc"
