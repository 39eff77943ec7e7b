// The seam between the recorders and player and the window: the recorders and the player reach
// the clock, the data folder, the boxes, the status bar, the tool buttons, the sound devices,
// the receiver's apply operations and the radio link only through this interface.
//
// The main window implements it; tests use a scripted host. Every member runs in the main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/app/notifier.h"

struct IRecordingHost {
    virtual ~IRecordingHost() = default;

    // The wall clock; file names and the raw header's StartTime are its local time.
    virtual std::chrono::system_clock::time_point Now() = 0;
    // The program's data folder, which holds the "Raw" and "Wav" folders.
    virtual std::filesystem::path DataFolder() = 0;
    // Warning beep and error box of a failed recording or a refused file, shown at once (from a
    // button's handler).
    virtual INotifier& Notifier() = 0;
    // The same box from inside a block: shown once the running handler is done (posted), so no
    // block runs inside a half-finished one.
    virtual void PostError(const std::string& text) = 0;

    // Status-bar panel 3: the recording's or the playback's clock, "" when idle.
    virtual void SetRecordingStatus(const std::string& text) = 0;
    // The recorder buttons' images and the buttons they lock, from the files open now: record
    // (base 74, + 1 while RawRecFile is open), play (76, + 1 while RawPlayFile is open), WAV (78,
    // + 1 while WavRecFile is open); the play button disabled while recording, the record button
    // while playing, PTT, TUNE and re-centre while either runs.
    virtual void ShowRecorderButtons() = 0;

    // The capture device: stopped while a file plays, started again at its end.
    virtual void StopCapture() = 0;
    virtual void StartCapture() = 0;
    // Resets the playback device when one is open: its queued buffers come back as done.
    virtual void ResetPlayback() = 0;

    // The receiver options just written (by a file's header or by the restore at its end) made
    // effective: ApplyIfBandwidth, ApplyAfFilter, ApplyAgc, DrawIfBwDisplay, DrawAfDisplay,
    // UpdateModeControls, ApplyStep.
    virtual void ApplyPlaybackOptions() = 0;
    // Moves FreqIQ into the narrow tuning area when that is chosen.
    virtual void ClampToTuneArea() = 0;
    // The readout shows the operating frequency FreqVesk + FreqIQ.
    virtual void ShowOperatingFreq() = 0;
    // Runs the receive chain on Shared.BlockData (one block of a playing file).
    virtual void ProcessPlayBlock() = 0;

    // Forgets a dial line that a busy link left pending, so the file's dial never reaches the
    // radio.
    virtual void DropPendingDial() = 0;
    // After a stop: the radio gets the window's dial, RF gain and mode where they differ from
    // what it was last told (posted: the waits for the link run after the step that stopped).
    virtual void SyncRadioAfterPlay() = 0;
    // Ends a keyboard frequency entry in progress.
    virtual void ClearKeyEntry() = 0;
    // The file dialog for a recording to play, starting in `folder`; false when cancelled.
    virtual bool ChooseRawFile(const std::filesystem::path& folder, std::string& path) = 0;
};
