#include "framework/framework.h"

#include <QApplication>
#include <QLocale>
#include <QMetaMethod>
#include <QWidget>

namespace Wenlo {

QWidget* findMainWindow()
{
    const QWidgetList list = QApplication::topLevelWidgets();
    for (QWidget* w : list) {
        if (w->inherits("MainWindow"))
            return w;
    }
    return nullptr;
}

win::HWND handleOf(QWidget* widget)
{
    return widget ? win::hwndFromId(std::uintptr_t(widget->winId())) : nullptr;
}

bool isSettingsPage(const QObject* page)
{
    if (!page)
        return false;
    const QMetaObject* mo = page->metaObject();
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Slot)
            continue;
        return m.methodSignature() == "apply()" && m.access() == QMetaMethod::Public;
    }
    return false;
}

bool applyPage(QObject* page)
{
    if (!page || page->metaObject()->indexOfSlot("apply()") < 0)
        return false;
    return QMetaObject::invokeMethod(page, "apply", Qt::DirectConnection);
}

QString asciiDigits(const QString& text, const QLocale& locale)
{
    // Qt's digit sets are ten consecutive code points, some outside the 16-bit range.
    const QList<uint> zero = locale.zeroDigit().toUcs4();
    const char32_t zeroDigit = zero.isEmpty() ? U'0' : char32_t(zero.front());
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!minus.isEmpty() && QStringView(text).sliced(i).startsWith(minus)) {
            out += QLatin1Char('-');
            i += minus.size();
            continue;
        }
        if (!plus.isEmpty() && QStringView(text).sliced(i).startsWith(plus)) {
            out += QLatin1Char('+');
            i += plus.size();
            continue;
        }
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                : char32_t(text.at(i).unicode());
        const qsizetype units = pair ? 2 : 1;
        if (c >= zeroDigit && c - zeroDigit < 10)
            out += QLatin1Char(char('0' + (c - zeroDigit)));
        else
            out += QStringView(text).sliced(i, units);
        i += units;
    }
    return out;
}

} // namespace Wenlo
