/*
 * Wraps a message record in a custom QEvent and queues it for the target.
 */
#include "platform/app/post_message.h"

#include <QCoreApplication>

QEvent::Type TMessageEvent::Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostMessage(QObject* target, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (target == nullptr)
        return;
    // postEvent takes ownership of the event and deletes it once it is delivered.
    QCoreApplication::postEvent(target, new TMessageEvent(TMessage{msg, wparam, lparam, 0}));
}
