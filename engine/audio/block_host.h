// The seam between the block loop and the program around it: what each captured block and each
// finished playback buffer is handed to, and the filter designs a sample-rate change needs.
// The main window implements it; until one is set the loop runs on its own (TNullBlockHost).
#pragma once

struct IBlockHost {
    virtual ~IBlockHost() = default;

    // A captured block, in Shared.BlockData (2400 stereo frames), while receiving.
    virtual void ReceiveBlock() = 0;
    // The same while transmitting (the microphone's block).
    virtual void TransmitBlock() = 0;
    // Every captured block first goes here, for the raw recorder.
    virtual void RecordRawBlock() = 0;
    // A playback buffer came back: one step of the raw player.
    virtual void PlayRawStep() = 0;
    // The receiver's designs after a sample-rate change: IF bandwidth, AF filter, AGC, AF gain
    // and the fixed filters, in this order.
    virtual void DesignRateFilters() = 0;
};

// A host that takes every block and does nothing with it.
struct TNullBlockHost : IBlockHost {
    void ReceiveBlock() override {}
    void TransmitBlock() override {}
    void RecordRawBlock() override {}
    void PlayRawStep() override {}
    void DesignRateFilters() override {}
};
