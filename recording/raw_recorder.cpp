#include "recording/raw_recorder.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/le_bytes.h"
#include "recording/raw_iq_format.h"
#include "recording/recording_files.h"
#include "state/block_geometry.h"

namespace {

constexpr const char* kRecPrefix = "I/Q Rec : ";

} // namespace

TRawRecorder::TRawRecorder(MainWindowState& form, IRecordingHost& host)
    : form_(form), host_(host) {}

void TRawRecorder::ToolButton47Click() {
    if (Recording())
        StopRawRecord();
    else
        StartRawRecord();
}

bool TRawRecorder::StartRawRecord() {
    if (Recording() || form_.RawPlayFile != nullptr)
        return false;
    // One clock reading gives the file name and the header's time.
    const std::tm local = LocalTimeOf(std::chrono::system_clock::to_time_t(host_.Now()));
    const std::string stem = RecordingStem(local, form_.FreqVesk / 1000);
    std::string path, failText;
    std::FILE* f =
        CreateRecordingFile(host_.DataFolder() / kRawFolder, stem, kRawExtension, path, failText);
    if (f == nullptr) {
        host_.Notifier().Error(failText);
        return false;
    }
    RawFileName_ = path;
    // The header; without it the file is of no use, so it goes again.
    const auto header = BuildRawIqHeader(form_, local);
    errno = 0;
    if (!WriteAndFlush(f, header.data(), header.size())) {
        const std::string reason = FileErrorReason(errno);
        std::fclose(f);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        host_.Notifier().Error(RecordingStartFailText(path, reason));
        return false;
    }
    form_.RawRecFile = f;
    TimeTicks_ = 0;
    // The recording state: clock, record button, the locked buttons.
    status_ = std::string(kRecPrefix) + "00:00:00";
    host_.SetRecordingStatus(status_);
    host_.ShowRecorderButtons();
    return true;
}

void TRawRecorder::StopRawRecord() {
    if (!Recording())
        return;
    std::fclose(form_.RawRecFile);
    form_.RawRecFile = nullptr;
    status_.clear();
    host_.SetRecordingStatus(status_);
    host_.ShowRecorderButtons();
}

void TRawRecorder::WriteRawBlock(const std::int16_t* block) {
    if (!Recording() || block == nullptr)
        return;
    // The block's bytes as the device delivered them (little-endian frames, no change).
    std::FILE* f = form_.RawRecFile;
    errno = 0;
    if (std::fwrite(block, 1, kBlockBytes, f) != static_cast<std::size_t>(kBlockBytes) ||
        !PatchRawBlockCount(TimeTicks_) || std::fflush(f) != 0 || std::ferror(f) != 0) {
        FailWrite(errno);
        return;
    }
    // The elapsed time of the blocks before this one, shown when it changes (once a second).
    char text[48];
    TicksToClockText(TimeTicks_, kRecPrefix, false, text, sizeof text);
    if (status_ != text) {
        status_ = text;
        host_.SetRecordingStatus(status_);
    }
    if (++TimeTicks_ == kRawBlockLimit)
        StopRawRecord();
}

bool TRawRecorder::PatchRawBlockCount(std::uint32_t count) {
    std::FILE* f = form_.RawRecFile;
    std::uint8_t bytes[4];
    IntToLeBytes(static_cast<std::int32_t>(count), bytes);
    // The count sits near the start; the file goes on at its end (64-bit positions).
    return std::fseek(f, kRawBlockCountAt, SEEK_SET) == 0 &&
           std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes &&
           std::fseek(f, 0, SEEK_END) == 0;
}

void TRawRecorder::FailWrite(int error) {
    // The recording ends with the blocks written whole before this one, and the count they
    // give (one less than their number); a part of a block is cut off.
    std::fclose(form_.RawRecFile);
    form_.RawRecFile = nullptr;
    std::uint8_t count[4];
    IntToLeBytes(static_cast<std::int32_t>(TimeTicks_ > 0 ? TimeTicks_ - 1 : 0), count);
    CutBackRecording(RawFileName_,
                     kRawHeaderBytes + static_cast<std::uintmax_t>(TimeTicks_) * kBlockBytes,
                     kRawBlockCountAt, count, sizeof count);
    status_.clear();
    host_.SetRecordingStatus(status_);
    host_.ShowRecorderButtons();
    // The block handler this runs in finishes first; the box comes after it.
    host_.PostError(RecordingWriteFailText(RawFileName_, FileErrorReason(error)));
}
