// A receive or transmit block allocates nothing, in every mode, with the heaviest options and the
// spectrum of the block included. The counter replaces the program's operator new, so this test
// has a program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/block_spectrum.h"
#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "engine/dsp/transmit_chain.h"
#include "tests/support/counting_new.h"
#include "tests/support/dsp_block_rig.h"

namespace {

// The spectrum host with a WAV recorder that is running (so the record tap is taken).
struct TWavRecordingHost : TSpectrumDspHost {
    bool WavRecording() const override { return true; }
};

struct TAllocRig : TDspBlockRig<TWavRecordingHost> {
    explicit TAllocRig(int mode) {
        Form.Mode = Form.RadioMode = mode;
        Form.ShapeIF = 2;
        Form.NR = Form.AN = Form.N3D = true;
        Form.KeyLevel = 0.5;
        Host.Fft = Fft.get();
        Host.Shared = Shared.get();
        SetUpForBusyBand();
    }
};

TEST(DspAllocation, NoBlockAllocatesInAnyModeOrDirection) {
    {
        const long before = gAllocations.load();
        const auto probe = std::make_unique<std::string>(100, 'x');
        ASSERT_GT(gAllocations.load() - before, 0) << "the counter does not see allocations";
    }
    for (const int mode : {MODE_AM, MODE_FM, MODE_CW, MODE_LSB, MODE_USB}) {
        for (const bool transmit : {false, true}) {
            auto rig = std::make_unique<TAllocRig>(mode);
            rig->Form.TxOsc = transmit && mode != MODE_CW;
            const long before = gAllocations.load();
            for (int b = 0; b < 20; ++b) {
                if (transmit) {
                    ProcessTxBlock(rig->Ctx);
                } else {
                    ProcessRxBlock(rig->Ctx);
                }
            }
            EXPECT_EQ(gAllocations.load() - before, 0)
                << "mode " << mode << (transmit ? " transmitting" : " receiving");
        }
    }
}

} // namespace
