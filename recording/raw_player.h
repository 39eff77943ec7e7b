// The raw I/Q player: a ".dat" recording fed through the receiver in place of the live input,
// one file block per finished speaker buffer, with the file's dial frequency (and, for version
// 1, its receiver settings) in force while it plays and the user's put back at its end.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "recording/raw_iq_format.h"
#include "recording/recording_host.h"
#include "state/block_geometry.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

// The receiver settings a version-1 file replaces, as they were before it played.
struct TSavedRadioState {
    int FreqIQ = 0, Mode = 0, IF_BW = 0, USerIFBW = 0, AF_FIL = 0, UserAFL = 0, UserAFH = 0,
        AGC = 0, STEP = 0;
};

// Range rules for the receiver settings of a header: the offset within +-24000 Hz, a mode above
// 4 or a step above 8 leaves the value in force, the user IF bandwidth within 1..200, user AF
// edges that do not rise fall back to 3 and 30; IF_BW, AF_FIL and AGC go as read (their apply
// operations fold an unknown choice to 0).
void ApplyRawHeaderOptions(const TRawIqHeader& h, MainWindowState& s);

class TRawPlayer {
public:
    // The file lives in form.RawPlayFile (null while idle); RawLoop chooses once or loop.
    TRawPlayer(MainWindowState& form, TSharedState& shared, IRecordingHost& host);
    TRawPlayer(const TRawPlayer&) = delete;
    TRawPlayer& operator=(const TRawPlayer&) = delete;

    // The play button: stops a file that plays, else asks for a file (starting in the "Raw"
    // folder) and plays it; ends any keyboard frequency entry either way.
    void ToolButton48Click();
    // Stops capture and plays `path`. False when the file is not a regular file or cannot be
    // opened (a box with the file and the reason), or is refused (its box); then capture runs
    // again and nothing else has changed.
    bool StartRawPlay(const std::string& path);
    // One playback step: the play clock, one file block through the receiver. Nothing while
    // idle, and nothing when called from inside a step.
    void PlayRawBlock();
    // The stop button (loop false), or the end of the data: loop true starts the file again
    // from its first block and its start time; loop false closes it, puts back the dial
    // frequency and, for version 1, the receiver settings, drops the speaker blocks still
    // queued, runs capture again and has the radio brought back to the window.
    void EndRawPlay(bool loop);
    // Closing the window: the dial frequency and the saved settings put back (without applying
    // them; the settings file is written next), the file closed.
    void CloseForExit();

    bool Playing() const { return form_.RawPlayFile != nullptr; }
    const std::string& RawFileName() const { return RawFileName_; }
    int PlayVersion() const { return PlayVersion_; }
    std::uint32_t TimeTicks() const { return TimeTicks_; }
    std::uint32_t PlayBlockCount() const { return PlayBlockCount_; }
    std::uint32_t PlayBlockIndex() const { return PlayBlockIndex_; }

private:
    // Fills PlayBuffer from the file; true when the data ended in this block (the rest zeroed).
    bool ReadVersion1Block();
    bool ReadVersion0Block();
    void RestoreUserValues();
    // EndRawPlay; at the natural end of the data (flush false) the queued blocks play out.
    void EndPlay(bool loop, bool flush);

    MainWindowState& form_;
    TSharedState& shared_;
    IRecordingHost& host_;

    std::string RawFileName_;
    int PlayVersion_ = kRawVersion;
    int DataStart_ = kRawHeaderBytes;
    std::array<std::uint8_t, kRawMarkerBytes> RawWindow_{}; // last bytes read, oldest first
    std::uint32_t StartTicks_ = 0; // the recording's start, 20ths of a second since midnight
    std::uint32_t TimeTicks_ = 0;  // the play clock, same unit
    std::uint32_t PlayBlockCount_ = 0;
    std::uint32_t PlayBlockIndex_ = 0;
    int SavedFreqVesk_ = 0;
    TSavedRadioState SavedRadioState_;
    std::array<std::uint8_t, kBlockBytes> PlayBuffer_{};  // the block as read
    std::array<std::int16_t, kBlockSamples> PlayBlock_{}; // the same as 16-bit samples
    std::string status_;                                  // the text last put into the panel
    bool stepping_ = false;                               // a step is running
};
