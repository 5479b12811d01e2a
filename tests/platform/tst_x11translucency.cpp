// SPDX-License-Identifier: MIT
// The layered alpha as the user sees it: with a compositing manager running
// (WENLO_COMPOSITOR=1), a half-transparent black window over a white one shows grey.
#include "x11probe.h"

#include "platform/qt/windowbridge.h"
#include "x11backend.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace win;
using namespace platform;
using x11probe::kDesktopWait;

namespace {

// The palette colour reaches the screen only because auto-fill is on: the widget then paints its
// whole area in that one colour, so one pixel tells which window shows there.
std::unique_ptr<QWidget> plainWindow(const QRect& geometry, Qt::GlobalColor color)
{
    auto w = std::make_unique<QWidget>();
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->setGeometry(geometry);
    return w;
}

// What the screen shows at one point, red channel (both windows are grey levels).
int screenRed(const QPoint& at)
{
    // Window 0 stands for the whole screen, so the grabbed pixel is the blended result and not the
    // front window's own content.
    const QImage shot
        = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    return shot.isNull() ? -1 : qRed(shot.pixel(0, 0));
}

} // namespace

// The cases share the two windows that initTestCase() shows. blend() leaves its alpha set on the
// front window, so each case sets the alpha it needs before it reads the screen.
class TestX11Translucency : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void blend_data();
    void blend();
    void clearingLayeredMakesOpaque();

private:
    // Members go in reverse order: both windows first, then the bridge, and last the backend,
    // which setBackend() was given as a plain pointer.
    std::unique_ptr<X11Backend> m_backend;
    std::unique_ptr<WindowBridge> m_bridge;
    std::unique_ptr<QWidget> m_back;
    std::unique_ptr<QWidget> m_front;
    // Lies in both windows: the front one covers x 200 to 449 and y 180 to 379, inside the white
    // one.
    const QPoint m_probe{300, 280};
};

void TestX11Translucency::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("WENLO_COMPOSITOR") == QLatin1String("1"),
             "needs the compositing desktop (WENLO_COMPOSITOR=1)");
    m_backend = X11Backend::create();
    QVERIFY(m_backend);
    setBackend(m_backend.get());
    m_bridge = std::make_unique<WindowBridge>();

    m_back = plainWindow(QRect(100, 100, 400, 350), Qt::white);
    m_back->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_back.get(), kDesktopWait));
    m_front = plainWindow(QRect(200, 180, 250, 200), Qt::black);
    m_front->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_front.get(), kDesktopWait));
    QTRY_COMPARE_WITH_TIMEOUT(screenRed(m_probe), 0, kDesktopWait);
}

void TestX11Translucency::blend_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("red");

    // Black at alpha a over white: 255 * (1 - a / 255).
    QTest::newRow("transparent") << 0 << 255;
    QTest::newRow("50 %") << 128 << 127;
    QTest::newRow("25 %") << 64 << 191;
    QTest::newRow("opaque") << 255 << 0;
}

void TestX11Translucency::blend()
{
    QFETCH(int, alpha);
    QFETCH(int, red);
    const HWND hwnd = WindowBridge::handle(m_front.get());
    SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    QVERIFY(SetLayeredWindowAttributes(hwnd, 0, BYTE(alpha), LWA_ALPHA));
    // The compositor repaints some time after the call, so the pixel is polled; one level either
    // way allows for rounding of the blend.
    QTRY_VERIFY2(qAbs(screenRed(m_probe) - red) <= 1,
                 qPrintable(QString::number(screenRed(m_probe))));
    // Outside the front window the white one shows as it is.
    QCOMPARE(screenRed(QPoint(150, 150)), 255);
}

void TestX11Translucency::clearingLayeredMakesOpaque()
{
    const HWND hwnd = WindowBridge::handle(m_front.get());
    SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
    QVERIFY(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(screenRed(m_probe) - 127) <= 1, kDesktopWait);
    // Dropping the style must end the alpha of 128 as well: the pixel goes from about 127 back to
    // 0.
    SetWindowLongW(hwnd, GWL_EXSTYLE, 0);
    QTRY_COMPARE_WITH_TIMEOUT(screenRed(m_probe), 0, kDesktopWait);
}

QTEST_MAIN(TestX11Translucency)
#include "tst_x11translucency.moc"
