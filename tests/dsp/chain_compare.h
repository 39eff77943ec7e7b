// Runs the program's receive or transmit chain and the plain reference (reference_chain.h) on the
// same input and keeps, for every stage, the worst difference between the two.
//
// The relative error of a sample is |program - reference| over the largest |reference| value of
// that stage so far in the run (1 while the stage is silent), so it reads the same at any signal
// level and a tail that dies away is held to the level it came from; a single value per block
// (meter, peak, flags) counts as a stage of one sample a block. The AGC magnifies rounding through
// its own loop, so the reference's AGC is checked one step at a time from the program's level
// before each sample, and every stage behind the AGC takes the program's AGC output and levels;
// every stage runs its own filters and oscillators from the start of the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/dsp/dsp_rig.h"
#include "tests/dsp/reference_chain.h"

// The worst difference of one stage over a run, and where it was.
struct TStageError {
    std::string Stage;
    double Relative = 0.0; // largest relative error
    double Absolute = 0.0; // largest absolute error (LSB for 16-bit samples, dB for the meter)
    double Level = 0.0;    // largest |reference| value of the stage so far
    int Block = -1;        // block and sample of the largest relative error
    int Index = -1;
};

// The stages in the order of their chain.
using TStageErrors = std::vector<TStageError>;

// The entry of a stage (an empty entry of that name where the run has none).
TStageError StageError(const TStageErrors& errors, const std::string& stage);

// Every stage whose relative error passes its tolerance, one line each ("" when none does).
std::string StagesBeyond(const TStageErrors& errors, double tolerance,
                         const std::vector<std::pair<std::string, double>>& exceptions = {});

// A receiver of the program on a rig beside the reference, both from a fresh start with the rig's
// options.
class TReceiveComparison {
public:
    // pinAgc holds the AGC level at 8 with no release: the gain is then exactly 1/4096, the loop
    // is out of the way and the squelch of the sideband modes follows a fixed level.
    TReceiveComparison(TDspRig& rig, bool pinAgc);

    // Re-applies the rig's options to both, as a mode change does.
    void Apply();
    // An entry beep of count samples at hz, started in both.
    void Beep(int count, double hz);
    // Runs blocks of the generator through both and adds their differences to Errors.
    void Run(int blocks, const std::function<TIqSample(long)>& gen);

    const TStageErrors& Errors() const { return errors_; }
    const TReferenceReceiver& Reference() const { return ref_; }

private:
    void Pin();

    TDspRig& rig_;
    bool pinAgc_;
    TReferenceReceiver ref_;
    TStageErrors errors_;
    int block_ = 0;
};

// A transmitter of the program on a rig beside the reference.
class TTransmitComparison {
public:
    explicit TTransmitComparison(TDspRig& rig);

    void Apply();
    // Runs blocks of a microphone generator (channel 0) through both.
    void Run(int blocks, const std::function<double(long)>& mic);

    const TStageErrors& Errors() const { return errors_; }
    const TReferenceTransmitter& Reference() const { return ref_; }

private:
    TDspRig& rig_;
    TReferenceTransmitter ref_;
    TStageErrors errors_;
    int block_ = 0;
};
