// The raw I/Q recorder: every captured block, exactly as the device delivered it, appended to
// a version-1 ".dat" file in the "Raw" folder, with the header's block count patched after every
// block so that the file can be played whenever it ends.
#pragma once

#include <cstdint>
#include <string>

#include "recording/recording_host.h"
#include "state/main_window_state.h"

// Blocks after which a recording stops by itself (255^4, more than six years).
inline constexpr std::uint32_t kRawBlockLimit = 4228250625u;

class TRawRecorder {
public:
    // The file lives in form.RawRecFile (null while idle), which the tuning code also reads.
    TRawRecorder(MainWindowState& form, IRecordingHost& host);
    TRawRecorder(const TRawRecorder&) = delete;
    TRawRecorder& operator=(const TRawRecorder&) = delete;

    // The record button: stops a recording that runs, else starts one.
    void ToolButton47Click();
    // Creates "<Raw>/yyyymmdd_hhmmss_<dial kHz>.dat" (or "_2", ... when that exists) and writes
    // the header; shows "I/Q Rec : 00:00:00" and locks the buttons. False, with nothing else
    // changed, and an error box that names the file and the reason, when no file can be created
    // or its header cannot be written (the empty file is removed).
    bool StartRawRecord();
    // Closes the file (the count is already in place), clears the status panel, frees the buttons.
    void StopRawRecord();
    // One captured block (2400 stereo frames, 9600 bytes), nothing while idle: appends it,
    // patches the count of blocks written before it, shows the elapsed time once a second.
    // A failed write stops the recording with an error box, posted so that it shows after the
    // block; the file keeps every whole block written before, with its count.
    void WriteRawBlock(const std::int16_t* block);

    bool Recording() const { return form_.RawRecFile != nullptr; }
    const std::string& RawFileName() const { return RawFileName_; }
    std::uint32_t TimeTicks() const { return TimeTicks_; } // blocks written so far

private:
    bool PatchRawBlockCount(std::uint32_t count);
    // Ends the recording after a failed write; error is its errno (0 when none was set).
    void FailWrite(int error);

    MainWindowState& form_;
    IRecordingHost& host_;
    std::string RawFileName_;
    std::uint32_t TimeTicks_ = 0;
    std::string status_; // the text last put into the status panel
};
