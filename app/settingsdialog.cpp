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
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

namespace Wenlo {

namespace {

// The dialog's size: what its contents ask for, within the work area of its screen.
void fitToScreen(QDialog* dialog)
{
    QScreen* screen = dialog->parentWidget() ? dialog->parentWidget()->screen() : dialog->screen();
    if (!screen)
        return;
    dialog->ensurePolished();
    const QSize wanted = dialog->sizeHint();
    // The window manager's frame is not known before the dialog is shown: room for a
    // usual one is left.
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    dialog->resize(wanted.boundedTo(room).expandedTo(dialog->minimumSizeHint().boundedTo(room)));
}

} // namespace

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
    auto pages = std::make_shared<std::vector<QPointer<QWidget>>>();
    for (auto& p : loader.plugins()) {
        if (!p->record.plugin)
            continue;
        auto* holder = new QWidget(stack);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* page = p->record.plugin->createConfigWindow(holder);
        if (!page) {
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
    // The pages scroll where the screen is too small for them (a scaled one leaves few
    // pixels), so that the dialog, its buttons included, always fits the work area.
    auto* pageArea = new QScrollArea(dialog);
    pageArea->setObjectName(QStringLiteral("pageArea"));
    pageArea->setWidget(stack);
    pageArea->setWidgetResizable(true);
    pageArea->setFrameShape(QFrame::NoFrame);
    auto* top = new QHBoxLayout;
    top->addWidget(list);
    top->addWidget(pageArea, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    if (list->count())
        list->setCurrentRow(0);
    // As wide as its longest name, whatever the font and the translation.
    list->setFixedWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                        + list->verticalScrollBar()->sizeHint().width());
    fitToScreen(dialog);
    return dialog;
}

} // namespace Wenlo
