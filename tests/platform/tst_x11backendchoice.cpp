// SPDX-License-Identifier: MIT
// The host offers the X11 desktop only where Qt runs on X11.
#include "x11backend.h"

#include <QGuiApplication>
#include <QTest>

class TestX11BackendChoice : public QObject {
    Q_OBJECT
private slots:
    void noX11BackendElsewhere()
    {
        QVERIFY(QGuiApplication::platformName() != QLatin1String("xcb"));
        QVERIFY(!platform::X11Backend::create());
        QCOMPARE(platform::backend()->name(), "none");
    }
};

QTEST_MAIN(TestX11BackendChoice)
#include "tst_x11backendchoice.moc"
