// What the signal chains need from the program around them.
//
// The receive and transmit chains and the DSP apply operations are plain computations over the
// state structs; the few things they hand over to the rest of the program (queueing a speaker or
// I/Q block, the WAV recorder, the per-block display refresh, the menu marks) and the two facts
// they ask about (is a playback device open, does a raw file play) go through this interface.
// The main window implements it; tests and the developer tools use small implementations.
#pragma once

#include <cstdint>

struct IDspHost {
    virtual ~IDspHost() = default;

    // A playback device is open: blocks may be queued with WriteOutBuffer.
    virtual bool PlaybackDeviceOpen() const = 0;
    // A raw I/Q file plays in place of the live input: the speaker gets every block.
    virtual bool RawFilePlaying() const = 0;
    // A WAV recording is open: the chains call RecordAudioBlock once per block.
    virtual bool WavRecording() const = 0;

    // Queues one block of 2400 interleaved 16-bit stereo frames on the playback device.
    virtual void WriteOutBuffer(const std::int16_t* block) = 0;
    // Hands the block's RecordBlock (RecordCount samples) to the WAV recorder.
    virtual void RecordAudioBlock(bool transmit) = 0;
    // The per-block refresh: spectrum, meter, lamp, serial poll, clock.
    virtual void UpdateBlockDisplay() = 0;

    // Menu and tool-bar marks of the options the apply operations change.
    virtual void UpdateIfBwControls() = 0;
    virtual void UpdateAfFilControls() = 0;
    virtual void UpdateAgcControls() = 0;
};

// A host that does nothing: no device open, nothing recorded, nothing drawn.
struct TNullDspHost : IDspHost {
    bool PlaybackDeviceOpen() const override { return false; }
    bool RawFilePlaying() const override { return false; }
    bool WavRecording() const override { return false; }
    void WriteOutBuffer(const std::int16_t*) override {}
    void RecordAudioBlock(bool) override {}
    void UpdateBlockDisplay() override {}
    void UpdateIfBwControls() override {}
    void UpdateAfFilControls() override {}
    void UpdateAgcControls() override {}
};
