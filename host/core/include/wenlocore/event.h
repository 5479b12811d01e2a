// SPDX-License-Identifier: MIT
// Host events: a record with an id and a payload, broadcast to every receiver in
// priority order until one answers.
#pragma once

#include "wenlocore/export.h"

#include <cstdint>

namespace Wenlo {

class EventReceiver;

class WENLOCORE_EXPORT Event {
public:
    Event(unsigned eventType, void* eventPayload = nullptr) : type(eventType), payload(eventPayload)
    {
    }
    virtual ~Event();

    // Offers the event to the receivers, lowest priority value first and, among equal
    // priorities, in the order they were registered. The first non-null answer ends the
    // broadcast and is the result; null when nobody answers. Broadcasts may nest; a
    // receiver destroyed meanwhile is not called again. `from` is not offered the event.
    void* process(EventReceiver* from = nullptr);

    unsigned type;
    void* payload;
};

// A small integer carried in the payload itself.
inline void* intPayload(std::uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}
inline std::uintptr_t payloadInt(const void* payload)
{
    return reinterpret_cast<std::uintptr_t>(payload);
}

class WENLOCORE_EXPORT EventReceiver {
public:
    explicit EventReceiver(unsigned priority);
    virtual ~EventReceiver();
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    virtual void* handleEvent(Event* event) = 0;
    unsigned priority() const { return m_priority; }

    // Priorities used by the host itself: its receiver answers after every plug-in.
    static constexpr unsigned HostPriority = 0x10000;
    static constexpr unsigned DefaultPriority = 4096;

private:
    friend class Event;
    friend struct ReceiverList;
    unsigned m_priority;
    EventReceiver* m_prev = nullptr;
    EventReceiver* m_next = nullptr;
};

// Event ids.
enum : unsigned {
    EventHostReady = 0x0101,
    EventCommandLineOption = 0x0201,
    EventFindPlugin = 0x0309,
    EventSaveState = 0x0310,
    EventRunCommand = 0x0505,
    EventAddCommand = 0x0506,
    EventRemoveCommand = 0x0507,
    EventQueryCommandState = 0x050C,
    EventFindCommandWidget = 0x0525,
    EventHomePath = 0x0601,
    EventOpenUrl = 0x0602,
    EventPaintListBackground = 0x0701,
    EventRepaintList = 0x0702,
    EventOnlineAlertQuery = 0x0915,
    EventFetchDone = 0x1300,
    EventStatusChanged = 0x20008,
    EventShowInTaskbar = 0x30000,
    EventApplyZOrder = 0x30001,
};

} // namespace Wenlo
