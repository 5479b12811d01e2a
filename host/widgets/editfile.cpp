// SPDX-License-Identifier: MIT
#include "wenlowidgets/editfile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

// Backs a path field whose browse button opens a file dialog, optionally with a preview pane.
// showFiles() gets the dialog from createDialog(), which reads the field's text, mode, filter and
// start folder at that moment, so later setter calls leave an open dialog alone. The chosen path
// comes back through setText(), so a change is announced by textChanged() as typing would be. With
// a preview, fitToTexts() redistributes the widths once the dialog runs and again after folder
// loads.
FilePreview::FilePreview(QWidget* parent) : QWidget(parent) {}

FilePreview::~FilePreview() = default;

namespace {

// Qt's dialog sizes its columns for a wide list with short texts. Beside a preview the
// size, type and date (which are short) get the width of their texts and the name the
// rest; the places list gets the width of its entries.
void fitToTexts(QFileDialog* dialog)
{
    auto* view = dialog->findChild<QTreeView*>();
    if (view && view->isVisible()) {
        QHeaderView* header = view->header();
        int others = 0;
        // Column 0 is the name, which gets what the other visible columns leave over.
        for (int column = 1; column < header->count(); ++column) {
            if (view->isColumnHidden(column))
                continue;
            view->resizeColumnToContents(column);
            others += header->sectionSize(column);
        }
        // Too narrow a list gives the name a third and scrolls.
        view->setColumnWidth(
            0, std::max(view->viewport()->width() - others, view->viewport()->width() / 3));
    }
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = places ? qobject_cast<QSplitter*>(places->parentWidget()) : nullptr;
    // This relies on the inner structure of Qt's dialog, so each part is checked; where it
    // differs, the places list keeps its width.
    if (places && splitter && splitter->count() == 2 && splitter->widget(0) == places) {
        const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth()
            + places->verticalScrollBar()->sizeHint().width();
        const QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Only widens the list, and only if the files keep more than half: with 150 wanted, a
        // total of 600 becomes 150 and 450, while a total of 280 stays as it is.
        if (sizes.value(0) < wanted && total > 2 * wanted)
            splitter->setSizes({wanted, total - wanted});
    }
}

} // namespace

EditFile::EditFile(QWidget* parent, const char* name)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    if (name)
        setObjectName(QLatin1String(name));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_edit->setObjectName(QStringLiteral("edtFile"));
    m_button->setObjectName(QStringLiteral("btnBrowse"));
    m_button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_button->setToolTip(tr("Browse"));
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_edit, &QLineEdit::textChanged, this, &EditFile::textChanged);
    connect(m_button, &QToolButton::clicked, this, &EditFile::showFiles);
}

EditFile::~EditFile() = default;

void EditFile::setText(const QString& text)
{
    m_edit->setText(text);
}

QString EditFile::text() const
{
    return m_edit->text();
}

void EditFile::setStartDir(const QString& dir)
{
    m_startDir = dir;
}

void EditFile::setTitle(const QString& title)
{
    m_title = title;
}

void EditFile::setFilter(const QString& filter)
{
    m_filter = filter;
}

void EditFile::setFilePreview(FilePreviewFactory factory)
{
    m_preview = factory;
}

void EditFile::showFiles()
{
    // m_dialog turns null by itself when the dialog is deleted. While one is open, another click
    // brings it to the front instead of opening a second.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    QFileDialog* dialog = createDialog();
    // An override of createDialog() may return null, and then nothing opens.
    if (!dialog)
        return;
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!file.isEmpty())
            setText(QDir::toNativeSeparators(file));
    });
    dialog->open();
}

QFileDialog* EditFile::createDialog()
{
    auto* dialog = new QFileDialog(this);
    // The preview goes into the dialog's own layout, which only Qt's dialog has.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!m_title.isEmpty())
        dialog->setWindowTitle(m_title);
    if (bDirMode) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (!m_filter.isEmpty())
            dialog->setNameFilter(m_filter);
    }

    // In folder mode an existing folder is opened itself. Otherwise an absolute path opens its
    // parent folder if that exists, and is selected if it exists too: for /a/b/new.txt with only
    // /a/b present, the dialog opens /a/b with nothing selected. Any other text falls through to
    // the start folder.
    const QString current = QDir::fromNativeSeparators(text());
    const QFileInfo info(current);
    if (!current.isEmpty() && bDirMode && info.isDir()) {
        dialog->setDirectory(info.absoluteFilePath());
    } else if (!current.isEmpty() && info.isAbsolute() && info.absoluteDir().exists()) {
        dialog->setDirectory(info.absolutePath());
        if (info.exists())
            dialog->selectFile(info.fileName());
    } else if (!m_startDir.isEmpty()) {
        dialog->setDirectory(QDir::fromNativeSeparators(m_startDir));
    }

    if (m_preview && !bDirMode) {
        if (FilePreview* preview = m_preview(dialog)) {
            preview->setParent(dialog);
            // The dialog's own size has no room for a column more: without more width the
            // file list and its labels would be squeezed until their texts are cut.
            const QSize before = dialog->size();
            // The pane takes a new column past the last one and spans all rows, so no existing
            // cell is disturbed.
            if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
                grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
            else if (dialog->layout())
                dialog->layout()->addWidget(preview);
            // A style may answer -1 when it has no single spacing value; that must not narrow the
            // dialog.
            const int spacing
                = std::max(0, dialog->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
            dialog->resize(before.width() + preview->sizeHint().width() + spacing, before.height());
            // The file list fills as its folder is read, also after the user changes it.
            QPointer<QFileDialog> guard(dialog);
            // Queued, so the fitting runs from the event loop and not inside the model's signal.
            // With the dialog as context, a pending call is dropped once the dialog is gone.
            if (auto* model = dialog->findChild<QFileSystemModel*>())
                connect(
                    model, &QFileSystemModel::directoryLoaded, dialog,
                    [guard] { fitToTexts(guard); }, Qt::QueuedConnection);
            // The first fit waits for the event loop, since fitToTexts() skips a file list that is
            // not visible yet.
            QTimer::singleShot(0, dialog, [guard] { fitToTexts(guard); });
            connect(dialog, &QFileDialog::currentChanged, preview, &FilePreview::showPreview);
            // selectFile() ran before currentChanged was connected, so the initial file has to be
            // shown explicitly.
            if (info.isFile())
                preview->showPreview(info.absoluteFilePath());
        }
    }
    return dialog;
}
