/*
 * Turns the option members of MainWindowState into filter coefficients, gain factors and the AGC
 * release in the receiver, transmitter and shared state. Each Apply step first resolves a choice
 * member into derived members, then calls its Design step, which bounds those members again, so a
 * passband editor may call the Design step directly. DesignRxIfFilter and InitDspFilters read
 * SampleRate, so they need re-running after it changes.
 */
#include "engine/dsp/dsp_setup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/dsp/filter_design.h"
#include "engine/dsp/transmit_chain.h"

namespace {

constexpr double kIfRippleDb = 0.1;
constexpr double kRxOutRippleDb = 1.0;
constexpr double kAfAttenuationDb = 60.0;
constexpr double kSpeechAttenuationDb = 40.0;
constexpr int kFirOrder = kFirTaps - 1;
constexpr double kAudioRateKHz = 24.0;
constexpr double kSpeechRateKHz = 8.0;
constexpr double kFixedRateKHz = 48.0;

// IF bandwidth of each IF_BW choice 0..3, Hz; 4 is the user bandwidth.
constexpr std::array<int, 4> kIfBwHz{500, 2700, 6000, 12000};
// IF_BW value that selects USerIFBW, counted in 100 Hz.
constexpr int kIfBwUser = 4;
constexpr std::array<double, kAgcCount> kAgcRelease{0.0002, 0.00006, 0.00002};

bool IsSideband(int mode) {
    return mode == MODE_LSB || mode == MODE_USB;
}

// Amplitude factor of a level in dB: -6 gives about 0.501, 20 gives 10.
double DbFactor(double db) {
    return std::pow(10.0, db * 0.05);
}

} // namespace

void ApplyIfBandwidth(TDspContext& c) {
    MainWindowState& f = c.Form;
    // ShapeIF 1 gives 6 sections, 2 gives 10, any other value 2, so orders 12, 20 or 4; ShapeIF
    // itself is not reset.
    f.IfSections = f.ShapeIF == 1 ? 6 : f.ShapeIF == 2 ? 10 : 2;
    // Not bounded here: USerIFBW 35 gives 3500 Hz, and DesignRxIfFilter bounds whatever results.
    if (f.IF_BW == kIfBwUser) {
        f.IfBwHz = f.USerIFBW * 100;
    } else if (f.IF_BW >= 1 && f.IF_BW <= 3) {
        f.IfBwHz = kIfBwHz[f.IF_BW];
    } else {
        // An IF_BW of 0 or outside 0..4 is stored as 0 and gives 500 Hz.
        f.IF_BW = 0;
        f.IfBwHz = kIfBwHz[0];
    }
    if (IsSideband(f.Mode)) {
        // USerIFBW 150 in USB gives 15000, stored as 10000.
        f.IfBwHz = std::min(f.IfBwHz, kIfBwMaxSsbHz);
    }
    DesignRxIfFilter(c);
    c.Host.UpdateIfBwControls();
}

void DesignRxIfFilter(TDspContext& c) {
    MainWindowState& f = c.Form;
    TReceiverDsp& rx = c.Rx;
    // The passband editors set IfBwHz directly; the design only ever sees a bandwidth it can
    // realise, and the shift follows the bandwidth actually designed.
    const int maxHz = IsSideband(f.Mode) ? kIfBwMaxSsbHz : kIfBwMaxHz;
    // The bound is not written back: IfBwHz 30000 in AM stays stored but designs 20000.
    const int bw = std::clamp(f.IfBwHz, kIfBwMinHz, maxHz);
    rx.IfCount = std::clamp(f.IfSections, 1, kIfMaxSections);
    // Cutoff is half the bandwidth in kHz: 2700 Hz with SampleRate 48000 gives 1.35 kHz at 48 kHz,
    // and order 2*IfCount gives IfCount sections.
    DesignIirFilter(bw * 0.0005, f.SampleRate * 0.001, 2 * rx.IfCount, kLowPass, kChebyshev,
                    kIfRippleDb, rx.IfFilter.data());
    // The old delay values belong to the previous coefficients, so the cascade restarts from zero.
    rx.IfState.Clear();
    // Integer halving: USB at 2700 Hz gives +1350, LSB -1350; an odd 2701 also gives 1350.
    f.IfShift = f.Mode == MODE_LSB ? -(bw / 2) : f.Mode == MODE_USB ? bw / 2 : 0;
}

void ApplyAfFilter(TDspContext& c) {
    MainWindowState& f = c.Form;
    switch (f.AF_FIL) {
    case 1:
        f.AfLowKHz = 0.3;
        f.AfHighKHz = 6.0;
        break;
    case 2:
        // UserAFL 3 and UserAFH 28 give 0.3..2.8 kHz; bounds are applied only in DesignAfFilter.
        f.AfLowKHz = f.UserAFL * 0.1;
        f.AfHighKHz = f.UserAFH * 0.1;
        break;
    default:
        // Any AF_FIL other than 1 or 2 is stored as 0, the 0.3..3.0 kHz band.
        f.AF_FIL = 0;
        f.AfLowKHz = 0.3;
        f.AfHighKHz = 3.0;
        break;
    }
    DesignAfFilter(c);
    c.Host.UpdateAfFilControls();
}

void DesignAfFilter(TDspContext& c) {
    // Edges outside the audio band, reversed or equal would make a filter of no gain or a
    // division by zero in the designer's normalisation; design the nearest sound band instead.
    double lo = std::clamp(c.Form.AfLowKHz, kAfEdgeMinKHz, kAfEdgeMaxKHz);
    double hi = std::clamp(c.Form.AfHighKHz, kAfEdgeMinKHz, kAfEdgeMaxKHz);
    if (hi < lo) {
        std::swap(lo, hi);
    }
    // Too narrow a band is widened to 0.1 kHz, pushed down at the top edge: 11.9..11.9 becomes
    // 11.8..11.9, 2.0..2.05 becomes 2.0..2.1.
    if (hi - lo < kAfEdgeMinKHz) {
        hi = std::min(lo + kAfEdgeMinKHz, kAfEdgeMaxKHz);
        lo = hi - kAfEdgeMinKHz;
    }
    DesignFirFilter(kAfAttenuationDb, kFirOrder, lo, hi, kFirBandPass, kAudioRateKHz,
                    c.Rx.AfFirTaps.data());
    c.Rx.AfFirDelay.Clear();
}

void ApplyInGain(TDspContext& c) {
    // InGain 6 gives about 1.995; beyond +-40 dB the factor stops at 100 or 0.01.
    c.Shared.InGainFactor = DbFactor(std::clamp(c.Form.InGain, -40, 40));
}

void ApplyWaterfallGain(TDspContext& c) {
    // 0.0125 is a quarter of 0.05: position 40 gives about 3.16, -40 about 0.316.
    c.Shared.WaterGainFactor = std::pow(10.0, std::clamp(c.Form.WaterGainPos, -40, 40) * 0.0125);
}

void ApplyModGain(TDspContext& c) {
    // Offset by -40 dB, so the top position 40 gives 1.0 and position 0 gives 0.01.
    c.Shared.MicGain = DbFactor(std::clamp(c.Form.ModGainPos, -40, 40) - 40);
}

void ApplyOutGain(TDspContext& c) {
    c.Shared.TxOutGain = DbFactor(std::clamp(c.Form.OutGainPos, -40, 40));
}

void ApplyAfGain(TDspContext& c) {
    // Position 0 gives 750; -150 gives 0, silence.
    c.Rx.AfVolume = (std::clamp(c.Form.GainPos, -150, 150) + 150) * 5.0;
}

void ApplyAgc(TDspContext& c) {
    // Resetting before indexing keeps kAgcRelease from being read out of range.
    if (c.Form.AGC < 0 || c.Form.AGC >= kAgcCount) {
        c.Form.AGC = 0;
    }
    c.Rx.AgcRelease = kAgcRelease[c.Form.AGC];
    c.Host.UpdateAgcControls();
}

void InitDspFilters(TDspContext& c) {
    TReceiverDsp& rx = c.Rx;
    TTransmitDsp& tx = c.Tx;
    // Each design's order must be twice its filter's section count: order 2 fills
    // TStereoBiquadFilter<1>, order 8 fills the four-section filters. Cutoffs are in kHz, so 0.005
    // is 5 Hz.
    DesignIirFilter(0.005, kFixedRateKHz, 2, kHighPass, kButterworth, 0.0,
                    rx.DcBlockFilter.Sections.data());
    DesignIirFilter(10.0, kAudioRateKHz, 8, kHighPass, kButterworth, 0.0,
                    rx.SqlNoiseFilter.Sections.data());
    DesignIirFilter(0.1, kAudioRateKHz, 2, kHighPass, kButterworth, 0.0,
                    rx.AfHpFilter.Sections.data());
    DesignIirFilter(2.0, kAudioRateKHz, 2, kLowPass, kButterworth, 0.0,
                    rx.DeemphFilter.Sections.data());
    DesignIirFilter(0.002, kAudioRateKHz, 2, kLowPass, kButterworth, 0.0,
                    rx.SqlSmoothFilter.Sections.data());
    DesignIirFilter(0.05, kAudioRateKHz, 2, kLowPass, kButterworth, 0.0,
                    tx.CwShaper.Sections.data());
    DesignFirFilter(kSpeechAttenuationDb, kFirOrder, 0.3, 2.7, kFirBandPass, kSpeechRateKHz,
                    tx.SpeechFir.data());
    // Restarts both predictors from their initial state.
    InitNrFilter(rx.Nr);
    InitAnFilter(rx.An);
    // The only fixed filter here designed at SampleRate rather than a fixed rate.
    DesignIirFilter(10.0, c.Form.SampleRate * 0.001, 8, kLowPass, kChebyshev, kRxOutRippleDb,
                    rx.RxOutLp.Sections.data());
}

void DesignTxFixedFilters(TTransmitDsp& tx) {
    DesignIirFilter(3.0, kFixedRateKHz, 8, kLowPass, kButterworth, 0.0, tx.MicLp.Sections.data());
    DesignIirFilter(3.0, kFixedRateKHz, 8, kLowPass, kButterworth, 0.0,
                    tx.InterpLp.Sections.data());
    DesignIirFilter(23.0, kFixedRateKHz, 8, kLowPass, kButterworth, 0.0, tx.OutLp.Sections.data());
    DesignIirFilter(3.0, kFixedRateKHz, 8, kLowPass, kButterworth, 0.0, tx.FmLp.Sections.data());
    // Each mode's dB entries become amplitude factors, 6 dB giving about 2.0.
    for (int m = 0; m < kModeCount; ++m) {
        tx.MicGainFactor[m] = DbFactor(MicGainDb[m]);
        tx.TxOutFactor[m] = DbFactor(TxOutDb[m]);
    }
}

void ApplyReceiverSetup(TDspContext& c) {
    ApplyIfBandwidth(c);
    ApplyAfFilter(c);
    ApplyAgc(c);
    ApplyAfGain(c);
    InitDspFilters(c);
}
