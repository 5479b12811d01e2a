// SPDX-License-Identifier: MIT
#include "framework/framework.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMetaMethod>
#include <QPointer>
#include <QWindow>
#include <QWidget>

namespace Wenlo {

namespace {

// The widget the last walk found, kept while nothing can have put another main window
// before it. The walk's order is that of the toolkit's set of widgets, a hash seeded anew
// in every process, so only a single main window has one answer whatever that order: a
// walk that finds two or more keeps nothing, and the next call walks again. Another main
// window joins the single one when it is made or made top-level, and is seen as soon as it
// has a native window (shown, or its handle asked for): that changes the application's list
// of windows, which the cache holds a shared copy of, so the application's list becomes a
// copy of its own and the two no longer share their data. Until then the kept one is the
// answer, which is one of the answers the walk gives for two main windows.
struct MainWindowCache {
    QPointer<QWidget> widget;
    QWindowList windows;
};

MainWindowCache& mainWindowCache()
{
    static MainWindowCache cache;
    return cache;
}

bool isTopLevelMainWindow(const QWidget* w)
{
    return w->isWindow() && w->windowType() != Qt::Desktop && w->inherits("MainWindow");
}

} // namespace

QWidget* findMainWindow()
{
    MainWindowCache& cache = mainWindowCache();
    // Runs at every step of a fade: nothing here allocates.
    if (QWidget* w = cache.widget.data()) {
        if (isTopLevelMainWindow(w)
            && cache.windows.constData() == QGuiApplication::allWindows().constData())
            return w;
    }

    QWidget* first = nullptr;
    int found = 0;
    const QWidgetList list = QApplication::topLevelWidgets();
    for (QWidget* w : list) {
        if (w->inherits("MainWindow") && found++ == 0)
            first = w;
    }
    if (found == 1) {
        cache.widget = first;
        cache.windows = QGuiApplication::allWindows();
    } else {
        cache.widget.clear();
        cache.windows.clear();
    }
    return first;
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
