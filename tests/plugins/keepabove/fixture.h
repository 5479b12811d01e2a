// A small stand-in for the host: a main window and message containers on a simulated
// desktop, keepabove.so loaded from its file, and a receiver that answers last, as the
// host does, and records what reaches it.
#pragma once

#include "platform/qt/windowbridge.h"
#include "platform/sim/simdesktop.h"
#include "wenlocore/wenlocore.h"

#include <QLibrary>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

class MainWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class Container : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

struct SentEvent {
    unsigned type;
    std::uintptr_t payload;
};

class HostRecorder : public Wenlo::EventReceiver {
public:
    HostRecorder() : EventReceiver(HostPriority) {}

    void* handleEvent(Wenlo::Event* event) override
    {
        events.push_back({event->type, Wenlo::payloadInt(event->payload)});
        if (event->type == Wenlo::EventAddCommand) {
            added = *static_cast<Wenlo::Command*>(event->payload);
            addedText = QString::fromLatin1(added.text);
        }
        return nullptr;
    }

    std::vector<SentEvent> of(unsigned type) const
    {
        std::vector<SentEvent> found;
        for (const SentEvent& e : events) {
            if (e.type == type)
                found.push_back(e);
        }
        return found;
    }

    std::vector<SentEvent> events;
    Wenlo::Command added;
    QString addedText;
};

inline const Wenlo::PluginDescriptor* keepAboveInfo()
{
    static QLibrary library(QStringLiteral(WENLO_PLUGIN_DIR "/keepabove.so"));
    using InfoFn = const Wenlo::PluginDescriptor* (*)();
    static auto info = reinterpret_cast<InfoFn>(library.resolve("GetPluginInfo"));
    if (!info)
        qFatal("keepabove.so: %s", qPrintable(library.errorString()));
    return info();
}

// One simulated desktop per test, with the toolkit's windows on it.
struct Desktop {
    Desktop() : bridge(&sim) { win::setBackend(&sim); }
    ~Desktop() { win::setBackend(nullptr); }

    win::HWND track(QWidget* w)
    {
        bridge.track(w);
        return win::WindowBridge::handle(w);
    }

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

    win::SimDesktop sim;
    win::WindowBridge bridge;
};

inline std::unique_ptr<Wenlo::Plugin> createKeepAbove(const char* settings = nullptr)
{
    return std::unique_ptr<Wenlo::Plugin>(keepAboveInfo()->create(0x1000, 0, settings));
}
