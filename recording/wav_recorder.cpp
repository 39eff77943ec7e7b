/*
 * Writes the receiver's or the microphone's audio as an 8 kHz 16-bit mono WAV file, one 400-sample
 * block per call of RecordAudioBlock. StartWavRecord creates the file with a header of empty
 * sizes. Each block is then converted, appended and counted in both header sizes before the next
 * one comes, so StopWavRecord only has to close. Recording() rests only on shared_.WavRecFile
 * being non-null. validBlocks_ trails WavBlocks_ until a block is both on disk and counted, which
 * lets FailWrite cut a broken file back to whole blocks.
 */
#include "recording/wav_recorder.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/wav_io.h"
#include "engine/dsp/filter_design.h"
#include "recording/recording_files.h"

namespace {

constexpr double kLimit = 32767.0;

// A sample limited to +-32767 (NaN as 0), truncated toward zero.
std::int16_t ToWavSample(double v) {
    // NaN fails both comparisons below and would reach the cast unchanged, so it is caught first.
    if (std::isnan(v))
        return 0;
    v = v > kLimit ? kLimit : v < -kLimit ? -kLimit : v;
    // The cast truncates toward zero: 1.9 gives 1, -1.9 gives -1, and 40000.0 is first limited to
    // 32767.
    return static_cast<std::int16_t>(v);
}

} // namespace

TWavRecorder::TWavRecorder(MainWindowState& form, TSharedState& shared, IRecordingHost& host)
    : form_(form), shared_(shared), host_(host) {
    // Order 2 * kWavLowPassSections = 8, cut at 4 kHz for the 24 kHz receiver audio, so the 8 kHz
    // output keeps nothing above its 4 kHz limit to fold back.
    DesignIirFilter(kWavLowPassKHz, kWavLowPassRateKHz, 2 * kWavLowPassSections, kLowPass,
                    kButterworth, 0.0, WavLowPass.Sections.data());
}

void TWavRecorder::ToolButton50Click() {
    if (Recording())
        StopWavRecord();
    else
        StartWavRecord();
    // Runs after a refused start too, so the images follow whichever file is actually open.
    host_.ShowRecorderButtons();
}

bool TWavRecorder::StartWavRecord() {
    if (Recording())
        return false;
    // One clock reading names the file; the operating frequency in whole kilohertz.
    const std::tm local = LocalTimeOf(std::chrono::system_clock::to_time_t(host_.Now()));
    // Summed in 64 bits, e.g. 14212000 + -12000 = 14200000 Hz, which the division below names
    // 14200.
    const long long operating = static_cast<long long>(form_.FreqVesk) + form_.FreqIQ;
    std::string path, failText;
    std::FILE* f =
        CreateRecordingFile(host_.DataFolder() / kWavFolder, RecordingStem(local, operating / 1000),
                            kWavExtension, path, failText);
    if (f == nullptr) {
        host_.Notifier().Error(failText);
        return false;
    }
    fileName_ = path;
    // Set before the header is written, because WriteWavHeader and Recording() both go through
    // shared_.WavRecFile.
    shared_.WavRecFile = f;
    WavBlocks_ = validBlocks_ = 0;
    // Cleared so that a write failing without setting errno reports 0, not an older error.
    errno = 0;
    if (!WriteWavHeader(kWavRate, kWavChannels)) {
        const std::string reason = FileErrorReason(errno);
        std::fclose(f);
        shared_.WavRecFile = nullptr;
        std::error_code ec;
        // A failed removal is ignored through ec, and the box still names the path.
        std::filesystem::remove(path, ec);
        host_.Notifier().Error(RecordingStartFailText(path, reason));
        return false;
    }
    return true;
}

void TWavRecorder::StopWavRecord() {
    if (!Recording())
        return;
    // No size patch is needed here, because the header already counts every block written.
    std::fclose(shared_.WavRecFile);
    shared_.WavRecFile = nullptr;
}

void TWavRecorder::RecordAudioBlock(bool receiving) {
    if (!Recording())
        return;
    // The file stays valid: a block the header's sizes cannot count is not written.
    const std::uint64_t after = static_cast<std::uint64_t>(WavBlocks_ + 1) * kWavBlockBytes;
    if (after > kWavMaxDataBytes) {
        StopWavRecord();
        // Called here because this stop does not pass through ToolButton50Click.
        host_.ShowRecorderButtons();
        return;
    }
    // The 400 samples of the block.
    if (receiving) {
        for (int i = 0; i < kAudioPerBlock; ++i) {
            const double x = shared_.RecordBlock[i];
            // All 1200 samples go through the filter, so its state stays continuous across blocks;
            // NaN becomes 0 first, so no NaN enters that state.
            work_[i] = ToWavSample(WavLowPass.Run(std::isnan(x) ? 0.0 : x));
        }
        // Keeps samples 0, 3, 6, ... in place: index 3*i is never below i, so each slot is read
        // before it is overwritten.
        for (int i = 0; i < kWavPerBlock; ++i)
            work_[i] = work_[kWavDecimation * i];
    } else {
        for (int i = 0; i < kWavPerBlock; ++i)
            work_[i] = ToWavSample(shared_.RecordBlock[i]);
    }
    for (int i = 0; i < kWavPerBlock; ++i) {
        // Goes through uint16 so negatives keep their two's-complement bits; low byte first, e.g.
        // -2 gives FE FF.
        const auto u = static_cast<std::uint16_t>(work_[i]);
        bytes_[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
        bytes_[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    errno = 0;
    if (!WriteWavData(bytes_.data(), bytes_.size()) ||
        !PatchWavSizes(static_cast<std::uint32_t>(WavBlocks_) * kWavBlockBytes) ||
        std::fflush(shared_.WavRecFile) != 0 || std::ferror(shared_.WavRecFile) != 0) {
        // errno is read here, before the fclose in FailWrite can change it.
        FailWrite(errno);
        return;
    }
    // Only now is the block both on disk and in the header, so FailWrite may keep it.
    validBlocks_ = WavBlocks_;
}

bool TWavRecorder::WriteWavHeader(int rate, int channels) {
    const auto h = WavHeaderBytes(TSampleFormat{channels, rate}, 0);
    return WriteAndFlush(shared_.WavRecFile, h.data(), h.size());
}

bool TWavRecorder::WriteWavData(const std::uint8_t* bytes, std::size_t count) {
    if (std::fwrite(bytes, 1, count, shared_.WavRecFile) != count)
        return false;
    ++WavBlocks_;
    return true;
}

bool TWavRecorder::PatchWavSizes(std::uint32_t dataBytes) {
    // Both sizes from one header image: the RIFF size at 4 and the data size at 40.
    const auto h = WavHeaderBytes(TSampleFormat{kWavChannels, kWavRate}, dataBytes);
    constexpr long kRiffSizeAt = 4, kDataSizeAt = 40;
    std::FILE* f = shared_.WavRecFile;
    // The final seek back to the end makes the next block append after the data; the first failing
    // step ends the chain.
    return std::fseek(f, kRiffSizeAt, SEEK_SET) == 0 &&
           std::fwrite(h.data() + kRiffSizeAt, 1, 4, f) == 4 &&
           std::fseek(f, kDataSizeAt, SEEK_SET) == 0 &&
           std::fwrite(h.data() + kDataSizeAt, 1, 4, f) == 4 && std::fseek(f, 0, SEEK_END) == 0;
}

void TWavRecorder::FailWrite(int error) {
    // The recording ends with the blocks written whole before this one, the header's sizes
    // made to count exactly those; anything after them is cut off.
    std::fclose(shared_.WavRecFile);
    shared_.WavRecFile = nullptr;
    // For example, 10 whole blocks keep 8000 data bytes; a block that was written but not counted
    // is dropped.
    const std::uint32_t kept = validBlocks_ * kWavBlockBytes;
    const auto h = WavHeaderBytes(TSampleFormat{kWavChannels, kWavRate}, kept);
    CutBackRecording(fileName_, kWavHeaderBytes + static_cast<std::uintmax_t>(kept), 0, h.data(),
                     h.size());
    // The buttons go first, so they show the stopped recording before the posted box appears.
    host_.ShowRecorderButtons();
    // The block handler this runs in finishes first; the box comes after it.
    host_.PostError(RecordingWriteFailText(fileName_, FileErrorReason(error)));
}
