// A receiver behind the plug-in that notes what reaches it and answers nothing.
#pragma once

#include "wenlocore/event.h"

#include <QByteArray>
#include <QList>

struct EventRecorder : Wenlo::EventReceiver {
    EventRecorder() : EventReceiver(0x8000) {}

    void* handleEvent(Wenlo::Event* event) override
    {
        types.append(event->type);
        if (event->type == Wenlo::EventOpenUrl)
            urls.append(QByteArray(static_cast<const char*>(event->payload)));
        return nullptr;
    }

    int count(unsigned type) const { return int(types.count(type)); }
    void clear()
    {
        types.clear();
        urls.clear();
    }

    QList<unsigned> types;
    QList<QByteArray> urls;
};
