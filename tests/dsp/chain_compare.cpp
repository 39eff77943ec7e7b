/*
 * Feeds the same input through the program's receive or transmit chain and through the reference,
 * one block at a time, and keeps each stage's worst difference in a list of entries looked up by
 * stage name. Each Run block goes in a fixed order: the reference follows the rig's options, the
 * rig's block is filled, the program processes it, the reference processes the same samples, and
 * every tapped stage of both is compared through AddStage. StageError and StagesBeyond only read
 * the resulting list. Pin is called after construction and after every Apply so the pinned AGC
 * values are the last ones written.
 */
#include "tests/dsp/chain_compare.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr double kPinnedAgcLevel = 8.0; // 8^4 = 4096: dividing by it is exact

// Adds one block of a stage: program values got, reference values want, n of them, relative to
// the largest reference value of the stage so far in the run.
template <typename Got, typename Want>
void AddStage(TStageErrors& errors, const std::string& stage, int block, const Got& got,
              const Want& want, int n) {
    // An entry is created on a stage's first call, so the list keeps the order in which Run first
    // reports each stage, which is the chain order.
    auto it = std::find_if(errors.begin(), errors.end(),
                           [&](const TStageError& e) { return e.Stage == stage; });
    if (it == errors.end()) {
        errors.push_back(TStageError{stage});
        it = errors.end() - 1;
    }
    // The level is raised before this block is compared, so the block's own reference peak already
    // sets the scale: reference values 0.5 and -2 give Level 2, and a difference of 0.1 then
    // counts as 0.05.
    for (int k = 0; k < n; ++k) {
        it->Level = std::max(it->Level, std::fabs(static_cast<double>(want[k])));
    }
    // While every reference value so far is zero, the scale is 1 and the relative error equals the
    // absolute one.
    const double scale = it->Level > 0.0 ? it->Level : 1.0;
    for (int k = 0; k < n; ++k) {
        const double diff = std::fabs(static_cast<double>(got[k]) - static_cast<double>(want[k]));
        // A NaN on either side counts as the largest error there is.
        const double rel = std::isnan(diff) ? INFINITY : diff / scale;
        it->Absolute = std::max(it->Absolute, std::isnan(diff) ? INFINITY : diff);
        // The Block < 0 test records a location on the first sample even when every error is 0; on
        // a tie the earlier location is kept because the comparison is strict.
        if (rel > it->Relative || it->Block < 0) {
            it->Relative = std::max(it->Relative, rel);
            it->Block = block;
            it->Index = k;
        }
    }
}

// A single value per block is compared as a stage one sample long.
void AddValue(TStageErrors& errors, const std::string& stage, int block, double got, double want) {
    const double g[1] = {got};
    const double w[1] = {want};
    AddStage(errors, stage, block, g, w, 1);
}

} // namespace

// Returns a copy; a name with no entry gives Relative 0 and Block -1.
TStageError StageError(const TStageErrors& errors, const std::string& stage) {
    for (const TStageError& e : errors) {
        if (e.Stage == stage) {
            return e;
        }
    }
    return TStageError{stage};
}

std::string StagesBeyond(const TStageErrors& errors, double tolerance,
                         const std::vector<std::pair<std::string, double>>& exceptions) {
    std::ostringstream out;
    for (const TStageError& e : errors) {
        double limit = tolerance;
        // No break: if a stage is listed twice, the later limit wins.
        for (const auto& [stage, own] : exceptions) {
            if (stage == e.Stage) {
                limit = own;
            }
        }
        // Written as a negation so that a NaN relative error would also be reported; INFINITY
        // always exceeds a finite limit.
        if (!(e.Relative <= limit)) {
            out << e.Stage << ": relative " << e.Relative << " (absolute " << e.Absolute
                << ") at block " << e.Block << " sample " << e.Index << "\n";
        }
    }
    return out.str();
}

TReceiveComparison::TReceiveComparison(TDspRig& rig, bool pinAgc)
    : rig_(rig), pinAgc_(pinAgc), ref_(rig.Form) {
    Pin();
}

void TReceiveComparison::Pin() {
    if (pinAgc_) {
        rig_.Rx->AgcLevel = kPinnedAgcLevel;
        rig_.Rx->AgcRelease = 0.0;
        ref_.AgcLevel = kPinnedAgcLevel;
        ref_.AgcRelease = 0.0;
    }
}

void TReceiveComparison::Apply() {
    rig_.Apply();
    ref_.Apply(rig_.Form);
    Pin();
}

void TReceiveComparison::Beep(int count, double hz) {
    rig_.Shared->BeepCount = count;
    rig_.Shared->BeepFreq = hz;
    rig_.Shared->BeepPhase = 0.0;
    // Both beeps start at phase zero, so their samples line up from the first one.
    ref_.StartBeep(count, hz);
}

void TReceiveComparison::Run(int blocks, const std::function<TIqSample(long)>& gen) {
    for (int b = 0; b < blocks; ++b, ++block_) {
        // Read before ProcessRxBlock changes it: the IF reconstruction below needs the level in
        // force before the block's first sample.
        const double levelBefore = rig_.Rx->AgcLevel;
        ref_.Follow(rig_.Form);
        rig_.Fill(gen);
        ProcessRxBlock(rig_.Ctx);
        const TReceiverDsp& rx = *rig_.Rx;
        const TSharedState& sh = *rig_.Shared;

        // The program's AGC output and levels, for the stages behind the AGC.
        std::array<std::vector<double>, 2> agc;
        for (int ch = 0; ch < 2; ++ch) {
            agc[ch].assign(rx.IqBuf[ch].begin(), rx.IqBuf[ch].begin() + kAudioPerBlock);
        }
        const std::vector<double> history(rx.AgcHistory.begin(), rx.AgcHistory.end());
        // The reference AGC is stepped from the program's output and level history of this block
        // rather than its own loop.
        ref_.ProcessBlock(rig_.Block.data(), TRefAgcSeed{&agc, &history});
        const TRefReceiverTaps& t = ref_.Taps();

        for (int ch = 0; ch < 2; ++ch) {
            AddStage(errors_, "input", block_, rx.InBlock[ch], t.Input[ch], kFramesPerBlock);
            // The spectrum block is checked against the same reference input as the input stage.
            AddStage(errors_, "spectrum block", block_, sh.SpecBlock[ch], t.Input[ch],
                     kFramesPerBlock);
            // The IF output as the AGC took it: its output times the level before each sample
            // to the fourth power.
            std::vector<double> ifOut(kAudioPerBlock), ifRef(kAudioPerBlock);
            for (int j = 0; j < kAudioPerBlock; ++j) {
                const double before = j == 0 ? levelBefore : rx.AgcHistory[j - 1];
                // Undoes the AGC gain sample by sample: with the level pinned at 8 each output is
                // multiplied by 4096.
                ifOut[j] = rx.IqBuf[ch][j] * std::pow(before, 4.0);
                // Only every second reference IF sample is taken, one for each audio sample.
                ifRef[j] = t.If[ch][2 * j];
            }
            AddStage(errors_, "mixer and IF", block_, ifOut, ifRef, kAudioPerBlock);
            AddStage(errors_, "AGC output", block_, rx.IqBuf[ch], t.Agc[ch], kAudioPerBlock);
        }
        AddStage(errors_, "AGC level", block_, rx.AgcHistory, t.AgcHistory, kAudioPerBlock);
        AddStage(errors_, "squelch gate", block_, rx.SqlGate, t.SqlGate, kAudioPerBlock);
        AddValue(errors_, "squelch open", block_, sh.SqlOpen ? 1.0 : 0.0, t.SqlOpen ? 1.0 : 0.0);
        AddStage(errors_, "demodulator to AF high-pass", block_, rx.DemodAudio, t.AfHp,
                 kAudioPerBlock);
        AddStage(errors_, "record tap", block_, sh.RecordBlock, t.Record, kAudioPerBlock);
        AddValue(errors_, "AF peak", block_, sh.AfPeak, t.AfPeak);
        AddStage(errors_, "AF band-pass and beep", block_, rx.AfOut, t.AfOut, kAudioPerBlock);
        AddValue(errors_, "speaker force", block_, sh.SpeakerForce ? 1.0 : 0.0,
                 t.SpeakerForce ? 1.0 : 0.0);
        AddStage(errors_, "speaker left", block_, rx.OutLeft, t.Left, kFramesPerBlock);
        AddStage(errors_, "speaker right", block_, rx.OutRight, t.Right, kFramesPerBlock);
        AddStage(errors_, "16-bit block", block_, rx.OutBlock, t.OutBlock, kBlockSamples);
        AddValue(errors_, "S-meter", block_, sh.SMeterDb, t.SMeterDb);
    }
}

TTransmitComparison::TTransmitComparison(TDspRig& rig) : rig_(rig), ref_(rig.Form) {}

void TTransmitComparison::Apply() {
    rig_.Apply();
    ref_.Apply(rig_.Form);
}

void TTransmitComparison::Run(int blocks, const std::function<double(long)>& mic) {
    for (int b = 0; b < blocks; ++b, ++block_) {
        // The microphone value is placed in the imaginary part of the sample, with the real part
        // zero.
        rig_.Fill([&](long s) { return TIqSample(0.0, mic(s)); });
        ref_.Follow(rig_.Form);
        ProcessTxBlock(rig_.Ctx);
        // The reference takes the program's carrier offset so both transmit at the same frequency.
        ref_.ProcessBlock(rig_.Block.data(), rig_.Shared->TxCarrierOffset);
        const TTransmitDsp& tx = *rig_.Tx;
        const TSharedState& sh = *rig_.Shared;
        const TRefTransmitterTaps& t = ref_.Taps();

        AddStage(errors_, "microphone low-pass", block_, tx.MicBlock, t.Mic, kFramesPerBlock);
        AddStage(errors_, "record tap", block_, sh.RecordBlock, t.Record, kSpeechPerBlock);
        AddValue(errors_, "AF peak", block_, sh.AfPeak, t.AfPeak);
        for (int ch = 0; ch < 2; ++ch) {
            AddStage(errors_, ch == 0 ? "I (deviation in FM)" : "Q", block_, tx.TxIq[ch], t.Iq[ch],
                     kFramesPerBlock);
        }
        for (int ch = 0; ch < 2; ++ch) {
            AddStage(errors_, ch == 0 ? "output 0" : "output 1", block_, tx.TxOutLevels[ch],
                     t.Levels[ch], kFramesPerBlock);
            std::vector<double> spec(kFramesPerBlock);
            for (int i = 0; i < kFramesPerBlock; ++i) {
                // The spectrum block is expected to hold one tenth of each output level.
                spec[i] = 0.1 * t.Levels[ch][i];
            }
            AddStage(errors_, "spectrum block", block_, sh.SpecBlock[ch], spec, kFramesPerBlock);
        }
        AddStage(errors_, "16-bit block", block_, tx.OutBlock, t.OutBlock, kBlockSamples);
        AddValue(errors_, "S-meter", block_, sh.SMeterDb, t.SMeterDb);
    }
}
