// SPDX-License-Identifier: MIT
// A path field with a browse button, and the preview pane its file dialog can show.
#pragma once

#include "wenlowidgets/export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QFileDialog;
class QLineEdit;
class QToolButton;

// A pane beside the list of a file dialog that shows what the selected file holds.
class WENLOWIDGETS_EXPORT FilePreview : public QWidget {
    Q_OBJECT
public:
    explicit FilePreview(QWidget* parent = nullptr);
    ~FilePreview() override;

    // The dialog's current file changed; `file` is empty when nothing is selected.
    virtual void showPreview(const QString& file) = 0;
};

// Makes the preview pane for the dialog it is given (its parent).
using FilePreviewFactory = FilePreview* (*)(QWidget* dialog);

class WENLOWIDGETS_EXPORT EditFile : public QWidget {
    Q_OBJECT
public:
    explicit EditFile(QWidget* parent = nullptr, const char* name = nullptr);
    ~EditFile() override;

    void setText(const QString& text);
    QString text() const;

    // Folder the dialog opens in while the field names no existing file or folder.
    void setStartDir(const QString& dir);
    QString startDir() const { return m_startDir; }
    // The dialog's caption; empty keeps the toolkit's own.
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    // A file-dialog filter such as "Graphics(*.png *.jpg)"; several are separated by ";;".
    void setFilter(const QString& filter);
    QString filter() const { return m_filter; }
    // Null shows no preview.
    void setFilePreview(FilePreviewFactory factory);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* browseButton() const { return m_button; }

    // True: the browse button picks a folder; false: a file.
    bool bDirMode = false;

signals:
    void textChanged(const QString& text);

public slots:
    // Opens the dialog (window-modal, without blocking); a path chosen there replaces the text.
    void showFiles();

protected:
    // The dialog showFiles() opens, set up from the field: folder mode, filter, caption,
    // preview and the folder and file to start from. The caller owns it.
    virtual QFileDialog* createDialog();

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
    QString m_startDir;
    QString m_title;
    QString m_filter;
    FilePreviewFactory m_preview = nullptr;
    QPointer<QFileDialog> m_dialog;
};
