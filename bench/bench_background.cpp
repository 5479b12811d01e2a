// SPDX-License-Identifier: MIT
// Painting a whole contact list (1080 pixels, rows 18 high) through the background plug-in
// at its cached size, against the same rectangles drawn straight from a ready pixmap;
// BM_PluginOverBare gives the ratio of the two, for a picture shorter than the list (480)
// and one taller (1600). Also: how long a picture whose
// header claims an enormous size takes to be refused.
#include "backgroundplugin.h"

#include "wenlocore/event.h"
#include "wenlocore/paint.h"
#include "wenlocore/settings.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace Wenlo;

namespace {

constexpr int ListWidth = 240;
constexpr int ListHeight = 1080;
constexpr int RowHeight = 18;
constexpr int Rows = ListHeight / RowHeight;

struct Fixture {
    QTemporaryDir dir;
    QWidget list;
    std::unique_ptr<BackgroundPlugin> plugin;
    QImage canvas{ListWidth, RowHeight* Rows, QImage::Format_ARGB32_Premultiplied};

    Fixture(unsigned mode, int pictureHeight)
    {
        QImage picture(160, pictureHeight, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 160, pictureHeight);
        g.setColorAt(0, QColor(0xdc, 0xe8, 0xf7));
        g.setColorAt(1, QColor(0xfb, 0xe6, 0xcf));
        p.fillRect(picture.rect(), g);
        p.end();
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        picture.save(path);
        const QByteArray settings = "Background=\"" + QFile::encodeName(path)
            + "\"\nPosition=" + QByteArray::number(mode) + "\n";
        plugin = std::make_unique<BackgroundPlugin>(1, settings.constData());
        list.resize(ListWidth, ListHeight);
        canvas.fill(Qt::white);
    }
};

// What the list does for each row: the row's area at the painter's origin.
void paintRows(QPainter& painter, QWidget* list)
{
    for (int row = 0; row < Rows; ++row) {
        painter.setTransform(QTransform::fromTranslate(0, row * RowHeight));
        PaintListBackground record{
            &painter, 0, row * RowHeight, ListWidth, RowHeight, RowHeight, 0, list, false};
        Event e(EventPaintListBackground, &record);
        e.process();
    }
}

void BM_PluginPaint(benchmark::State& state)
{
    Fixture f(unsigned(state.range(0)), int(state.range(1)));
    QPainter painter(&f.canvas);
    paintRows(painter, &f.list); // fills the cache
    const qint64 cached = f.plugin->scaledPicture.cacheKey();
    for (auto _ : state)
        paintRows(painter, &f.list);
    if (f.plugin->scaledPicture.cacheKey() != cached)
        state.SkipWithError("the picture was scaled again");
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The rectangles the plug-in draws for `mode`, straight from its cached pixmap.
struct BarePaint {
    QPixmap pm;
    int offset = 0;
    bool contact = false;

    BarePaint(const BackgroundPlugin& plugin, unsigned mode) : pm(plugin.scaledPicture)
    {
        const int ih = plugin.picture.height();
        if (mode == BackgroundPlugin::WindowLeftBottom)
            offset = ih - ListHeight;
        else if (mode == BackgroundPlugin::WindowLeftCenter)
            offset = (ih - ListHeight) / 2;
        contact = mode == BackgroundPlugin::ContactLeft || mode == BackgroundPlugin::ContactScale;
    }

    void paintRows(QPainter& painter) const
    {
        for (int row = 0; row < Rows; ++row) {
            painter.setTransform(QTransform::fromTranslate(0, row * RowHeight));
            const QRect source = contact ? QRect(0, 0, pm.width(), RowHeight)
                                         : QRect(0, row * RowHeight + offset, ListWidth, RowHeight);
            painter.drawPixmap(QPoint(0, 0), pm, source);
        }
    }
};

void BM_BareDrawPixmap(benchmark::State& state)
{
    const unsigned mode = unsigned(state.range(0));
    Fixture f(mode, int(state.range(1)));
    QPainter painter(&f.canvas);
    paintRows(painter, &f.list);
    const BarePaint bare(*f.plugin, mode);
    f.plugin.reset();
    for (auto _ : state)
        bare.paintRows(painter);
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Both paints in turns within one run, so the load of the machine falls on both alike;
// the counter "ratio" is the plug-in's time over the bare time.
void BM_PluginOverBare(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const unsigned mode = unsigned(state.range(0));
    Fixture f(mode, int(state.range(1)));
    QPainter painter(&f.canvas);
    paintRows(painter, &f.list);
    const BarePaint bare(*f.plugin, mode);
    Clock::duration viaPlugin{};
    Clock::duration direct{};
    bool pluginFirst = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (pluginFirst)
            paintRows(painter, &f.list);
        else
            bare.paintRows(painter);
        const auto t1 = Clock::now();
        if (pluginFirst)
            bare.paintRows(painter);
        else
            paintRows(painter, &f.list);
        const auto t2 = Clock::now();
        viaPlugin += pluginFirst ? t1 - t0 : t2 - t1;
        direct += pluginFirst ? t2 - t1 : t1 - t0;
        pluginFirst = !pluginFirst;
    }
    state.counters["ratio"] = double(viaPlugin.count()) / double(direct.count());
}

// A PNG whose header claims 200000 x 200000 pixels.
QByteArray enormousPng()
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    qToBigEndian(quint32(200000), png.data() + 16);
    qToBigEndian(quint32(200000), png.data() + 20);
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : png.mid(12, 17)) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToBigEndian(~crc, png.data() + 29);
    return png;
}

void BM_RefuseEnormousHeader(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enormous.png"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(enormousPng());
    f.close();
    BackgroundPlugin plugin(1, nullptr);
    set_str(&plugin.data.Background.ptr, QFile::encodeName(path).constData());
    for (auto _ : state) {
        plugin.loadPicture();
        if (!plugin.picture.isNull())
            state.SkipWithError("the picture was loaded");
    }
}

} // namespace

void placements(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {480, 1600}})
        ->ArgNames({"mode", "picture"});
}

BENCHMARK(BM_PluginPaint)->Apply(placements);
BENCHMARK(BM_BareDrawPixmap)->Apply(placements);
BENCHMARK(BM_PluginOverBare)->Apply(placements);
BENCHMARK(BM_RefuseEnormousHeader)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The refused picture would print Qt's warning at every iteration.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
