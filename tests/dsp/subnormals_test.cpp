// Exact zeros after a signal (a muted source, a silent microphone, a file of digital silence):
// the delay values of the chains' recursive filters and the predictors' weights decay towards
// zero, and must reach it without lingering among the subnormal numbers, on which every block
// would take a large share of a core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dsp_rig.h"

namespace {

bool ZeroOrNormal(double v) {
    return std::fpclassify(v) != FP_SUBNORMAL;
}

bool Clean(const TBiquadState& st) {
    return std::all_of(st.section.begin(), st.section.end(), [](const TBiquadDelay& d) {
        return ZeroOrNormal(d.w) && ZeroOrNormal(d.w1) && ZeroOrNormal(d.w2);
    });
}

bool Clean(const TStereoBiquadState& st) {
    auto lanes = [](const TDouble2& v) { return ZeroOrNormal(v[0]) && ZeroOrNormal(v[1]); };
    return std::all_of(st.W1.begin(), st.W1.end(), lanes) &&
           std::all_of(st.W2.begin(), st.W2.end(), lanes);
}

template <std::size_t N> bool Clean(const std::array<double, N>& values) {
    return std::all_of(values.begin(), values.end(), ZeroOrNormal);
}

// Blocks of zeros run after the signal: the slowest filters of the chains (the 2 Hz squelch
// smoother, the 5 Hz DC block) would be subnormal within 40 s.
constexpr int kSignalBlocks = 20;
constexpr int kZeroBlocks = 1000;

TEST(ChainSubnormals, ReceiverStaysOutOfSubnormalsOnZerosAfterASignal) {
    for (int mode : {MODE_AM, MODE_FM, MODE_CW, MODE_LSB, MODE_USB}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        TDspRig rig;
        rig.Form.Mode = mode;
        rig.Form.NR = rig.Form.AN = true;
        rig.Apply();
        rig.RunRx(kSignalBlocks, IqTone(1000.0, 8000.0));
        rig.RunRx(kZeroBlocks, [](long) { return TIqSample(); });
        const TReceiverDsp& rx = *rig.Rx;
        const std::pair<const char*, bool> checks[] = {
            {"DcBlockFilter", Clean(rx.DcBlockFilter.State)},
            {"SqlNoiseFilter", Clean(rx.SqlNoiseFilter.State)},
            {"AfHpFilter", Clean(rx.AfHpFilter.State)},
            {"DeemphFilter", Clean(rx.DeemphFilter.State)},
            {"SqlSmoothFilter", Clean(rx.SqlSmoothFilter.State)},
            {"RxOutLp", Clean(rx.RxOutLp.State)},
            {"IF filter", Clean(rx.IfState)},
            {"NR weights", Clean(rx.Nr.Weights)},
            {"AN weights", Clean(rx.An.Weights)},
        };
        for (const auto& [name, clean] : checks) {
            EXPECT_TRUE(clean) << name;
        }
    }
}

TEST(ChainSubnormals, TransmitterStaysOutOfSubnormalsOnASilentMicrophone) {
    for (int mode : {MODE_AM, MODE_FM, MODE_CW, MODE_LSB, MODE_USB}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        TDspRig rig;
        rig.Form.Mode = mode;
        rig.Apply();
        rig.RunTx(kSignalBlocks,
                  [](long n) { return 8000.0 * std::sin(2.0 * kPi * 1000.0 * n / kRate); });
        rig.RunTx(kZeroBlocks, [](long) { return 0.0; });
        const TTransmitDsp& tx = *rig.Tx;
        const std::pair<const char*, bool> checks[] = {
            {"MicLp", Clean(tx.MicLp.State)}, {"InterpLp", Clean(tx.InterpLp.State)},
            {"FmLp", Clean(tx.FmLp.State)},   {"CwShaper", Clean(tx.CwShaper.State)},
            {"OutLp", Clean(tx.OutLp.State)},
        };
        for (const auto& [name, clean] : checks) {
            EXPECT_TRUE(clean) << name;
        }
    }
}

} // namespace
