// SPDX-License-Identifier: MIT
// A file-dialog preview that shows the selected picture scaled to fit.
#pragma once

#include "wenlowidgets/editfile.h"

#include <QPixmap>

class QLabel;

class WENLOWIDGETS_EXPORT PictPreview : public FilePreview {
    Q_OBJECT
public:
    explicit PictPreview(QWidget* parent = nullptr);
    ~PictPreview() override;

    // Shows the picture, or nothing when the file is not a readable picture.
    void showPreview(const QString& file) override;

    // What the pane shows now; null when it shows nothing.
    QPixmap pixmap() const;

    static constexpr int BoxSize = 200;

private:
    QLabel* m_label;
};
