/*
 * The analyser's per-buffer driver, with all state passing through Shared. Start copies the saved
 * track-bar positions into the controls, runs the setters, designs the filters and then selects
 * tab 0. SelectTab sets the decimation, post-filter and FFT size for a tab. AnalyzeBuffer runs the
 * input path, the tab's analysers, the hold countdowns, squelch and monitor, and finally the level
 * reading, in that order. Each setter stores its value in Controls or Settings and passes it on to
 * the chain that uses it.
 */
#include "analyser/core/analyser_core.h"

#include "analyser/core/tone_fft.h"
#include "engine/dsp/subnormals.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDecimationCtcss = 48; // 1 kHz analysis stream
constexpr int kDecimationTone = 8;   // 6 kHz analysis stream

} // namespace

TInputLevelReading MeasureInputLevel(std::span<const double> monitor) {
    TInputLevelReading r;
    for (double x : monitor) {
        r.Peak = std::max(r.Peak, x);
    }
    r.Over = r.Peak > kInputOverLevel;
    // Worked: a peak of 1000 gives 9.8 x 6.91 - 50 = 17.7; a peak of 30000 gives 51.0, clamped to
    // 50; any peak below about 164 gives 0. The log is skipped at a peak of 0, which is also what
    // an empty span gives.
    r.Level = r.Peak > 0.0 ? std::clamp(9.8 * std::log(r.Peak) - 50.0, 0.0, kInputLevelMax) : 0.0;
    return r;
}

void TAnalyserCore::Start() {
    TAnalyserControls& ctl = Shared.Controls;
    const TAnalyserSettings& s = Shared.Settings;
    ctl.VolumePos = s.OutLevPos;
    ctl.SquelchPos = s.SqlLevPos;
    ctl.InversionPos = s.InvFreqPos;
    // TrainSetFreq comes from Controls.TrainPos, which no setting fills, so it starts at 228 x 10
    // = 2280 Hz.
    Shared.SetTrainFreq();

    // The positions are copied first because SetInversion reads them from Controls.
    SetVolume(ctl.VolumePos);
    SetSquelchLevel(ctl.SquelchPos);
    SetInversion();
    SetInputGain(s.InpGainPos);

    // The fixed filters are designed here; the tab-dependent post-filter waits for SelectTab.
    DesignIqChannelFilter(Input, s.IqBandWidth);
    DesignInputFilters(Input);
    DesignMonitorFilters(Monitor);
    InitDcsDecoder(Dcs);
    InitMskDetector(Msk);
    InitDtmfDecoder(Dtmf);
    ClearDtmfText(Dtmf);

    // Last, so its blank ShowResult reaches a sink attached before Start.
    SelectTab(kTabCtcssDcs);
}

void ReleaseOtherTabButtons(TAnalyserControls& c) {
    if (c.Tab != kTabCtcssDcs) {
        c.CtcssDown = false;
        c.DcsDown = false;
    }
    if (c.Tab != kTabTrain) {
        c.TrainDown = false;
        c.MskDown = false;
    }
}

void ApplyButtonInterlocks(TAnalyserControls& c) {
    ReleaseOtherTabButtons(c);
    if (c.CtcssDown && c.RevDown) {
        c.DcsDown = false;
    }
    if (c.MskDown) {
        c.TrainDown = false;
    }
}

void TAnalyserCore::SelectTab(int tab) {
    TAnalyserControls& ctl = Shared.Controls;
    ctl.Tab = tab;
    ReleaseOtherTabButtons(ctl);
    Shared.DecimationFactor = tab == kTabCtcssDcs ? kDecimationCtcss : kDecimationTone;
    DesignPostFilter(Input, tab);
    // Every tab but DTMF, tab 1 included, gets the CTCSS FFT size of 2048 points.
    PrepareFft(Shared.Fft, tab == kTabDtmf ? kDtmfFftSize : kCtcssFftSize);
    if (tab == kTabCtcssDcs) {
        Ctcss.Reset();
        Shared.CtcssFound = false;
        Shared.DcsFound = false;
    }
    // 4800 / 48 = 100 analysis samples on tab 0, 4800 / 8 = 600 on the other tabs.
    Shared.DecimatedCount = kAnaFrames / Shared.DecimationFactor;
    Shared.ShowResult("", kResultBlank);
    Shared.ResultHold = 0;
    // The buffer is emptied because it may hold samples taken at the other decimation rate.
    Shared.ToneSampleBuf.fill(0.0);
}

void TAnalyserCore::AnalyzeBuffer(std::span<const std::int16_t, kAnaBufferSamples> block,
                                  IMonitorOutput& out) {
    // An idle or muted source delivers exact zeros, on which the filters' delay values would
    // decay into subnormal numbers.
    const TFlushSubnormals noSubnormals;
    TAnalyserShared& sh = Shared;
    const TAnalyserControls& ctl = sh.Controls;

    DeinterleaveBuffer(Input, block);
    // I/Q input is demodulated here; both FM kinds share one path.
    if (sh.Settings.InpSigType == kInputIq) {
        DemodulateIq(Input, sh);
    } else {
        ProcessFmInput(Input, sh);
    }

    // With the reverse tone squelch the condition is met while no tone is found.
    sh.ToneMatch = ctl.CtcssDown && ctl.RevDown;

    // The analysers may set ToneMatch and MatchHold, which the hold step below reads.
    switch (ctl.Tab) {
    case kTabCtcssDcs:
        // Once one of the two has locked, the other is not run.
        if (!sh.CtcssFound) {
            DecodeDcs(Dcs, sh);
        }
        if (!sh.DcsFound) {
            AnalyzeCtcss(Ctcss, sh);
        }
        break;
    case kTabTrain:
        DetectMsk(Msk, sh);
        AnalyzeTrainTone(Train, Msk.MskDetected, sh);
        break;
    case kTabDtmf:
        DecodeDtmf(Dtmf, sh);
        break;
    default:
        break;
    }

    // When the display hold runs out, DcsFound is cleared so CTCSS runs again; AnalyzeCtcss clears
    // CtcssFound itself on every run.
    if (sh.ResultHold > 0) {
        --sh.ResultHold;
        if (sh.ResultHold == 0) {
            sh.ShowResult("", kResultBlank);
            sh.DcsFound = false;
        }
    }
    // A hit sets MatchHold to 2, so the match is forced for the hit's buffer and one more. It is
    // forced true with DCS down, and otherwise false under the reverse squelch and true without
    // it.
    if (sh.MatchHold > 0) {
        --sh.MatchHold;
        if (ctl.DcsDown) {
            sh.ToneMatch = true;
        } else {
            sh.ToneMatch = !(ctl.CtcssDown && ctl.RevDown);
        }
    }

    // Squelch reads ToneMatch, so it must come after the holds.
    SquelchAndMonitor(Monitor, Input, sh, out);

    // The level is read from the monitor block as left by the monitor chain.
    InputLevel = MeasureInputLevel(sh.MonitorBlock);
}

void TAnalyserCore::SetVolume(int volumePos) {
    Shared.Controls.VolumePos = volumePos;
    SetMonitorVolume(Monitor, volumePos);
}

void TAnalyserCore::SetSquelchLevel(int squelchPos) {
    Shared.Controls.SquelchPos = squelchPos;
    SetMonitorSquelch(Monitor, squelchPos);
}

void TAnalyserCore::SetInversion() {
    SetMonitorInversion(Monitor, Shared.Controls.InversionPos, Shared.Controls.InversionDown);
}

void TAnalyserCore::SetInputGain(int inpGainPos) {
    Shared.Settings.InpGainPos = inpGainPos;
    SetInputPathGain(Input, inpGainPos);
}

void TAnalyserCore::SetIqBandWidth(bool narrow) {
    Shared.Settings.IqBandWidth = narrow;
    DesignIqChannelFilter(Input, narrow);
}

void TAnalyserCore::ResetDtmfText() {
    ClearDtmfText(Dtmf);
    Shared.Sink->DtmfTextSet(DtmfTextOf(Dtmf));
    Shared.ShowResult("", kResultBlank);
}

int TAnalyserCore::AnalysisLevels(std::array<double, kToneFftMax / 2>& out) const {
    double offset = 0.0;
    int bins = 0;
    if (Shared.Controls.Tab == kTabCtcssDcs) {
        offset = 10.0;
        bins = kToneFftMax / 2;
    } else if (Shared.Controls.Tab == kTabDtmf) {
        offset = 20.0;
        bins = kDtmfFftSize / 2;
    }
    for (int k = 0; k < bins; ++k) {
        // Worked on tab 0: a level of 200 gives 50 - 10 = 40; a level of 240 gives 50, limited to
        // 47. On tab 1 nothing is written and out keeps its old values.
        out[k] = std::clamp(Shared.Fft.Level[k] * 0.25 - offset, 0.0, 47.0);
    }
    return bins;
}
