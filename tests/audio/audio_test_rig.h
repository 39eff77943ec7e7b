// A window stand-in for the sound devices: a QObject that receives the posted messages and
// hands them to the shared dispatch, with the state the block loop reads.
#pragma once

#include <QObject>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/audio/sound_devices.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"
#include "tests/platform_app/test_application.h"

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

// Copies of the blocks ProcessBuffer handed on, and where they were handled.
struct BlockLog {
    std::vector<std::vector<char>> blocks;
    std::vector<char> kinds; // 'r' receive, 't' transmit
    bool allOnMainThread = true;
    std::thread::id mainId = std::this_thread::get_id();

    void Take(const TSharedState& sh, char kind) {
        const char* p = reinterpret_cast<const char*>(sh.BlockData);
        blocks.emplace_back(p, p + kBlockBytes);
        kinds.push_back(kind);
        allOnMainThread = allOnMainThread && std::this_thread::get_id() == mainId;
    }
};
