// SPDX-License-Identifier: MIT
// A receiver that notes what reaches it and answers nothing: by default it stands where
// the host's own receiver stands, after every plug-in.
#pragma once

#include "wenlocore/command.h"
#include "wenlocore/event.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace TestHarness {

class EventRecorder : public Wenlo::EventReceiver {
public:
    struct Seen {
        unsigned type;
        std::uintptr_t payload;
    };

    explicit EventRecorder(unsigned priority = HostPriority) : EventReceiver(priority) {}

    void* handleEvent(Wenlo::Event* event) override
    {
        types.append(event->type);
        events.push_back({event->type, Wenlo::payloadInt(event->payload)});
        if (event->type == Wenlo::EventOpenUrl)
            urls.append(QByteArray(static_cast<const char*>(event->payload)));
        if (event->type == Wenlo::EventAddCommand) {
            added = *static_cast<Wenlo::Command*>(event->payload);
            addedText = QString::fromLatin1(added.text);
        }
        return nullptr;
    }

    int count(unsigned type) const { return int(types.count(type)); }
    std::vector<Seen> of(unsigned type) const
    {
        std::vector<Seen> found;
        for (const Seen& e : events) {
            if (e.type == type)
                found.push_back(e);
        }
        return found;
    }
    void clear()
    {
        types.clear();
        events.clear();
        urls.clear();
    }

    // Every event's type, in order, and with what it carried as a number.
    QList<unsigned> types;
    std::vector<Seen> events;
    // The addresses of EventOpenUrl.
    QList<QByteArray> urls;
    // The last command added, and its text while the command's own may be gone.
    Wenlo::Command added;
    QString addedText;
};

} // namespace TestHarness
