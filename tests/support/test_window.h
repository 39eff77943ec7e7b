// A window stand-in for the sound devices: a QObject that receives the posted messages and
// hands them to the shared dispatch, with the state the block loop reads.
#pragma once

#include <QObject>

#include <cstdint>

#include "engine/audio/sound_devices.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"

class TestWindow : public QObject, public TSoundDevices {
public:
    TestWindow(IWaveService& svc, INotifier& n, MainWindowState& st, TSharedState& sh)
        : TSoundDevices(svc, n, st, sh) {}
    void PostWaveMessage(unsigned msg, std::uint32_t generation) override {
        PostMessage(this, msg, generation);
    }
    bool event(QEvent* e) override {
        if (e->type() != TMessageEvent::Type())
            return QObject::event(e);
        DispatchWave(static_cast<TMessageEvent*>(e)->Message);
        return true;
    }
};
