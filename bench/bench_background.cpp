// SPDX-License-Identifier: MIT
// Painting a whole contact list (1080 pixels, rows 18 high) through the background plug-in
// at its cached size, against the same rectangles drawn straight from a ready pixmap;
// BM_PluginOverBare gives the ratio of the two, for a picture shorter than the list (480)
// and one taller (1600). Also: how long a picture whose
// header claims an enormous size takes to be refused.
#include "backgroundplugin.h"
#include "stats.h"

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
#include <vector>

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

// The rectangles the plug-in draws for `mode`, straight from its cached pixmap, in the
// list's own loop over its rows (which places the painter at each row whoever paints the
// background). In the window placements a row beside or beyond the picture draws
// nothing, and the plug-in leaves it out: the bare paint does too.
struct BarePaint {
    QPixmap pm;
    // The source of each row's draw; an empty one is no draw.
    std::vector<QRect> sources;

    BarePaint(const BackgroundPlugin& plugin, unsigned mode) : pm(plugin.scaledPicture)
    {
        const int ih = plugin.picture.height();
        int offset = 0;
        if (mode == BackgroundPlugin::WindowLeftBottom)
            offset = ih - ListHeight;
        else if (mode == BackgroundPlugin::WindowLeftCenter)
            offset = (ih - ListHeight) / 2;
        const bool contact
            = mode == BackgroundPlugin::ContactLeft || mode == BackgroundPlugin::ContactScale;
        const QRect picture(QPoint(0, 0), pm.size());
        for (int row = 0; row < Rows; ++row) {
            const QRect source = contact ? QRect(0, 0, pm.width(), RowHeight)
                                         : QRect(0, row * RowHeight + offset, ListWidth, RowHeight);
            sources.push_back(picture.intersects(source) ? source : QRect());
        }
    }

    void paintRows(QPainter& painter) const
    {
        for (int row = 0; row < Rows; ++row) {
            painter.setTransform(QTransform::fromTranslate(0, row * RowHeight));
            if (!sources[std::size_t(row)].isEmpty())
                painter.drawPixmap(QPoint(0, 0), pm, sources[std::size_t(row)]);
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
// the counter "ratio" is the median over the pairs of the plug-in's time over the bare
// time, with its 95 % interval ("ratio low", "ratio high").
void BM_PluginOverBare(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const unsigned mode = unsigned(state.range(0));
    Fixture f(mode, int(state.range(1)));
    QPainter painter(&f.canvas);
    paintRows(painter, &f.list);
    const BarePaint bare(*f.plugin, mode);
    std::vector<double> ratios;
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
        const auto viaPlugin = pluginFirst ? t1 - t0 : t2 - t1;
        const auto direct = pluginFirst ? t2 - t1 : t1 - t0;
        ratios.push_back(double(viaPlugin.count())
                         / double(std::max<Clock::rep>(1, direct.count())));
        pluginFirst = !pluginFirst;
    }
    const benchstats::Interval interval = benchstats::medianInterval(ratios, 1000);
    state.counters["ratio"] = benchstats::median(ratios);
    state.counters["ratio low"] = interval.low;
    state.counters["ratio high"] = interval.high;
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
    return benchstats::runBenchmarks(argc, argv);
}
