#include "recording/raw_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/app/ini_file.h"
#include "recording/recording_files.h"
#include "state/option_codes.h"

namespace {

constexpr const char* kPlayPrefix = "I/Q Play : ";
constexpr int kUserIfBwMin = 1;     // 100 Hz units
constexpr int kUserIfBwMax = 200;   // 100 Hz units
constexpr int kFallbackAfLow = 3;   // 100 Hz units
constexpr int kFallbackAfHigh = 30; // 100 Hz units

// Runs `flag` true for the lifetime of the guard.
class TStepGuard {
public:
    explicit TStepGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~TStepGuard() { flag_ = false; }
    TStepGuard(const TStepGuard&) = delete;
    TStepGuard& operator=(const TStepGuard&) = delete;

private:
    bool& flag_;
};

} // namespace

void ApplyRawHeaderOptions(const TRawIqHeader& h, MainWindowState& s) {
    s.FreqIQ = std::clamp(h.FreqIQ, -kFreqIqLimit, kFreqIqLimit);
    if (h.Mode < kModeCount)
        s.Mode = h.Mode;
    s.RadioMode = s.Mode;
    s.IF_BW = h.IF_BW;
    s.USerIFBW = std::clamp<int>(h.USerIFBW, kUserIfBwMin, kUserIfBwMax);
    s.AF_FIL = h.AF_FIL;
    if (h.UserAFL < h.UserAFH) {
        s.UserAFL = h.UserAFL;
        s.UserAFH = h.UserAFH;
    } else {
        s.UserAFL = kFallbackAfLow;
        s.UserAFH = kFallbackAfHigh;
    }
    s.AGC = h.AGC;
    if (h.STEP < kStepCount)
        s.STEP = h.STEP;
}

TRawPlayer::TRawPlayer(MainWindowState& form, TSharedState& shared, IRecordingHost& host)
    : form_(form), shared_(shared), host_(host) {}

void TRawPlayer::ToolButton48Click() {
    if (Playing()) {
        EndRawPlay(false);
    } else if (form_.RawRecFile == nullptr) {
        std::string path;
        if (host_.ChooseRawFile(host_.DataFolder() / kRawFolder, path))
            StartRawPlay(path);
    }
    host_.ClearKeyEntry();
}

bool TRawPlayer::StartRawPlay(const std::string& path) {
    if (Playing() || form_.RawRecFile != nullptr)
        return false;
    host_.StopCapture();
    // Only a regular file: a FIFO or a device could block the program on its first read.
    std::string reason;
    std::FILE* f = OpenRegularFile(path, reason);
    if (f == nullptr) {
        host_.Notifier().Error(PlayOpenFailText(path, reason));
        host_.StartCapture();
        return false;
    }
    // The whole header is read and checked before anything of the running state changes.
    std::array<std::uint8_t, kRawHeaderBytes> bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    TRawIqHeader h;
    TRawRefusal refusal = ReadRawIqHeader(bytes.data(), got, h);
    if (refusal == TRawRefusal::None && std::fseek(f, h.DataStart(), SEEK_SET) != 0)
        refusal = TRawRefusal::Format;
    if (refusal != TRawRefusal::None) {
        std::fclose(f);
        host_.Notifier().Error(RawRefusalText(refusal));
        host_.StartCapture();
        return false;
    }

    // No dial line left pending by a busy link may go out once the file's dial is in place.
    host_.DropPendingDial();
    // The file's clock and, for version 1, its receiver settings.
    RawFileName_ = path;
    PlayVersion_ = h.Version;
    DataStart_ = h.DataStart();
    TimeTicks_ = StartTicks_ = StartTicksOf(h.StartTime);
    RawWindow_.fill(0);
    PlayBlockCount_ = 0;
    PlayBlockIndex_ = 0;
    if (PlayVersion_ >= 1) {
        const MainWindowState& s = form_;
        SavedRadioState_ = {s.FreqIQ,  s.Mode,    s.IF_BW, s.USerIFBW, s.AF_FIL,
                            s.UserAFL, s.UserAFH, s.AGC,   s.STEP};
        ApplyRawHeaderOptions(h, form_);
        host_.ApplyPlaybackOptions();
        PlayBlockCount_ = h.BlockCount;
    }
    // The file's dial, which the radio is never told.
    SavedFreqVesk_ = form_.FreqVesk;
    form_.FreqVesk = static_cast<int>(h.FreqVesk);
    form_.DragTune = false;
    form_.RawPlayFile = f;
    // The playing state: clock, play button, the locked buttons, the readout.
    status_ = std::string(kPlayPrefix) + "00:00:00";
    host_.SetRecordingStatus(status_);
    host_.ShowRecorderButtons();
    host_.ClampToTuneArea();
    host_.ShowOperatingFreq();
    // The first step starts the chain of speaker buffers that paces the file.
    PlayRawBlock();
    return true;
}

void TRawPlayer::PlayRawBlock() {
    if (!Playing() || stepping_)
        return;
    TStepGuard guard(stepping_);
    // The play clock, within one day.
    char text[48];
    TicksToClockText(TimeTicks_, kPlayPrefix, true, text, sizeof text);
    if (status_ != text) {
        status_ = text;
        host_.SetRecordingStatus(status_);
    }
    ++TimeTicks_;
    // One block of the file; at the end of the data the file loops or stops, and the block just
    // completed is still played.
    bool ended = PlayVersion_ >= 1 ? ReadVersion1Block() : ReadVersion0Block();
    if (PlayVersion_ >= 1 && ++PlayBlockIndex_ >= PlayBlockCount_)
        ended = true;
    for (int i = 0; i < kBlockSamples; ++i)
        PlayBlock_[i] = static_cast<std::int16_t>(PlayBuffer_[2 * i] | PlayBuffer_[2 * i + 1] << 8);
    if (ended)
        EndPlay(form_.RawLoop, false);
    shared_.BlockData = PlayBlock_.data();
    host_.ProcessPlayBlock();
}

bool TRawPlayer::ReadVersion1Block() {
    const std::size_t got =
        std::fread(PlayBuffer_.data(), 1, PlayBuffer_.size(), form_.RawPlayFile);
    // A short read is the end of the data: the rest of the block is silence.
    std::fill(PlayBuffer_.begin() + static_cast<std::ptrdiff_t>(got), PlayBuffer_.end(), 0);
    return got < PlayBuffer_.size();
}

bool TRawPlayer::ReadVersion0Block() {
    std::array<std::uint8_t, kBlockBytes> in{};
    const std::size_t got = std::fread(in.data(), 1, in.size(), form_.RawPlayFile);
    for (std::size_t i = 0; i < got; ++i) {
        // The window of the last 16 bytes, oldest first, against the end marker.
        std::memmove(RawWindow_.data(), RawWindow_.data() + 1, RawWindow_.size() - 1);
        RawWindow_.back() = in[i];
        if (RawWindow_ == RawEndMarker) {
            const std::size_t first = i >= kRawMarkerBytes - 1 ? i - (kRawMarkerBytes - 1) : 0;
            std::fill(PlayBuffer_.begin() + static_cast<std::ptrdiff_t>(first), PlayBuffer_.end(),
                      0);
            return true;
        }
        PlayBuffer_[i] = in[i];
    }
    // Data that end without the marker end here as well.
    std::fill(PlayBuffer_.begin() + static_cast<std::ptrdiff_t>(got), PlayBuffer_.end(), 0);
    return got < in.size();
}

void TRawPlayer::EndRawPlay(bool loop) {
    EndPlay(loop, true);
}

void TRawPlayer::EndPlay(bool loop, bool flush) {
    if (!Playing())
        return;
    if (loop) {
        PlayBlockIndex_ = 0;
        TimeTicks_ = StartTicks_;
        RawWindow_.fill(0);
        if (std::fseek(form_.RawPlayFile, DataStart_, SEEK_SET) == 0)
            return;
        // A file that cannot go back to its first block stops instead.
    }
    // The dial, the settings and the buttons of before; the receiver on the live input again.
    RestoreUserValues();
    if (PlayVersion_ >= 1)
        host_.ApplyPlaybackOptions();
    status_.clear();
    host_.SetRecordingStatus(status_);
    host_.ShowRecorderButtons();
    if (flush)
        host_.ResetPlayback();
    host_.ShowOperatingFreq();
    host_.StartCapture();
    // Whatever went out while the file played (a mode chosen, a new port) is put right.
    host_.SyncRadioAfterPlay();
}

void TRawPlayer::CloseForExit() {
    if (Playing())
        RestoreUserValues();
}

void TRawPlayer::RestoreUserValues() {
    form_.FreqVesk = SavedFreqVesk_;
    std::fclose(form_.RawPlayFile);
    form_.RawPlayFile = nullptr;
    if (PlayVersion_ >= 1) {
        const TSavedRadioState& v = SavedRadioState_;
        form_.FreqIQ = v.FreqIQ;
        form_.Mode = v.Mode;
        form_.IF_BW = v.IF_BW;
        form_.USerIFBW = v.USerIFBW;
        form_.AF_FIL = v.AF_FIL;
        form_.UserAFL = v.UserAFL;
        form_.UserAFH = v.UserAFH;
        form_.AGC = v.AGC;
        form_.STEP = v.STEP;
        form_.RadioMode = form_.Mode;
    }
}
