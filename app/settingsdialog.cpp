// SPDX-License-Identifier: MIT
#include "settingsdialog.h"

#include "pluginloader.h"

#include "framework/framework.h"
#include "wenlocore/host.h"
#include "wenlocore/plugin.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

namespace Wenlo {

// Builds the settings dialog from the pages that the created plug-ins supply. Each page sits in a
// holder widget on a stack, and the list row with the same number selects it. OK applies the pages
// in that order, then runs the callback, then closes the dialog; Cancel closes it without applying
// anything.
QDialog* buildSettingsDialog(QWidget* parent, PluginLoader& loader, std::function<void()> applied)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("settingsDialog"));
    dialog->setWindowTitle(i18n("Settings"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("pageList"));
    auto* stack = new QStackedWidget(dialog);
    stack->setObjectName(QStringLiteral("pages"));
    // Shared because the OK handler outlives this function. A QPointer turns null when its page is
    // destroyed, so the handler never holds a dangling pointer.
    auto pages = std::make_shared<std::vector<QPointer<QWidget>>>();
    for (auto& p : loader.plugins()) {
        if (!p->record.plugin)
            continue;
        auto* holder = new QWidget(stack);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* page = p->record.plugin->createConfigWindow(holder);
        if (!page) {
            // The holder is dropped before it joins the stack, which keeps list rows and stack
            // indexes equal: if the second of three plug-ins has no page, the third gets row 1 and
            // index 1.
            delete holder;
            continue;
        }
        layout->addWidget(page);
        stack->addWidget(holder);
        list->addItem(i18n(p->record.info->title));
        pages->push_back(page);
    }
    QObject::connect(list, &QListWidget::currentRowChanged, stack,
                     &QStackedWidget::setCurrentIndex);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                     [dialog, pages, applied = std::move(applied)] {
                         for (const QPointer<QWidget>& page : *pages)
                             applyPage(page.data());
                         applied();
                         dialog->accept();
                     });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->addWidget(list);
    top->addWidget(stack, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    // Done after the connection above, so the selection also reaches the stack. With no pages
    // there is no row to select.
    if (list->count())
        list->setCurrentRow(0);
    list->setMaximumWidth(140);
    return dialog;
}

} // namespace Wenlo
