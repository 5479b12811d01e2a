// SPDX-License-Identifier: MIT
#include "wenlowidgets/pictpreview.h"

#include "wenlowidgets/picturelimits.h"

#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

// Shows a picture file scaled down to fit a fixed square label. The constructor builds that label,
// and showPreview() clears it, checks the file, decodes it and sets the result, so an early return
// leaves the box empty. pixmap() reads back whatever the label then holds.
PictPreview::PictPreview(QWidget* parent) : FilePreview(parent), m_label(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_label->setObjectName(QStringLiteral("lblPicture"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFrameShape(QFrame::StyledPanel);
    m_label->setFixedSize(BoxSize, BoxSize);
}

PictPreview::~PictPreview() = default;

void PictPreview::showPreview(const QString& file)
{
    m_label->clear();
    if (!isLoadablePictureFile(file))
        return;

    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize box = m_label->contentsRect().size().boundedTo(QSize(BoxSize, BoxSize));
    const QSize size = reader.size();
    if (size.isValid()) {
        // A valid QSize may still have a zero side; an unknown size skips this block and is
        // decoded unscaled.
        if (size.isEmpty())
            return;
        // Readers that can decode at a smaller size (JPEG) then skip most of the work.
        if (size.width() > box.width() || size.height() > box.height())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return;
    // Catches pictures whose size was not known before decoding, or that still came out too large.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_label->setPixmap(QPixmap::fromImage(image));
}

QPixmap PictPreview::pixmap() const
{
    return m_label->pixmap();
}
