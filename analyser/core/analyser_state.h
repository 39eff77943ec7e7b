// State and interfaces of the tone analyser's core.
//
// The analysers, the input paths and the squelch chain all run on one `TAnalyserShared`: the
// persisted settings, the window's control state (read every buffer, written back where an
// analyser moves a choice), the holds that the block loop counts down, the analysis stream and
// the tone FFT. Results leave the core only through `IAnalyserResultSink` (the window draws them)
// and monitor audio only through `IMonitorOutput` (the window writes it to the sound device), so
// the whole core runs and is tested without a window.
#pragma once

#include "engine/dsp/fft.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Buffer geometry: 100 ms of 48 kHz stereo 16-bit frames.
inline constexpr int kAnaRate = 48000;                        // frames per second
inline constexpr int kAnaFrames = 4800;                       // frames per buffer
inline constexpr int kAnaBufferSamples = kAnaFrames * 2;      // interleaved 16-bit samples
inline constexpr int kAnaBufferBytes = kAnaBufferSamples * 2; // 19200 bytes
inline constexpr int kAnaMaxDecimated = 600;                  // analysis samples per buffer
inline constexpr int kToneFftMax = 2048;                      // largest tone FFT
inline constexpr int kToneSampleCount = 2048;                 // ToneSampleBuf length

// Lists of the tab "CTCSS/DCS": the last item of each combo box is "Combo" (scan-list marks).
inline constexpr int kCtcssToneCount = 50;
inline constexpr int kDcsCodeCount = 104;
inline constexpr int kToneCombo = kCtcssToneCount; // ComboBox1 item "Combo"
inline constexpr int kCodeCombo = kDcsCodeCount;   // ComboBox2 item "Combo"

// Tabs of TabControl1.
inline constexpr int kTabCtcssDcs = 0;
inline constexpr int kTabTrain = 1;
inline constexpr int kTabDtmf = 2;

// Input signal kinds (InpSigType).
inline constexpr int kInputFmVoice = 0;
inline constexpr int kInputFmDetect = 1;
inline constexpr int kInputIq = 2;

// Result kinds of ShowResult.
inline constexpr int kResultBlank = 0;
inline constexpr int kResultCtcss = 1;
inline constexpr int kResultDcs = 2;
inline constexpr int kResultTrain = 3;
inline constexpr int kResultMsk = 4;
inline constexpr int kResultDtmf = 5;

// Buffers a shown result and a matched tone or code are held.
inline constexpr int kResultHoldBuffers = 5;
inline constexpr int kDtmfResultHoldBuffers = 3;
inline constexpr int kMatchHoldBuffers = 2;

// The analyser's persisted settings (members of its main window), with their start values.
struct TAnalyserSettings {
    int WaveInIndex = 0; // 0 default capture device, n the n-th listed
    std::string WaveInName = "Default input device";
    int InpSigType = kInputFmVoice; // 0 FM voice, 1 FM detect, 2 12 kHz I/Q
    bool FmDetCh = false;           // FM input channel: false left, true right
    bool IqBandWidth = false;       // I/Q channel: false 16 kHz, true 8.5 kHz
    bool IqSwap = false;            // swap the input channels before I/Q
    int InpGainPos = 0;             // input gain, dB, -20..20
    int OutLevPos = 0;              // volume track bar, -40..40
    int SqlLevPos = 20;             // squelch track bar, 0..40
    int InvFreqPos = 15;            // inversion track bar, 0..30
    int MainTop = 0;                // window position, pixels
    int MainLeft = 0;
    bool AnaMode = false; // the analysis-view check box is offered
};

// The window's controls as the core sees them. The window writes every field when its widget
// changes; the analysers write back ToneChoice, CodeChoice, the marks and TrainPos when they
// move them (and tell the window through IAnalyserResultSink).
struct TAnalyserControls {
    int Tab = kTabCtcssDcs;     // TabControl1
    bool MonitorDown = false;   // SpeedButton4 "Monitor": squelch held open
    bool CtcssDown = false;     // SpeedButton5 "CTCSS": tone squelch on
    bool DcsDown = false;       // SpeedButton6 "DCS": code squelch on
    bool InversionDown = false; // SpeedButton7: voice inversion on
    bool RevDown = false;       // SpeedButton8 "Rev": reverse tone squelch
    bool NegDown = false;       // SpeedButton9 "Neg": inverted DCS data
    bool TrainDown = false;     // SpeedButton10 "TRAIN": mute while the set tone is present
    bool MskDown = false;       // SpeedButton11 "MSK": mute while an MSK burst is present
    int ToneChoice = 0;         // ComboBox1 item, 0..49 a tone, 50 "Combo"
    int CodeChoice = 0;         // ComboBox2 item, 0..103 a code, 104 "Combo"
    bool ScanListOpen = false;  // the scan list is shown (client height 310)
    bool ScanListKind = false;  // the scan list shows the codes (true) or the tones (false)
    std::array<bool, kCtcssToneCount> ToneMarks{}; // tones marked in the scan list
    std::array<bool, kDcsCodeCount> CodeMarks{};   // codes marked in the scan list
    int VolumePos = 0;                             // TrackBar1 "VOL", -40..40
    int SquelchPos = 20;                           // TrackBar2 "SQL", 0..40
    int InversionPos = 15;                         // TrackBar3, 0..30 (4000 .. 2500 Hz)
    int TrainPos = 228;                            // UpDown1, 30..280 (squelch tone in 10 Hz steps)
    bool AnalysisView = false;                     // CheckBox1 "A" checked
};

// Where results go: the window draws them. Every call comes from the main thread while a buffer
// is analysed (or from SelectTab). Only ShowResult must be implemented.
class IAnalyserResultSink {
public:
    virtual ~IAnalyserResultSink() = default;
    // The result display: kind 0 blank, 1 CTCSS tone, 2 DCS code, 3 TRAIN tone, 4 MSK, 5 DTMF.
    virtual void ShowResult(std::string_view text, int kind) = 0;
    // An analyser moved ComboBox1 / ComboBox2 to this item (no change handler is to run).
    virtual void ToneChoiceSet(int /*item*/) {}
    virtual void CodeChoiceSet(int /*item*/) {}
    // A tone (codes false) or code (codes true) was newly marked while the scan list shows that
    // list and is open: redraw that cell (DrawScanList of the window).
    virtual void ScanListCellMarked(int /*index*/, bool /*codes*/) {}
    // The "MSK DET" lamp: lit while an MSK burst is detected.
    virtual void MskLampSet(bool /*lit*/) {}
    // The TRAIN analyser moved UpDown1 to this position (TrainSetFreq already follows).
    virtual void TrainPosSet(int /*position*/) {}
    // The DTMF key string changed (Edit1).
    virtual void DtmfTextSet(std::string_view /*text*/) {}
};

// A sink that drops everything: the core's default until the window attaches its own.
class TNullResultSink final : public IAnalyserResultSink {
public:
    void ShowResult(std::string_view, int) override {}
};

// The monitor output: one buffer of 9600 interleaved 16-bit samples (4800 stereo frames) per
// call, queued on the playback device without waiting.
class IMonitorOutput {
public:
    virtual ~IMonitorOutput() = default;
    virtual void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples> samples) = 0;
};

// The analyser's FFT: the engine's tables for the current size (Size, Cos, MinusSin, BitReverse,
// Window) and the working arrays, sized for the largest transform. Only the first Size entries
// belong to the current size.
struct ToneFft : TFftTables {
    std::array<double, kToneFftMax> Re{}; // input; afterwards bit-reversed transform
    std::array<double, kToneFftMax> Im{};
    std::array<double, kToneFftMax> Level{}; // 20 ln |X[k]|, natural bin order
};

// What every analyser reads and writes besides its own state. Each analyser keeps its own state
// in a struct of its own (filters designed by its init operation, zero at start) and runs as a
// free function over that struct and this one, for example
//     void AnalyzeCtcss(TCtcssAnalyser& ctcss, TAnalyserShared& shared);
//     void DecodeDcs(TDcsDecoder& dcs, TAnalyserShared& shared);
// It reads Settings, Controls, DecimatedBlock/DecimatedCount, ToneSampleBuf and Fft, and writes
// ToneMatch, MatchHold, ResultHold, its found flag and, through Sink, its results.
struct TAnalyserShared {
    TAnalyserShared() = default;
    TAnalyserShared(const TAnalyserShared&) = delete; // Sink may point into this object
    TAnalyserShared& operator=(const TAnalyserShared&) = delete;

    TAnalyserSettings Settings;
    TAnalyserControls Controls;

    // Holds and flags that the block loop counts down and the squelch chain reads.
    bool ToneMatch = false;  // the tone or code condition of the tone squelch is met
    int ResultHold = 0;      // buffers until the result display is blanked
    int MatchHold = 0;       // buffers the tone or code match is held after the last hit
    bool CtcssFound = false; // a CTCSS tone is shown: the DCS decoder is not run
    bool DcsFound = false;   // a DCS code is shown: the CTCSS analyser is not run
    int TrainSetFreq = 2280; // squelch tone of the TRAIN tab, Hz (TrainPos x 10)

    // The input path's results for this buffer.
    std::array<double, kAnaFrames> MonitorBlock{};         // 48 kHz FM audio
    std::array<double, kAnaMaxDecimated> DecimatedBlock{}; // analysis stream
    int DecimationFactor = 48;                             // 48 (1 kHz) or 8 (6 kHz)
    int DecimatedCount = kAnaFrames / 48;                  // 100 or 600

    // The newest 2048 samples of the analysis stream, oldest first (CTCSS, TRAIN, DTMF).
    std::array<double, kToneSampleCount> ToneSampleBuf{};
    ToneFft Fft;

    TNullResultSink NullSink;
    IAnalyserResultSink* Sink = &NullSink; // never null

    // Attaches the window's sink (nullptr detaches it). Attach before TAnalyserCore::Start, so
    // that the first blank display reaches the window.
    void AttachSink(IAnalyserResultSink* sink) { Sink = sink != nullptr ? sink : &NullSink; }
    void ShowResult(std::string_view text, int kind) { Sink->ShowResult(text, kind); }
    // SetTrainFreq: the TRAIN squelch tone follows UpDown1.
    void SetTrainFreq() { TrainSetFreq = Controls.TrainPos * 10; }
};
