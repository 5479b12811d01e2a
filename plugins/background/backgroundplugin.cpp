// SPDX-License-Identifier: MIT
#include "backgroundplugin.h"

#include "bkgndcfg.h"
#include "picturefile.h"

#include "framework/module.h"
#include "wenlocore/paint.h"

#include <QFile>
#include <QPainter>
#include <QWidget>

using namespace Wenlo;

namespace {

const DataDef backgroundTable[] = {
    {"Background", DataText, 1, 0},
    {"Position", DataUnsigned, 1, 0},
    {"Margin", DataUnsigned, 1, 0},
    {nullptr, 0, 0, 0},
};

// Rows below or beside a picture smaller than the list would cost a draw each that paints
// nothing. A source of no width or height is not one: the painter takes it as reaching to
// the picture's edge.
bool missesPicture(const QRect& source, const QSize& picture)
{
    return source.width() > 0 && source.height() > 0
        && (source.x() >= picture.width() || source.y() >= picture.height()
            || source.x() + source.width() <= 0 || source.y() + source.height() <= 0);
}

} // namespace

WENLO_PLUGIN_DESCRIPTOR("Background", "Plugin provides background pictures for user list",
                        createPlugin<BackgroundPlugin>, 0x04)

BackgroundPlugin::BackgroundPlugin(unsigned base, const char* settings)
    : Plugin(base), EventReceiver(DefaultPriority)
{
    // Qt's JPEG reader is an image-format plug-in that the toolkit loads when a picture or
    // the settings page first asks for it: there is nothing to register beforehand, and
    // loading every format's plug-in here would only lengthen the host's start.
    load_data(backgroundTable, &data, settings);
    loadPicture();
}

BackgroundPlugin::~BackgroundPlugin()
{
    free_data(backgroundTable, &data);
    scaledPicture = QPixmap();
    picture = QImage();
}

QWidget* BackgroundPlugin::createConfigWindow(QWidget* parent)
{
    return new BkgndCfg(parent, this);
}

std::string BackgroundPlugin::getConfig()
{
    return save_data(backgroundTable, &data);
}

void BackgroundPlugin::loadPicture()
{
    picture = QImage();
    scaledPicture = QPixmap();
    m_pictureSize = QSize();
    m_scaledSize = QSize();
    if (!data.Background.ptr || !*data.Background.ptr)
        return;
    picture = Background::readPicture(QFile::decodeName(data.Background.ptr));
    m_pictureSize = picture.size();
    Event repaint(EventRepaintList);
    repaint.process();
}

const QPixmap& BackgroundPlugin::scaledPixmap(int width, int height)
{
    if (m_pictureSize.isEmpty())
        return scaledPicture;
    const QSize size(width, height);
    if (m_scaledSize == size)
        return scaledPicture;
    // An empty size has nothing to draw; the cached size stays for the next paint.
    if (size.isEmpty()) {
        static const QPixmap none;
        return none;
    }
    if (m_pictureSize == size)
        scaledPicture = QPixmap::fromImage(picture);
    else
        scaledPicture = QPixmap::fromImage(
            picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_scaledSize = scaledPicture.size();
    return scaledPicture;
}

void* BackgroundPlugin::handleEvent(Event* event)
{
    if (event->type != EventPaintListBackground)
        return nullptr;
    auto* p = static_cast<PaintListBackground*>(event->payload);
    if (!p || !p->painter || m_pictureSize.isEmpty())
        return nullptr;

    // Runs for every row the list paints: the list's size is read only where it counts.
    const QSize pictureSize = m_pictureSize;
    auto listSize = [p] { return p->widget ? p->widget->geometry().size() : QSize(0, 0); };
    int sw = pictureSize.width();
    int sh = pictureSize.height();
    int sy = p->y;
    bool contact = false;
    switch (data.Position.value) {
    case ContactLeft:
        sh = p->itemHeight;
        contact = true;
        break;
    case ContactScale:
        sw = listSize().width();
        sh = p->itemHeight;
        contact = true;
        break;
    case WindowLeftBottom:
        sy = p->y + pictureSize.height() - listSize().height();
        break;
    case WindowLeftCenter:
        sy = p->y + (pictureSize.height() - listSize().height()) / 2;
        break;
    case WindowScale: {
        const QSize list = listSize();
        sw = list.width();
        sh = list.height();
        break;
    }
    case WindowLeftTop:
    default:
        break;
    }

    const QPixmap& pm = scaledPixmap(sw, sh);
    // Anything but the picture at that size is nothing to draw.
    if (m_scaledSize == QSize(sw, sh) && !m_scaledSize.isEmpty()) {
        if (!contact) {
            const QRect source(p->x, sy, p->width, p->height);
            if (!missesPicture(source, m_scaledSize))
                p->painter->drawPixmap(QPoint(0, 0), pm, source);
            p->windowPicture = true;
        } else if (p->height > 0 && p->itemHeight > 0) {
            // pm is exactly one row high, so each stamp moves down by one row.
            const QRect source(p->x, 0, sw, p->itemHeight);
            if (!missesPicture(source, m_scaledSize)) {
                for (int t = 0; t < p->height; t += sh)
                    p->painter->drawPixmap(QPoint(0, t), pm, source);
            }
        }
    }
    p->margin = int(data.Margin.value);
    return nullptr;
}
