// Folder analyser/core: rvlumet's signal core (input paths, filters, the CTCSS, DCS, TRAIN,
// MSK and DTMF analysers, squelch and monitor, its settings file). Plain C++; uses engine/dsp,
// common/ and platform/app.
//
// The analyser's core: everything the main window does with a captured 100 ms buffer, without
// the window. The window owns one TAnalyserCore (on the heap: its buffers are large), writes its
// controls into Shared.Controls, attaches its result sink, and for every captured buffer calls
// AnalyzeBuffer and then draws the status strip, level bar and analysis view from the state
// left here. In the order of the window's life:
//   LoadAnalyzerIni(core->Shared.Settings, iniPath);
//   core->Shared.AttachSink(&display);   // ShowResult and the other result calls
//   core->Start();                        // track bars from the settings, filters, tab 0
//   each captured buffer:  core->AnalyzeBuffer(samples, monitorOutput); then draw
//   widget changes:        the Controls fields; SelectTab; SetVolume; SetSquelchLevel;
//                          SetInversion (after InversionPos/InversionDown); SetInputGain;
//                          SetIqBandWidth; ResetDtmfText; Settings.InpSigType/FmDetCh/IqSwap
//   closing:               SaveAnalyzerIni(iniPath, Settings, Controls, top, left, error);
#pragma once

#include "analyser/core/analyser_state.h"
#include "analyser/core/ctcss_analyser.h"
#include "analyser/core/dcs_decoder.h"
#include "analyser/core/dtmf_decoder.h"
#include "analyser/core/input_path.h"
#include "analyser/core/monitor_chain.h"
#include "analyser/core/msk_detector.h"
#include "analyser/core/train_tone.h"

#include <array>
#include <cstdint>
#include <span>

// Largest monitor sample above which the over label lights.
inline constexpr double kInputOverLevel = 30000.0;
// Level bar range, pixels.
inline constexpr double kInputLevelMax = 50.0;

// The level bar's reading of the final monitor samples.
struct TInputLevelReading {
    double Peak = 0.0;  // largest sample, from 0 (negative samples never count)
    double Level = 0.0; // 9.8 ln(peak) - 50, limited to 0..50 (0 for a peak of 0)
    bool Over = false;  // peak above 30000
};
TInputLevelReading MeasureInputLevel(std::span<const double> monitor);

// Releases the tone buttons of the tabs other than Controls.Tab, as a tab change does: tab 0
// keeps "CTCSS" and "DCS", tab 1 "TRAIN" and "MSK", tab 2 none.
void ReleaseOtherTabButtons(TAnalyserControls& c);

// The buttons as the window's interlocks leave them, for callers that set several at once (the
// window sets them one click at a time): those of the other tabs released, and "DCS" released
// while "CTCSS" and "Rev" are both down (the reverse tone squelch and the code squelch never run
// together). "TRAIN" and "MSK" release each other as they are pressed, so which of the two stays
// down is the caller's order; with both down, "MSK" (pressed last) stays.
void ApplyButtonInterlocks(TAnalyserControls& c);

class TAnalyserCore {
public:
    TAnalyserCore() = default;
    TAnalyserCore(const TAnalyserCore&) = delete;
    TAnalyserCore& operator=(const TAnalyserCore&) = delete;

    // Start-up after the settings are read: the track-bar positions are taken from the settings
    // into Controls, the setters run (volume, squelch, inversion, input gain), the fixed filters,
    // resonators and the I/Q channel filter are designed, the DTMF key string is emptied and
    // tab 0 is selected.
    void Start();

    // Applies Controls.Tab: releases the tone buttons of the other tabs in Controls, sets the
    // decimation, designs the post-filter, prepares the FFT, blanks the result display and
    // clears ToneSampleBuf; tab 0 also forgets the CTCSS history and both found flags. The
    // window shows or hides the scan list and syncs its buttons from Controls.
    void SelectTab(int tab);

    // One captured buffer (9600 interleaved 16-bit samples): input path, analysers of the tab,
    // holds, squelch and monitor chain (monitor buffers go to out), level.
    void AnalyzeBuffer(std::span<const std::int16_t, kAnaBufferSamples> block, IMonitorOutput& out);

    // Track-bar and button changes of the window.
    void SetVolume(int volumePos);
    void SetSquelchLevel(int squelchPos);
    void SetInversion(); // reads Controls.InversionPos and Controls.InversionDown
    void SetInputGain(int inpGainPos);
    void SetIqBandWidth(bool narrow); // the settings dialog's bandwidth choice
    // "Reset" of the DTMF tab: the key string is emptied (Sink->DtmfTextSet("")) and the result
    // display blanked.
    void ResetDtmfText();

    // The analysis view's levels, scaled from a copy of the FFT levels (the FFT's own levels
    // are left as they are): tab 0 bins 0..1023 as L/4 - 10, tab 2 bins 0..63 as L/4 - 20, each
    // limited to 0..47. Returns the number of bins written (0 on tab 1).
    int AnalysisLevels(std::array<double, kToneFftMax / 2>& out) const;

    TAnalyserShared Shared;
    TInputPath Input;
    TMonitorChain Monitor;
    TCtcssAnalyser Ctcss; // tab 0
    TDcsDecoder Dcs;      // tab 0
    TMskDetector Msk;     // tab 1
    TTrainAnalyser Train; // tab 1
    TDtmfDecoder Dtmf;    // tab 2

    // The last buffer's level bar and over label.
    TInputLevelReading InputLevel;
};
