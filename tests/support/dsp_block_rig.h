// The receive and transmit chains with a host of the caller's and a busy band's block as their
// input, for the benchmarks and tests that time or count whole blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/block_spectrum.h"
#include "engine/dsp/dsp_setup.h"
#include "tests/support/busy_band_block.h"

template <class THost> struct TDspBlockRig {
    MainWindowState Form;
    std::unique_ptr<TSharedState> Shared = std::make_unique<TSharedState>();
    std::unique_ptr<TReceiverDsp> Rx = std::make_unique<TReceiverDsp>();
    std::unique_ptr<TTransmitDsp> Tx = std::make_unique<TTransmitDsp>();
    std::unique_ptr<TSpectrumFft> Fft = std::make_unique<TSpectrumFft>();
    THost Host;
    TDspContext Ctx{Form, *Shared, *Rx, *Tx, Host};
    std::vector<std::int16_t> Block = std::vector<std::int16_t>(kBlockSamples);

    // Once the caller has set Form: the spectrum's FFT, the transmitter's fixed filters, the
    // gains and the receiver as the program sets them up; then the block, filled for the
    // receiver's offset, becomes the block data.
    void Setup() {
        SetupFft(*Fft);
        DesignTxFixedFilters(*Tx);
        ApplyModGain(Ctx);
        ApplyOutGain(Ctx);
        ApplyInGain(Ctx);
        ApplyReceiverSetup(Ctx);
        FillBusyBandBlock(Block, Form.FreqIQ);
        Shared->BlockData = Block.data();
    }
};
