// SPDX-License-Identifier: MIT
// keepabove.so loaded from its file onto the shared harness: the main window's stand-in
// and message containers on a simulated desktop, and a recorder that answers last, as
// the host does.
#pragma once

#include "bridgeddesktop.h"
#include "eventrecorder.h"
#include "mainwindowstandin.h"
#include "pluginfile.h"

#include "wenlocore/wenlocore.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

class Container : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

inline const Wenlo::PluginDescriptor* keepAboveInfo()
{
    static TestHarness::PluginFile file(QStringLiteral("keepabove"));
    if (!file.load())
        qFatal("keepabove.so: %s", qPrintable(file.errorString()));
    return file.info();
}

// One simulated desktop per test, with the toolkit's windows on it.
struct Desktop : TestHarness::BridgedDesktop<> {
    std::vector<win::SimDesktop::PosCall> calls(QWidget* w) const
    {
        return sim.posCalls(win::WindowBridge::handle(w));
    }

    win::SimDesktop::Band band(QWidget* w) const
    {
        return sim.window(win::WindowBridge::handle(w))->band;
    }

    // The style bits the plug-in sets; the topmost band, which shows as WS_EX_TOPMOST, is
    // checked through band().
    win::LONG exStyle(QWidget* w) const
    {
        return win::GetWindowLongW(win::WindowBridge::handle(w), win::GWL_EXSTYLE)
            & ~win::WS_EX_TOPMOST;
    }
};

inline std::unique_ptr<Wenlo::Plugin> createKeepAbove(const char* settings = nullptr)
{
    return std::unique_ptr<Wenlo::Plugin>(keepAboveInfo()->create(0x1000, 0, settings));
}
