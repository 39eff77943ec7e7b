// The receive and transmit chains over a host of the caller's, set up as the program starts
// them, for the tests and benchmarks that run whole blocks; a busy band's block as their input;
// and a host that plays every block and can compute its spectrum.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/block_spectrum.h"
#include "engine/dsp/dsp_setup.h"
#include "tests/support/busy_band_block.h"

// A playback device that takes every block and a display step that computes the spectrum of the
// block once Fft and Shared are set (nothing while Fft is null).
struct TSpectrumDspHost : TNullDspHost {
    TSpectrumFft* Fft = nullptr;
    TSharedState* Shared = nullptr;
    bool PlaybackDeviceOpen() const override { return true; }
    void UpdateBlockDisplay() override {
        if (Fft != nullptr) {
            ComputeSpectrum(*Fft, *Shared);
        }
    }
};

template <class THost> struct TDspBlockRig {
    MainWindowState Form;
    std::unique_ptr<TSharedState> Shared = std::make_unique<TSharedState>();
    std::unique_ptr<TReceiverDsp> Rx = std::make_unique<TReceiverDsp>();
    std::unique_ptr<TTransmitDsp> Tx = std::make_unique<TTransmitDsp>();
    std::unique_ptr<TSpectrumFft> Fft = std::make_unique<TSpectrumFft>();
    THost Host;
    TDspContext Ctx{Form, *Shared, *Rx, *Tx, Host};
    std::vector<std::int16_t> Block = std::vector<std::int16_t>(kBlockSamples, 0);

    // The transmitter's fixed filters, the gains and the receiver from Form, as the program
    // sets them up at its start.
    void SetUpAsAtStart() {
        DesignTxFixedFilters(*Tx);
        ApplyModGain(Ctx);
        ApplyOutGain(Ctx);
        ApplyInGain(Ctx);
        ApplyWaterfallGain(Ctx);
        ApplyReceiverSetup(Ctx);
    }

    // Once the caller has set Form: the spectrum's FFT, the set-up of the start, and the busy
    // band's block, filled for the receiver's offset, as the block data.
    void SetUpForBusyBand() {
        SetupFft(*Fft);
        SetUpAsAtStart();
        FillBusyBandBlock(Block, Form.FreqIQ);
        Shared->BlockData = Block.data();
    }
};
