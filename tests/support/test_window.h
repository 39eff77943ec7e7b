// Window stand-ins for the block loop's tests.
#pragma once

#include <QObject>

#include <cstdint>

#include "engine/audio/sound_devices.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"

// Any half of the block loop (TWaveWindow or something built on it) as a window: a QObject that
// receives the posted sound messages and hands them to the shared dispatch.
template <class TBase> class TDispatchingWindow : public QObject, public TBase {
public:
    using TBase::TBase;
    void PostWaveMessage(unsigned msg, std::uint32_t generation) override {
        PostMessage(this, msg, generation);
    }
    bool event(QEvent* e) override {
        if (e->type() != TMessageEvent::Type())
            return QObject::event(e);
        this->DispatchWave(static_cast<TMessageEvent*>(e)->Message);
        return true;
    }
};

// The transceiver's sound devices with the state the block loop reads.
using TestWindow = TDispatchingWindow<TSoundDevices>;
