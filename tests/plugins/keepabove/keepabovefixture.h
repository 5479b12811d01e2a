// SPDX-License-Identifier: MIT
// keepabove.so loaded from its file onto the shared harness: the main window's stand-in
// and message containers on a simulated desktop, and a recorder that answers last, as
// the host does.
#pragma once

#include "bridgeddesktop.h"
#include "eventrecorder.h"
#include "mainwindowstandin.h"
#include "pluginundertest.h"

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

// The module, opened once for the whole test.
inline TestHarness::PluginUnderTest& keepAbove()
{
    static TestHarness::PluginUnderTest module(QStringLiteral("keepabove"));
    if (!module.load())
        qFatal("keepabove.so: %s", qPrintable(module.errorString()));
    return module;
}

// One simulated desktop per test, with the toolkit's windows on it.
struct Desktop : TestHarness::BridgedDesktop<> {
    std::vector<platform::SimDesktop::PosCall> calls(QWidget* w) const
    {
        return sim.posCalls(platform::WindowBridge::handle(w));
    }

    platform::SimDesktop::Band band(QWidget* w) const
    {
        return sim.window(platform::WindowBridge::handle(w))->band;
    }

    // The style bits the plug-in sets; the topmost band, which shows as WS_EX_TOPMOST, is
    // checked through band().
    win::LONG exStyle(QWidget* w) const
    {
        return win::GetWindowLongW(platform::WindowBridge::handle(w), win::GWL_EXSTYLE)
            & ~win::WS_EX_TOPMOST;
    }
};
