// Posting a message to a window: a custom QEvent that carries the message record. Any thread
// may post; the window's event() receives it in the main thread and hands it to its Dispatch.
#pragma once

#include <QEvent>

#include <cstdint>

inline constexpr unsigned WM_USER = 0x400;

struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

class TMessageEvent : public QEvent {
public:
    explicit TMessageEvent(const TMessage& m) : QEvent(Type()), Message(m) {}
    static QEvent::Type Type();
    TMessage Message;
};

// Queues `msg` for `target` (which must outlive the delivery or be destroyed in the main
// thread, which discards its pending messages). Thread-safe; never blocks.
void PostMessage(QObject* target, unsigned msg, std::uintptr_t wparam = 0,
                 std::intptr_t lparam = 0);
