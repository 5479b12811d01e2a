#include "framework/framework.h"

#include <QApplication>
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

} // namespace Wenlo
