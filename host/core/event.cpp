// SPDX-License-Identifier: MIT
#include "wenlocore/event.h"

namespace Wenlo {

// Receivers form one intrusive list sorted by priority. Each running broadcast keeps a
// frame on the stack with the receiver it will offer the event to next; removing that
// receiver moves the frame on, so a broadcast never touches a destroyed receiver and never
// allocates.
struct ReceiverList {
    struct Frame {
        EventReceiver* current;
        EventReceiver* next;
        Frame* outer;
    };

    EventReceiver* head = nullptr;
    EventReceiver* tail = nullptr;
    Frame* frames = nullptr;

    static ReceiverList& instance()
    {
        static ReceiverList list;
        return list;
    }

    void insert(EventReceiver* r)
    {
        EventReceiver* after = tail;
        while (after && after->m_priority > r->m_priority)
            after = after->m_prev;
        r->m_prev = after;
        r->m_next = after ? after->m_next : head;
        if (r->m_next)
            r->m_next->m_prev = r;
        else
            tail = r;
        if (after)
            after->m_next = r;
        else
            head = r;
        // A running broadcast reaches r when r stands right after the receiver it is at; a
        // broadcast at no receiver (its first one removed) stands before the head.
        for (Frame* f = frames; f; f = f->outer) {
            if (r->m_prev == f->current)
                f->next = r;
        }
    }

    void remove(EventReceiver* r)
    {
        for (Frame* f = frames; f; f = f->outer) {
            if (f->next == r)
                f->next = r->m_next;
            if (f->current == r)
                f->current = r->m_prev;
        }
        if (r->m_prev)
            r->m_prev->m_next = r->m_next;
        else
            head = r->m_next;
        if (r->m_next)
            r->m_next->m_prev = r->m_prev;
        else
            tail = r->m_prev;
        r->m_prev = r->m_next = nullptr;
    }
};

Event::~Event() = default;

void* Event::process(EventReceiver* from)
{
    ReceiverList& list = ReceiverList::instance();
    ReceiverList::Frame frame{nullptr, list.head, list.frames};
    list.frames = &frame;
    struct Pop {
        ReceiverList& list;
        ReceiverList::Frame& frame;
        ~Pop() { list.frames = frame.outer; }
    } pop{list, frame};

    while (EventReceiver* r = frame.next) {
        frame.current = r;
        frame.next = r->m_next;
        if (r == from)
            continue;
        if (void* answer = r->handleEvent(this))
            return answer;
    }
    return nullptr;
}

EventReceiver::EventReceiver(unsigned priority) : m_priority(priority)
{
    ReceiverList::instance().insert(this);
}

EventReceiver::~EventReceiver()
{
    ReceiverList::instance().remove(this);
}

} // namespace Wenlo
