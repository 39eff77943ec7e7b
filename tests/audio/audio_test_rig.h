// What the block-loop tests share: the log of the blocks handed on (and the test window of
// tests/support).
#pragma once

#include <QObject>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/audio/sound_devices.h"
#include "platform/app/notifier.h"
#include "tests/support/test_application.h"
#include "tests/support/test_window.h"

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
