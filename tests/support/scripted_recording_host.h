// A recording host that records every call: a fixed clock, a data folder, a recording notifier,
// the status text and its history, the boxes posted from blocks, counters of the device, apply and
// radio calls, and the blocks handed to the receiver. The two DSP steps run hooks a test sets
// (empty: nothing).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "recording/recording_host.h"
#include "state/block_geometry.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

struct TScriptedRecordingHost : IRecordingHost {
    TScriptedRecordingHost(MainWindowState& form, TSharedState& shared)
        : Form(form), Shared(shared) {}

    MainWindowState& Form;
    TSharedState& Shared;
    std::chrono::system_clock::time_point Clock;
    std::filesystem::path Folder;
    TRecordingNotifier Boxes;
    std::string Status;
    std::vector<std::string> StatusLog;
    int ButtonUpdates = 0;
    int CaptureStops = 0, CaptureStarts = 0, PlaybackResets = 0, Applies = 0, Clamps = 0,
        FreqShows = 0, DialDrops = 0, KeyClears = 0, RadioSyncs = 0;
    std::vector<std::string> PostedErrors; // boxes posted and not yet shown (ShowPosted)
    bool CaptureRunning = true;
    std::string ChosenFile;                        // the file dialog's answer; empty: cancelled
    std::vector<std::vector<std::int16_t>> Blocks; // every block handed to the receiver
    std::vector<int> BlockDials;                   // FreqVesk while each block played
    std::function<void()> Apply;                   // runs in ApplyPlaybackOptions
    std::function<void()> OnBlock;                 // runs in ProcessPlayBlock

    std::chrono::system_clock::time_point Now() override { return Clock; }
    std::filesystem::path DataFolder() override { return Folder; }
    INotifier& Notifier() override { return Boxes; }
    void PostError(const std::string& text) override { PostedErrors.push_back(text); }
    // The event loop's turn: the posted boxes show.
    void ShowPosted() {
        for (const std::string& text : PostedErrors)
            Boxes.Error(text);
        PostedErrors.clear();
    }
    void SetRecordingStatus(const std::string& text) override {
        Status = text;
        StatusLog.push_back(text);
    }
    void ShowRecorderButtons() override { ++ButtonUpdates; }
    void StopCapture() override {
        ++CaptureStops;
        CaptureRunning = false;
    }
    void StartCapture() override {
        ++CaptureStarts;
        CaptureRunning = true;
    }
    void ResetPlayback() override { ++PlaybackResets; }
    void ApplyPlaybackOptions() override {
        ++Applies;
        if (Apply)
            Apply();
    }
    void ClampToTuneArea() override { ++Clamps; }
    void ShowOperatingFreq() override { ++FreqShows; }
    void ProcessPlayBlock() override {
        const std::int16_t* b = Shared.BlockData;
        Blocks.emplace_back(b, b + kBlockSamples);
        BlockDials.push_back(Form.FreqVesk);
        if (OnBlock)
            OnBlock();
    }
    void DropPendingDial() override { ++DialDrops; }
    void SyncRadioAfterPlay() override { ++RadioSyncs; }
    void ClearKeyEntry() override { ++KeyClears; }
    bool ChooseRawFile(const std::filesystem::path&, std::string& path) override {
        path = ChosenFile;
        return !path.empty();
    }
};
