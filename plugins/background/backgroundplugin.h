// SPDX-License-Identifier: MIT
// Paints the user's picture behind the contact list, in one of six placements.
#pragma once

#include "wenlocore/event.h"
#include "wenlocore/plugin.h"
#include "wenlocore/settings.h"

#include <QImage>
#include <QPixmap>

struct BackgroundData {
    Wenlo::Data Background; // picture file, 8-bit file-name encoding; null: none
    Wenlo::Data Position; // placement, BackgroundPlugin::Mode
    Wenlo::Data Margin; // icon margin handed back to the list
};

class BackgroundPlugin : public Wenlo::Plugin, public Wenlo::EventReceiver {
public:
    enum Mode : unsigned {
        ContactLeft = 0,
        ContactScale = 1,
        WindowLeftTop = 2,
        WindowLeftBottom = 3,
        WindowLeftCenter = 4,
        WindowScale = 5,
    };

    BackgroundPlugin(unsigned base, const char* settings);
    ~BackgroundPlugin() override;

    QWidget* createConfigWindow(QWidget* parent) override;
    std::string getConfig() override;
    void* handleEvent(Wenlo::Event* event) override;

    // Reads the picture named by Background afresh and asks the list to repaint (unless
    // no file is set).
    void loadPicture();
    // The picture at exactly width x height, converted for drawing; kept until another size
    // is asked for. Null while there is no picture.
    const QPixmap& scaledPixmap(int width, int height);

    BackgroundData data;
    QImage picture;
    QPixmap scaledPicture;

private:
    // The sizes of picture and scaledPicture, kept beside them by loadPicture() and
    // scaledPixmap(): every row the list paints needs them.
    QSize m_pictureSize;
    QSize m_scaledSize;
};
