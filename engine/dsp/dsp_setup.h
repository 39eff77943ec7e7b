// DSP parameter setup: the apply operations that turn the receiver and transmitter options of
// MainWindowState into the coefficients and factors the chains read.
//
// Each operation recomputes everything it owns from the current members, so calling it twice is
// harmless. Options from outside are bounded for the designs and the factors only; the stored
// members keep their values, except the choices IF_BW, AF_FIL and AGC, which fall back to 0 when
// they hold a value outside their range. The operations that show a mark end by refreshing it
// through the host.
#pragma once

#include "engine/dsp/dsp_state.h"

// Range of the IF design bandwidth, Hz; the sideband modes stop at kIfBwMaxSsbHz.
inline constexpr int kIfBwMinHz = 100;
inline constexpr int kIfBwMaxHz = 20000;
inline constexpr int kIfBwMaxSsbHz = 10000;
// Range of the AF design edges, kHz (user edges 1..119 in 100 Hz units).
inline constexpr double kAfEdgeMinKHz = 0.1;
inline constexpr double kAfEdgeMaxKHz = 11.9;

// IfSections (2, 6, 10 by ShapeIF) and IfBwHz (by IF_BW, USerIFBW and Mode: 500, 2700, 6000,
// 12000, USerIFBW*100 Hz; at most 10000 Hz in LSB/USB); then DesignRxIfFilter and the IF marks.
void ApplyIfBandwidth(TDspContext& c);
// The IF low-pass: Chebyshev 0.1 dB at IfBwHz/2 (bounded to 50..10000 Hz, 5000 in LSB/USB), order
// 2*IfSections, at SampleRate; clears its delay values; IfShift = -+IfBwHz/2 in LSB/USB, else 0.
void DesignRxIfFilter(TDspContext& c);
// AfLowKHz, AfHighKHz by AF_FIL (0.3..3.0, 0.3..6.0, UserAFL*0.1..UserAFH*0.1 kHz); then
// DesignAfFilter and the AF marks.
void ApplyAfFilter(TDspContext& c);
// The AF band-pass: 51 Kaiser taps, 60 dB, AfLowKHz..AfHighKHz (bounded to 0.1..11.9 kHz) at
// 24 kHz; clears its delay line.
void DesignAfFilter(TDspContext& c);

// InGainFactor = 10^(InGain*0.05), InGain -40..40 dB.
void ApplyInGain(TDspContext& c);
// WaterGainFactor = 10^(WaterGainPos*0.0125), position -40..40.
void ApplyWaterfallGain(TDspContext& c);
// MicGain = 10^((ModGainPos-40)*0.05), position -40..40 (-80..0 dB).
void ApplyModGain(TDspContext& c);
// TxOutGain = 10^(OutGainPos*0.05), OutGainPos -40..40 dB.
void ApplyOutGain(TDspContext& c);
// AfVolume = (GainPos+150)*5, position -150..150 (0..1500).
void ApplyAfGain(TDspContext& c);
// AgcRelease per audio sample: Fast 0.0002, Middle 0.00006, Slow 0.00002 (AGC outside 0..2
// becomes 0); then the AGC marks.
void ApplyAgc(TDspContext& c);

// Designs the fixed filters of both chains and restarts both predictors. Replaces coefficients
// only: the fixed filters' delay values are left as they are.
void InitDspFilters(TDspContext& c);

// The transmit chain's fixed low-passes (Butterworth order 8 at 48 kHz: MicLp, InterpLp, FmLp
// 3 kHz; OutLp 23 kHz) and the linear factors of its level tables. Run once at start-up.
void DesignTxFixedFilters(TTransmitDsp& tx);

// The start-up order of the receiver's setup: ApplyIfBandwidth, ApplyAfFilter, ApplyAgc,
// ApplyAfGain, InitDspFilters.
void ApplyReceiverSetup(TDspContext& c);
