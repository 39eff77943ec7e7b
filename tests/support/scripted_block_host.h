// A block host whose steps a test sets one by one; a step left empty does nothing.
#pragma once

#include <functional>

#include "engine/audio/block_host.h"

struct TScriptedBlockHost : IBlockHost {
    std::function<void()> Receive, Transmit, RecordRaw, PlayRaw, DesignFilters;

    void ReceiveBlock() override { Run(Receive); }
    void TransmitBlock() override { Run(Transmit); }
    void RecordRawBlock() override { Run(RecordRaw); }
    void PlayRawStep() override { Run(PlayRaw); }
    void DesignRateFilters() override { Run(DesignFilters); }

private:
    static void Run(const std::function<void()>& step) {
        if (step)
            step();
    }
};
