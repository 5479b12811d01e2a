#include "backgroundplugin.h"

#include "bkgndcfg.h"

#include "wenlocore/paint.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QWidget>

#include <new>

using namespace Wenlo;

namespace {

const DataDef backgroundTable[] = {
    {"Background", DataText, 1, 0},
    {"Position", DataUnsigned, 1, 0},
    {"Margin", DataUnsigned, 1, 0},
    {nullptr, 0, 0, 0},
};

Plugin* createBackgroundPlugin(unsigned base, std::uint32_t, const char* settings)
{
    return new (std::nothrow) BackgroundPlugin(base, settings);
}

const PluginDescriptor backgroundInfo = {
    "Background",
    "Plugin provides background pictures for user list",
    "0.9.1",
    createBackgroundPlugin,
    0x04,
};

// Qt's JPEG reader is an image-format plug-in that the toolkit loads on demand; asking for
// the readable formats loads the plug-ins, so the settings page and the first picture find
// the reader in place. Repeating it costs a look-up.
void registerJpegReader()
{
    QImageReader::supportedImageFormats();
}

} // namespace

WENLO_PLUGIN_EXPORT const PluginDescriptor* GetPluginInfo()
{
    return &backgroundInfo;
}

BackgroundPlugin::BackgroundPlugin(unsigned base, const char* settings)
    : Plugin(base), EventReceiver(DefaultPriority)
{
    registerJpegReader();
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
    if (!data.Background.ptr || !*data.Background.ptr)
        return;
    const QString file = QFile::decodeName(data.Background.ptr);
    // Only regular files: opening a pipe or a device for reading could wait forever. The
    // toolkit's reader keeps its allocation limit, so a header that claims a huge size is
    // refused before any memory is taken for it.
    if (QFileInfo(file).isFile())
        picture = QImage(file);
    Event repaint(EventRepaintList);
    repaint.process();
}

const QPixmap& BackgroundPlugin::scaledPixmap(int width, int height)
{
    if (picture.isNull())
        return scaledPicture;
    if (scaledPicture.width() == width && scaledPicture.height() == height)
        return scaledPicture;
    // An empty size has nothing to draw; the cached size stays for the next paint.
    if (width <= 0 || height <= 0) {
        static const QPixmap none;
        return none;
    }
    if (picture.width() == width && picture.height() == height)
        scaledPicture = QPixmap::fromImage(picture);
    else
        scaledPicture = QPixmap::fromImage(
            picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return scaledPicture;
}

void* BackgroundPlugin::handleEvent(Event* event)
{
    if (event->type != EventPaintListBackground)
        return nullptr;
    auto* p = static_cast<PaintListBackground*>(event->payload);
    if (!p || !p->painter || picture.isNull())
        return nullptr;

    const int iw = picture.width();
    const int ih = picture.height();
    const QSize widgetSize = p->widget ? p->widget->geometry().size() : QSize(0, 0);
    const int gw = widgetSize.width();
    const int gh = widgetSize.height();

    int sw = iw;
    int sh = ih;
    int sy = p->y;
    bool contact = false;
    switch (data.Position.value) {
    case ContactLeft:
        sh = p->itemHeight;
        contact = true;
        break;
    case ContactScale:
        sw = gw;
        sh = p->itemHeight;
        contact = true;
        break;
    case WindowLeftBottom:
        sy = p->y + ih - gh;
        break;
    case WindowLeftCenter:
        sy = p->y + (ih - gh) / 2;
        break;
    case WindowScale:
        sw = gw;
        sh = gh;
        break;
    case WindowLeftTop:
    default:
        break;
    }

    const QPixmap& pm = scaledPixmap(sw, sh);
    if (contact) {
        // pm is exactly one row high, so each step moves down by one row.
        if (p->height > 0 && p->itemHeight > 0 && !pm.isNull()) {
            const QRect source(p->x, 0, sw, p->itemHeight);
            for (int t = 0; t < p->height; t += pm.height())
                p->painter->drawPixmap(QPoint(0, t), pm, source);
        }
    } else if (!pm.isNull()) {
        p->painter->drawPixmap(QPoint(0, 0), pm, QRect(p->x, sy, p->width, p->height));
        p->windowPicture = true;
    }
    p->margin = int(data.Margin.value);
    return nullptr;
}
