#include <gtest/gtest.h>

#include <cmath>

#include "tests/dsp/dsp_rig.h"

namespace {

// A fixed input: two tones and a little pseudo-random noise, exactly reproducible.
struct TPinInput {
    std::uint32_t Seed = 12345;
    double Noise() {
        Seed = Seed * 1664525u + 1013904223u;
        return static_cast<double>(Seed >> 8) / (1u << 24) - 0.5;
    }
};

// The receiver's digest; with a rig given, that rig runs it (after whatever it ran before).
std::vector<double> RxDigest(TDspRig* used = nullptr) {
    TDspRig fresh;
    TDspRig& r = used != nullptr ? *used : fresh;
    r.Form.Mode = MODE_USB;
    r.Form.ShapeIF = 2;
    r.Form.NR = true;
    r.Form.AN = true;
    r.Form.N3D = true;
    r.Form.GainPos = -60;
    r.Apply();
    TPinInput in;
    const double f1 = r.Form.FreqIQ + 700.0;
    const double f2 = r.Form.FreqIQ + 1900.0;
    r.RunRx(12, [&](long n) {
        return std::polar(2000.0, 2.0 * kPi * f1 * n / kRate) +
               std::polar(700.0, 2.0 * kPi * f2 * n / kRate) +
               TIqSample(300.0 * in.Noise(), 300.0 * in.Noise());
    });
    std::vector<double> d{r.Shared->SMeterDb, r.Shared->AfPeak, r.Rx->AgcLevel};
    for (int j = 0; j < kAudioPerBlock; j += 150) {
        d.push_back(r.Rx->AfOut[j]);
    }
    for (int j = 7; j < kFramesPerBlock; j += 300) {
        d.push_back(r.Rx->OutLeft[j]);
        d.push_back(r.Rx->OutRight[j]);
    }
    return d;
}

std::vector<double> TxDigest(int mode) {
    TDspRig r;
    r.Form.Mode = mode;
    r.Form.ModGainPos = 30;
    r.Apply();
    TPinInput in;
    r.RunTx(6, [&](long n) {
        return 4000.0 * std::sin(2.0 * kPi * 600.0 * n / kRate) + 500.0 * in.Noise();
    });
    std::vector<double> d{r.Shared->SMeterDb, r.Shared->AfPeak};
    for (int j = 3; j < kFramesPerBlock; j += 300) {
        d.push_back(r.Tx->TxOutLevels[0][j]);
        d.push_back(r.Tx->TxOutLevels[1][j]);
    }
    return d;
}

// Outputs of the chains on the fixed input, recorded from this implementation. Speed work on
// the chains must keep them to rounding.
const std::vector<double> kRxPinned{
    30.345392241953682,  721.45205374976035,  4.5366582742925532,  45.759377629099049,
    -367.98032684258516, 61.90898015029444,   -7.2343040194687109, -23.053593478243318,
    -210.70227785808817, -558.68900340671848, -409.48922584582436, -13.391720448386522,
    96.696652489629145,  -238.71440750728539, -395.35414465238898, -47.170995119929579,
    153.60831406646824,  -156.73888648503143, 75.250482344869909,  6.8535467479684682,
    -143.85249881896721, -93.24672733618371,  -97.08700419475278,  -346.07990028478343,
    -280.06485118975587, -162.90089334571371, -351.80609164060775};
const std::vector<std::vector<double>> kTxPinned{
    {27.575083817808235, 4081.5678297549543, 9537.9680912379008, 3666.7958235446781,
     -10.168457767227835, -7.644857438346861, 171.20166739824242, -310.97932346156028,
     9796.667016751775, 3427.2602486198216, 9548.6503197848215, 3657.322949955118,
     -21.751276010812944, -15.589489129265212, 183.28663936338012, -280.50214785584762,
     9796.3728502836912, 3425.0049865721662},
    {28.820626899765116, 4081.5678297549543, -14200.010767562771, 3293.0724073172769,
     -13931.375015790121, 4384.8982895972767, 4133.6239179900222, 14330.144040024476,
     -860.08070461460193, 14324.267461414121, -14573.274184900751, -202.05628581807105,
     -14583.181411667661, 721.34120696733999, 11194.257763823134, 9885.4479141405591,
     1820.7879984430965, 14254.515878295284},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {31.19153157106615, 4081.5678297549543, 22797.775217119386, -26784.477151197614,
     -26508.525008723649, -23553.534086741798, -23060.623409026379, 26676.348624064449,
     26558.661561923225, 23445.269642722022, 22649.254121000013, -26842.828685353907,
     -26545.643788904548, -23401.115707137014, -22775.844556862314, 26762.860372966363,
     26388.338101751582, 23915.065100589611},
    {31.19153157106615, 4081.5678297549543, -32767, 1158.2666360339026, -1934.419691033152, -32767,
     32767, -1447.0539624557532, 1792.3722657675498, 32767, -32767, 1026.6150407802234,
     -1817.9484983522234, -32767, 32767, -1200.9984434598191, 2282.1215943160532, 32767},
};

void ExpectPinned(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-9 * (1.0 + std::fabs(want[i]))) << "value " << i;
    }
}

// USB, IF Sharp, NR, AN and 3D on: meter, AGC, audio and both speaker channels.
TEST(ChainPin, ReceiveOutputIsPinned) {
    ExpectPinned(RxDigest(), kRxPinned);
}

// Every transmit mode: meter, microphone peak and both output channels.
TEST(ChainPin, TransmitOutputIsPinned) {
    for (int mode = 0; mode < kModeCount; ++mode) {
        SCOPED_TRACE(mode);
        ExpectPinned(TxDigest(mode), kTxPinned[mode]);
    }
}

// Reset gives the state of a fresh start: a receiver that ran, reset and set up again computes
// what a new one does.
TEST(ChainPin, ResetGivesAFreshReceiver) {
    TDspRig r;
    RxDigest(&r);
    r.Rx->Reset();
    r.Tx->Reset();
    r.Shared->Reset();
    r.Host.Silence = r.Shared->SilenceBlock.data();
    DesignTxFixedFilters(*r.Tx);
    r.Sample = 0;
    ExpectPinned(RxDigest(&r), kRxPinned);
}

} // namespace
