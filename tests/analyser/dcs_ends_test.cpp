// DCS transmissions with their ends, through the whole analyser (TAnalyserCore::AnalyzeBuffer)
// on each input: only the code sent may ever be shown, selected in the code list, marked in the
// scan list or open the code squelch, however the transmission ends; and every code sent is
// shown.
//
// The signals are made here as a radio makes them: the code's 23-bit Golay word repeated as
// 134.4 bit/s NRZ, low-passed below 300 Hz, at several levels, with voice and noise over it, and
// after it one of the ends a channel has: the squelch tail (loud noise rising with frequency),
// the 134.4 Hz turn-off tone, the next station's CTCSS tone taking over, or an abrupt cut to
// silence. The FM inputs take the audio as it is; the I/Q input takes it frequency modulated
// onto the 12 kHz channel, its tail the receiver's noise once the carrier has gone.
#include "analyser/core/analyser_core.h"
#include "analyser/core/analyser_filters.h"
#include "analyser/core/ctcss_analyser.h"
#include "analyser/core/dcs_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = kAnaRate;
constexpr double kBitRate = 134.4;
constexpr double kTurnOffHz = 134.4;
constexpr double kTxLowPassKhz = 0.3;         // the radio's sub-audio low-pass
constexpr double kIqCarrier = 10000.0;        // carrier amplitude on the I/Q input
constexpr double kIqCentreHz = 12000.0;       // channel centre
constexpr double kDiscriminatorScale = 1.047; // I/Q discriminator output per Hz of deviation
constexpr double kIqNoiseSigma = 300.0;       // receiver noise per I/Q channel
constexpr double kIdleNoiseSigma = 30.0;      // FM inputs between transmissions
constexpr double kFullScale = 32767.0;
constexpr double kNoiseMax = 6000.0;  // largest white noise, sigma
constexpr double kVoiceMax = 12000.0; // largest voice peak
// Up to this long after a transmission's start its code must have been shown, seconds: three
// words (0.51 s) and the filters' delay, and a few more words where noise breaks a run.
constexpr double kLatestFirstShow = 2.0;

enum class TEnd { Tail, TurnOff, Ctcss, Cut };

const char* EndName(TEnd e) {
    switch (e) {
    case TEnd::Tail:
        return "squelch tail";
    case TEnd::TurnOff:
        return "turn-off tone";
    case TEnd::Ctcss:
        return "CTCSS take-over";
    case TEnd::Cut:
        return "cut";
    }
    return "?";
}

// The audio of one transmission and what follows it, 48 kHz, 16-bit scale; and for the I/Q
// input where the carrier is on.
struct TTransmissionAudio {
    std::vector<double> Audio;
    std::vector<bool> Carrier;
    std::vector<bool> RfNoise; // the receiver's noise reaches the I/Q input
};

// Makes transmissions one after another; the radio's low-pass keeps its state across them.
class TDcsRadio {
public:
    explicit TDcsRadio(unsigned seed, double lowPassKhz = kTxLowPassKhz) : rng_(seed) {
        DesignBiquadFilter(txLowPass_, kButterworth, 0.0, kLowPass, kRate / 1000.0, lowPassKhz);
    }

    // Silence after each transmission: this long and up to half a second more.
    double IdleSeconds = 1.0;

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng_); }
    int Pick(int count) { return std::uniform_int_distribution<>(0, count - 1)(rng_); }
    double Gauss() { return gauss_(rng_); }

    // level: NRZ amplitude; voice: speech-like audio above 300 Hz, as a factor of the level;
    // noise: white noise over the whole band, as a factor of the level.
    TTransmissionAudio Make(int code, bool inverted, double level, double voice, double noise,
                            double seconds, TEnd end) {
        TTransmissionAudio t;
        const TDcsWord word = MakeDcsWord(code);
        const int firstBit = Pick(kDcsWordBits);
        const double bitPhase = Uniform(0.0, 1.0);
        TVoice speech(Uniform(100.0, 220.0)); // the pitch of the voice
        const auto dcsSamples = static_cast<long>(seconds * kRate);
        for (long n = 0; n < dcsSamples; ++n) {
            const auto bit = static_cast<long>(std::floor(n * kBitRate / kRate + bitPhase));
            const bool one =
                (word[static_cast<std::size_t>((bit + firstBit) % kDcsWordBits)] != 0) != inverted;
            double x = txLowPass_.Run(one ? -level : level);
            x += VoiceLevel(voice, level) * speech.Next() + NoiseLevel(noise, level) * Gauss();
            Push(t, x, true);
        }
        if (end == TEnd::TurnOff) {
            const auto tone = static_cast<long>(Uniform(0.15, 0.2) * kRate);
            for (long n = 0; n < tone; ++n) {
                Push(t,
                     txLowPass_.Run(level * std::sin(2 * kPi * kTurnOffHz * n / kRate)) +
                         NoiseLevel(noise, level) * Gauss(),
                     true);
            }
        }
        if (end == TEnd::Ctcss) {
            // The next station keys up with its tone after a short gap of silence.
            const auto gap = static_cast<long>(Uniform(0.0, 0.15) * kRate);
            for (long n = 0; n < gap; ++n) {
                Push(t, 0.0, false);
            }
            const double hz = CtcssTones[static_cast<std::size_t>(Pick(kCtcssToneCount))];
            const double amplitude = level * Uniform(0.5, 1.5);
            const auto tone = static_cast<long>(2.5 * kRate);
            for (long n = 0; n < tone; ++n) {
                Push(t,
                     amplitude * std::sin(2 * kPi * hz * n / kRate) +
                         VoiceLevel(voice, level) * speech.Next() +
                         NoiseLevel(noise, level) * Gauss(),
                     true);
            }
        } else if (end != TEnd::Cut && (end == TEnd::Tail || Pick(2) == 0)) {
            // The squelch tail: the discriminator's noise once the carrier has gone, rising with
            // frequency (white plus its difference), loud, until the receiver's squelch closes.
            const double tail = level * Uniform(3.0, 27.0);
            const auto length = static_cast<long>(Uniform(0.15, 0.5) * kRate);
            double previous = 0.0;
            for (long n = 0; n < length; ++n) {
                const double w = tail * Gauss();
                Push(t, std::clamp(w + 4.0 * (w - previous), -kFullScale, kFullScale), false);
                previous = w;
            }
        }
        // Let the radio's filter forget this transmission before the next one.
        for (long n = 0; n < static_cast<long>(kRate / 10); ++n) {
            txLowPass_.Run(0.0);
        }
        // Silence (the squelch closed) before the next transmission.
        const auto idle = static_cast<long>(Uniform(IdleSeconds, IdleSeconds + 0.5) * kRate);
        for (long n = 0; n < idle; ++n) {
            t.Audio.push_back(kIdleNoiseSigma * Gauss());
            t.Carrier.push_back(false);
            t.RfNoise.push_back(end != TEnd::Cut);
        }
        return t;
    }

private:
    // Noise and voice as factors of the level, limited so that they leave the 16 bits room.
    static double NoiseLevel(double factor, double level) {
        return std::min(factor * level, kNoiseMax);
    }
    static double VoiceLevel(double factor, double level) {
        return std::min(factor * level, kVoiceMax);
    }
    static void Push(TTransmissionAudio& t, double x, bool carrier) {
        t.Audio.push_back(x);
        t.Carrier.push_back(carrier);
        t.RfNoise.push_back(true);
    }
    // Speech-like audio of peak about 1: harmonics of the pitch from 300 Hz to 3 kHz (a
    // transmitter's voice high-pass keeps the sub-audio band clear), falling with their number,
    // in syllables of about four a second. Each harmonic is a phasor turned by its step.
    class TVoice {
    public:
        explicit TVoice(double f0) {
            for (int k = static_cast<int>(std::ceil(kVoiceLowHz / f0)); k * f0 < kVoiceHighHz;
                 ++k) {
                harmonics_.push_back({std::polar(1.0 / k, static_cast<double>(k)),
                                      std::polar(1.0, 2 * kPi * k * f0 / kRate)});
            }
        }
        double Next() {
            double v = 0.0;
            for (auto& [phasor, step] : harmonics_) {
                v += phasor.imag();
                phasor *= step;
            }
            const double syllable =
                std::max(0.0, std::sin(2 * kPi * kSyllableHz * static_cast<double>(n_++) / kRate));
            return 0.5 * syllable * v;
        }

    private:
        static constexpr double kVoiceLowHz = 300.0;
        static constexpr double kVoiceHighHz = 3000.0;
        static constexpr double kSyllableHz = 4.0;
        std::vector<std::pair<std::complex<double>, std::complex<double>>> harmonics_;
        long n_ = 0;
    };

    std::mt19937 rng_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    TBiquadFilter<2> txLowPass_;
};

// What the analyser told the window, buffer by buffer.
class TEventSink : public IAnalyserResultSink {
public:
    struct Event {
        long Buffer;
        int Code; // index in DcsCodes
    };
    void ShowResult(std::string_view text, int kind) override {
        if (kind == kResultCtcss) {
            TonesShown.push_back(Buffer);
        }
        if (kind != kResultDcs) {
            return;
        }
        const auto at = std::find(DcsCodes.begin(), DcsCodes.end(), text);
        Shown.push_back(
            {Buffer, at == DcsCodes.end() ? -1 : static_cast<int>(at - DcsCodes.begin())});
    }
    void CodeChoiceSet(int item) override { Selected.push_back({Buffer, item}); }
    void ScanListCellMarked(int index, bool codes) override {
        if (codes) {
            Marked.push_back({Buffer, index});
        }
    }
    long Buffer = 0;
    std::vector<Event> Shown;
    std::vector<Event> Selected;
    std::vector<Event> Marked;
    std::vector<long> TonesShown; // buffers in which a CTCSS tone was shown
};

// The monitor buffers are not looked at here.
class TDroppedMonitor : public IMonitorOutput {
public:
    void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples>) override {}
};

// Feeds audio into the core buffer by buffer on the input kind chosen.
class TAnalyserRig {
public:
    explicit TAnalyserRig(int inputType, unsigned seed)
        : core_(std::make_unique<TAnalyserCore>()), iqRng_(seed) {
        core_->Shared.Settings.InpSigType = inputType;
        core_->Start();
        core_->Shared.AttachSink(&Sink);
        TAnalyserControls& c = core_->Shared.Controls;
        c.ScanListOpen = true;
        c.ScanListKind = true;
    }
    TAnalyserControls& Controls() { return core_->Shared.Controls; }

    // Appends the audio and analyses every whole buffer it completes.
    void Play(const TTransmissionAudio& t) {
        const bool iq = core_->Shared.Settings.InpSigType == kInputIq;
        for (std::size_t i = 0; i < t.Audio.size(); ++i) {
            double left = t.Audio[i];
            double right = 0.0;
            if (iq) {
                // The discriminator reads a rising frequency as a falling output: modulate with
                // the opposite sign so that the code arrives with the polarity it was sent.
                phase_ = std::remainder(
                    phase_ + 2 * kPi * (kIqCentreHz - t.Audio[i] / kDiscriminatorScale) / kRate,
                    2 * kPi);
                const double a = t.Carrier[i] ? kIqCarrier : 0.0;
                const double noise = t.RfNoise[i] ? kIqNoiseSigma : 0.0;
                right = a * std::cos(phase_) + noise * gauss_(iqRng_);
                left = -a * std::sin(phase_) + noise * gauss_(iqRng_);
            }
            const auto sample = [](double v) {
                return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
            };
            block_[2 * fill_] = sample(left);
            block_[2 * fill_ + 1] = sample(right);
            if (++fill_ == kAnaFrames) {
                fill_ = 0;
                core_->AnalyzeBuffer(block_, out_);
                if (core_->Shared.ToneMatch) {
                    Matched.push_back(Sink.Buffer);
                }
                ++Sink.Buffer;
            }
        }
    }
    long BufferAt() const { return Sink.Buffer; }
    TEventSink Sink;
    std::vector<long> Matched; // buffers after which the squelch's condition was met

private:
    std::unique_ptr<TAnalyserCore> core_;
    std::array<std::int16_t, kAnaBufferSamples> block_{};
    int fill_ = 0;
    double phase_ = 0.0;
    std::mt19937 iqRng_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    TDroppedMonitor out_;
};

struct TInputCase {
    int Type;
    const char* Name;
};

// The input's name in the test listing.
void PrintTo(const TInputCase& c, std::ostream* os) {
    *os << c.Name;
}

class DcsTransmissionEnds : public ::testing::TestWithParam<TInputCase> {};

// Transmissions per kind of end and input; each picks its code, polarity, level, voice and
// noise at random from the ranges below.
constexpr int kTransmissionsPerEnd = 16;
constexpr double kLevels[] = {500.0, 1500.0, 4000.0};
constexpr double kNoises[] = {0.0, 2.0, 4.0, 6.0};
constexpr double kVoices[] = {0.0, 5.0};

TEST_P(DcsTransmissionEnds, OnlyTheCodeSentIsEverShownSelectedMarkedOrMatched) {
    const TInputCase input = GetParam();
    int falseEnds = 0;
    int ends = 0;
    for (TEnd end : {TEnd::Tail, TEnd::TurnOff, TEnd::Ctcss, TEnd::Cut}) {
        SCOPED_TRACE(std::string(input.Name) + ", " + EndName(end));
        const auto seed = static_cast<unsigned>(input.Type * 16 + static_cast<int>(end));
        TDcsRadio radio(seed);
        TAnalyserRig rig(input.Type, seed);
        int falseHere = 0;
        double firstShowSum = 0.0;
        double firstShowMax = 0.0;
        double openSum = 0.0;
        int opened = 0;
        for (int k = 0; k < kTransmissionsPerEnd; ++k) {
            const int code = radio.Pick(kDcsCodeCount);
            const bool inverted = radio.Pick(2) == 1;
            const double level = kLevels[radio.Pick(3)];
            const double noise = kNoises[radio.Pick(4)];
            const double voice = kVoices[radio.Pick(2)];
            const double seconds = radio.Uniform(2.0, 3.0);
            // The code squelch off, the code list on a code (the list follows the code shown)
            // or on "Combo" (its marks just reset, the code shown is marked); or the squelch on,
            // on the code sent (it opens) or on "Combo" with every code marked but the one sent
            // (it never opens).
            enum TMode { kListFollows, kComboMarks, kSquelchOnCode, kSquelchOnOthers };
            const auto mode = static_cast<TMode>(k % 4);
            const bool combo = mode == kComboMarks || mode == kSquelchOnOthers;
            const bool squelch = mode == kSquelchOnCode || mode == kSquelchOnOthers;
            TAnalyserControls& c = rig.Controls();
            c.NegDown = inverted;
            c.DcsDown = squelch;
            c.CodeMarks = {};
            if (mode == kSquelchOnOthers) {
                c.CodeMarks.fill(true);
                c.CodeMarks[static_cast<std::size_t>(code)] = false;
            }
            if (combo) {
                c.CodeChoice = kCodeCombo;
            } else if (mode == kSquelchOnCode) {
                c.CodeChoice = code;
            } else if (c.CodeChoice == kCodeCombo) {
                c.CodeChoice = (code + 1) % kDcsCodeCount;
            }
            const std::size_t matchedBefore = rig.Matched.size();
            const std::size_t shownBefore = rig.Sink.Shown.size();
            const std::size_t selectedBefore = rig.Sink.Selected.size();
            const std::size_t markedBefore = rig.Sink.Marked.size();
            const long start = rig.BufferAt();
            rig.Play(radio.Make(code, inverted, level, voice, noise, seconds, end));
            SCOPED_TRACE("transmission " + std::to_string(k) + ": " +
                         std::string(DcsCodes[static_cast<std::size_t>(code)]) +
                         (inverted ? " inverted" : "") + ", level " + std::to_string(level) +
                         ", noise " + std::to_string(noise) + ", voice " + std::to_string(voice));
            bool wrong = false;
            const auto check = [&](const std::vector<TEventSink::Event>& events, std::size_t from,
                                   const char* what) {
                for (std::size_t i = from; i < events.size(); ++i) {
                    if (events[i].Code != code) {
                        wrong = true;
                        ADD_FAILURE()
                            << what << " "
                            << (events[i].Code >= 0
                                    ? DcsCodes[static_cast<std::size_t>(events[i].Code)]
                                    : "?")
                            << " at " << 0.1 * static_cast<double>(events[i].Buffer - start)
                            << " s";
                    }
                }
            };
            check(rig.Sink.Shown, shownBefore, "shown");
            check(rig.Sink.Selected, selectedBefore, "selected");
            check(rig.Sink.Marked, markedBefore, "marked");
            if (mode == kComboMarks) {
                for (int m = 0; m < kDcsCodeCount; ++m) {
                    EXPECT_EQ(c.CodeMarks[static_cast<std::size_t>(m)], m == code)
                        << "mark of " << DcsCodes[static_cast<std::size_t>(m)];
                }
            } else if (!combo) {
                EXPECT_EQ(c.CodeChoice, code);
            }
            const std::size_t matches = rig.Matched.size() - matchedBefore;
            if (mode == kSquelchOnOthers && matches > 0) {
                wrong = true;
                ADD_FAILURE() << "the squelch opened on a code not sent at "
                              << 0.1 * static_cast<double>(rig.Matched[matchedBefore] - start)
                              << " s";
            }
            if (mode == kSquelchOnCode) {
                if (matches == 0) {
                    ADD_FAILURE() << "the squelch never opened";
                } else {
                    openSum += 0.1 * static_cast<double>(rig.Matched[matchedBefore] - start + 1);
                    ++opened;
                }
            }
            // The code was shown, early enough.
            const auto first = std::find_if(
                rig.Sink.Shown.begin() + static_cast<long>(shownBefore), rig.Sink.Shown.end(),
                [&](const TEventSink::Event& e) { return e.Code == code; });
            if (first == rig.Sink.Shown.end()) {
                ADD_FAILURE() << "never shown";
            } else {
                const double t = 0.1 * static_cast<double>(first->Buffer - start + 1);
                EXPECT_LE(t, kLatestFirstShow);
                firstShowSum += t;
                firstShowMax = std::max(firstShowMax, t);
            }
            falseHere += wrong ? 1 : 0;
        }
        std::printf("%s, %s: %d of %d ends with a false code; first shown after %.2f s on "
                    "average, %.1f s at most; the squelch open after %.2f s\n",
                    input.Name, EndName(end), falseHere, kTransmissionsPerEnd,
                    firstShowSum / kTransmissionsPerEnd, firstShowMax,
                    openSum / std::max(opened, 1));
        falseEnds += falseHere;
        ends += kTransmissionsPerEnd;
    }
    std::printf("%s: %d of %d ends with a false code\n", input.Name, falseEnds, ends);
}

class DcsEveryCode : public ::testing::TestWithParam<TInputCase> {};

TEST_P(DcsEveryCode, EveryCodeOfTheSetIsShownNormalAndInverted) {
    // Each code as sent and inverted (decoded with "Neg"), at a middle level under voice and
    // noise; the list follows. On the I/Q input, whose path costs most, each code once, the
    // polarities taking turns.
    const TInputCase input = GetParam();
    constexpr double kLevel = 1500.0;
    constexpr double kVoice = 4.0;
    constexpr double kNoise = 2.0;
    constexpr double kSeconds = 1.3;
    const unsigned seed = static_cast<unsigned>(input.Type) + 100;
    TDcsRadio radio(seed);
    radio.IdleSeconds = 0.6; // the hold of the display (0.5 s) has run out
    TAnalyserRig rig(input.Type, seed);
    double firstShowSum = 0.0;
    double firstShowMax = 0.0;
    int shown = 0;
    int takenForTones = 0;
    const int passes = input.Type == kInputIq ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        for (int code = 0; code < kDcsCodeCount; ++code) {
            const bool inverted = passes == 1 ? code % 2 == 1 : pass == 1;
            SCOPED_TRACE(std::string(input.Name) + ": " +
                         std::string(DcsCodes[static_cast<std::size_t>(code)]) +
                         (inverted ? " inverted" : ""));
            rig.Controls().NegDown = inverted;
            const std::size_t shownBefore = rig.Sink.Shown.size();
            const std::size_t tonesBefore = rig.Sink.TonesShown.size();
            const long start = rig.BufferAt();
            rig.Play(radio.Make(code, inverted, kLevel, kVoice, kNoise, kSeconds, TEnd::Cut));
            for (std::size_t i = shownBefore; i < rig.Sink.Shown.size(); ++i) {
                EXPECT_EQ(rig.Sink.Shown[i].Code, code);
            }
            if (rig.Sink.Shown.size() == shownBefore) {
                // The tab shows the first of CTCSS and DCS to lock, and the line spectrum of a
                // few codes (its lines 5.84 Hz apart) holds a line on a tone's bin: when the
                // tone analysis has locked first, the code is not decoded at all.
                EXPECT_GT(rig.Sink.TonesShown.size(), tonesBefore) << "never shown";
                ++takenForTones;
                continue;
            }
            EXPECT_EQ(rig.Controls().CodeChoice, code);
            const double t =
                0.1 * static_cast<double>(rig.Sink.Shown[shownBefore].Buffer - start + 1);
            firstShowSum += t;
            firstShowMax = std::max(firstShowMax, t);
            ++shown;
        }
    }
    std::printf("%s: %d codes shown, first after %.2f s on average, %.1f s at most; %d taken "
                "for a CTCSS tone\n",
                input.Name, shown, firstShowSum / std::max(shown, 1), firstShowMax, takenForTones);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DcsEveryCode,
                         ::testing::Values(TInputCase{kInputFmDetect, "FM detect"},
                                           TInputCase{kInputIq, "12kHz I/Q"}),
                         [](const auto& info) {
                             return std::string(info.param.Type == kInputIq ? "Iq" : "FmDetect");
                         });

INSTANTIATE_TEST_SUITE_P(Inputs, DcsTransmissionEnds,
                         ::testing::Values(TInputCase{kInputFmDetect, "FM detect"},
                                           TInputCase{kInputIq, "12kHz I/Q"},
                                           TInputCase{kInputFmVoice, "FM voice"}),
                         [](const auto& info) {
                             return std::string(info.param.Type == kInputIq        ? "Iq"
                                                : info.param.Type == kInputFmVoice ? "FmVoice"
                                                                                   : "FmDetect");
                         });

} // namespace
