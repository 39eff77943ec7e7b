// analyse-file: runs the tone analyser's core over a 48 kHz 16-bit WAV recording (mono or
// stereo) in 100 ms buffers, with the window's choices given on the command line, and prints
// each result as the window would show it: one line per change, "<seconds> <kind> <text>".
// The DTMF key string and the MSK lamp get lines of their own when they change. The monitor
// audio (the buffers the sound device would be given) can be written to a WAV file.
#include "analyser/core/analyser_core.h"
#include "analyser/core/ctcss_analyser.h"
#include "analyser/core/dcs_code.h"
#include "common/wav_io.h"
#include "platform/app/ini_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: analyse-file [options] input.wav\n"
    "  --input=voice|detect|iq   input signal (default voice)\n"
    "  --channel=left|right      FM input channel (default left)\n"
    "  --iq-bw=16|8.5            I/Q channel bandwidth in kHz (default 16)\n"
    "  --iq-swap                 swap the input channels before I/Q demodulation\n"
    "  --gain=DB                 input gain of the FM inputs, -20..20 (default 0)\n"
    "  --tab=ctcss|train|dtmf    the tab shown (default ctcss)\n"
    "  --monitor --ctcss --dcs --rev --neg --train --msk --inversion\n"
    "                            buttons held down: only those of the tab, as the window's\n"
    "                            interlocks leave them (of --train and --msk the later)\n"
    "  --tone=HZ|combo           wanted CTCSS tone of the list, or the marked tones\n"
    "  --mark-tone=HZ            mark a tone for --tone=combo (repeatable)\n"
    "  --code=CODE|combo         wanted DCS code of the list (e.g. 023), or the marked codes\n"
    "  --mark-code=CODE          mark a code for --code=combo (repeatable)\n"
    "  --volume=POS              volume track bar, -40..40 (default 0)\n"
    "  --squelch=POS             squelch track bar, 0..40 (default 20)\n"
    "  --inv-pos=POS             inversion track bar, 0..30 (default 15)\n"
    "  --train-freq=HZ           TRAIN squelch tone, 300..2800 in steps of 10 (default 2280)\n"
    "  --monitor-out=FILE.wav    write the monitor audio (48 kHz stereo)\n";

const char* KindName(int kind) {
    switch (kind) {
    case kResultBlank:
        return "blank";
    case kResultCtcss:
        return "CTCSS";
    case kResultDcs:
        return "DCS";
    case kResultTrain:
        return "TRAIN";
    case kResultMsk:
        return "MSK";
    case kResultDtmf:
        return "DTMF";
    default:
        return "?";
    }
}

// Prints the results as the window would draw them: a repeated text and kind draws nothing.
class TPrintingSink : public IAnalyserResultSink {
public:
    double Time = 0.0; // seconds at the end of the buffer being analysed

    void ShowResult(std::string_view text, int kind) override {
        if (text == lastText_ && kind == lastKind_) {
            return;
        }
        lastText_ = text;
        lastKind_ = kind;
        if (text.empty()) {
            std::printf("%.1f %s\n", Time, KindName(kind));
        } else {
            std::printf("%.1f %s %.*s\n", Time, KindName(kind), static_cast<int>(text.size()),
                        text.data());
        }
    }
    void MskLampSet(bool lit) override {
        if (lit != lamp_) {
            lamp_ = lit;
            std::printf("%.1f MSK-LAMP %s\n", Time, lit ? "on" : "off");
        }
    }
    void DtmfTextSet(std::string_view text) override {
        std::printf("%.1f DTMF-KEYS %.*s\n", Time, static_cast<int>(text.size()), text.data());
    }

private:
    std::string lastText_ = " "; // so that the first result is always shown
    int lastKind_ = kResultCtcss;
    bool lamp_ = false;
};

// Collects or writes the monitor buffers.
class TWavMonitor : public IMonitorOutput {
public:
    TWavWriter* Writer = nullptr;
    long Buffers = 0;
    void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples> samples) override {
        ++Buffers;
        if (Writer != nullptr) {
            Writer->Write(samples.data(), kAnaFrames); // a write error is reported by Close
        }
    }
};

struct Options {
    TAnalyserSettings settings;
    TAnalyserControls controls;
    int tab = kTabCtcssDcs;
    std::string input;
    std::string monitorOut;
};

bool Fail(const std::string& message) {
    std::fprintf(stderr, "analyse-file: %s\n", message.c_str());
    return false;
}

bool ParseInt(std::string_view text, int lo, int hi, int& value) {
    return ParseDecimalInt(text, value) && value >= lo && value <= hi;
}

// The index of a tone of the list given in Hz ("100", "100.0"), -1 when none.
int ToneIndex(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    const double hz = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size()) {
        return -1;
    }
    for (int n = 0; n < kCtcssToneCount; ++n) {
        if (std::abs(CtcssTones[n] - hz) < 0.01) {
            return n;
        }
    }
    return -1;
}

// The index of a code of the list ("023"), -1 when none.
int CodeIndex(std::string_view text) {
    for (int n = 0; n < kDcsCodeCount; ++n) {
        if (DcsCodes[n] == text) {
            return n;
        }
    }
    return -1;
}

// A combo-box choice: an item of the list, or "combo" (the marked items; the scan list opens).
bool ParseChoice(std::string_view value, int combo, int item, int& choice, bool& scanListOpen) {
    choice = value == "combo" ? combo : item;
    scanListOpen = scanListOpen || choice == combo;
    return choice >= 0;
}

bool Mark(int item, std::span<bool> marks) {
    if (item < 0) {
        return false;
    }
    marks[static_cast<std::size_t>(item)] = true;
    return true;
}

bool ParseArgs(int argc, char** argv, Options& o) {
    TAnalyserControls& c = o.controls;
    TAnalyserSettings& s = o.settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!o.input.empty()) {
                return Fail("more than one input file given");
            }
            o.input = arg;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string_view key =
            arg.substr(2, eq == std::string_view::npos ? arg.npos : eq - 2);
        const bool hasValue = eq != std::string_view::npos;
        const std::string_view value = hasValue ? arg.substr(eq + 1) : std::string_view{};
        bool* button = key == "monitor"     ? &c.MonitorDown
                       : key == "ctcss"     ? &c.CtcssDown
                       : key == "dcs"       ? &c.DcsDown
                       : key == "rev"       ? &c.RevDown
                       : key == "neg"       ? &c.NegDown
                       : key == "train"     ? &c.TrainDown
                       : key == "msk"       ? &c.MskDown
                       : key == "inversion" ? &c.InversionDown
                       : key == "iq-swap"   ? &s.IqSwap
                                            : nullptr;
        if (button != nullptr) {
            if (hasValue) {
                return Fail("--" + std::string(key) + " takes no value");
            }
            *button = true;
            // Pressing "TRAIN" releases "MSK" and the other way round: the later one stays.
            if (button == &c.TrainDown) {
                c.MskDown = false;
            } else if (button == &c.MskDown) {
                c.TrainDown = false;
            }
            continue;
        }
        if (key == "help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (!hasValue || value.empty()) {
            return Fail("unknown option or missing value: " + std::string(arg));
        }
        bool ok = true;
        int hz = 0;
        if (key == "input") {
            ok = value == "voice" || value == "detect" || value == "iq";
            s.InpSigType = value == "iq"       ? kInputIq
                           : value == "detect" ? kInputFmDetect
                                               : kInputFmVoice;
        } else if (key == "channel") {
            ok = value == "left" || value == "right";
            s.FmDetCh = value == "right";
        } else if (key == "iq-bw") {
            ok = value == "16" || value == "8.5";
            s.IqBandWidth = value == "8.5";
        } else if (key == "gain") {
            ok = ParseInt(value, -20, 20, s.InpGainPos);
        } else if (key == "tab") {
            ok = value == "ctcss" || value == "train" || value == "dtmf";
            o.tab = value == "dtmf" ? kTabDtmf : value == "train" ? kTabTrain : kTabCtcssDcs;
        } else if (key == "tone") {
            ok = ParseChoice(value, kToneCombo, ToneIndex(value), c.ToneChoice, c.ScanListOpen);
        } else if (key == "mark-tone") {
            ok = Mark(ToneIndex(value), std::span<bool>(c.ToneMarks));
        } else if (key == "code") {
            ok = ParseChoice(value, kCodeCombo, CodeIndex(value), c.CodeChoice, c.ScanListOpen);
        } else if (key == "mark-code") {
            ok = Mark(CodeIndex(value), std::span<bool>(c.CodeMarks));
        } else if (key == "volume") {
            ok = ParseInt(value, -40, 40, s.OutLevPos);
        } else if (key == "squelch") {
            ok = ParseInt(value, 0, 40, s.SqlLevPos);
        } else if (key == "inv-pos") {
            ok = ParseInt(value, 0, 30, s.InvFreqPos);
        } else if (key == "train-freq") {
            ok = ParseInt(value, 300, 2800, hz) && hz % 10 == 0;
            c.TrainPos = hz / 10;
        } else if (key == "monitor-out") {
            o.monitorOut = value;
        } else {
            return Fail("unknown option: " + std::string(arg));
        }
        if (!ok) {
            return Fail("bad value for --" + std::string(key) + ": " + std::string(value));
        }
    }
    if (o.input.empty()) {
        std::fputs(kUsage, stderr);
        return Fail("no input file given");
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        return 2;
    }
    TSampleReader wav;
    if (!wav.OpenWav(o.input)) {
        Fail(wav.Error());
        return 1;
    }
    const TSampleFormat format = wav.Format();
    if (format.Rate != kAnaRate || format.Channels > 2) {
        Fail(o.input + ": needs 48000 Hz mono or stereo, has " + std::to_string(format.Rate) +
             " Hz with " + std::to_string(format.Channels) + " channels");
        return 1;
    }

    auto core = std::make_unique<TAnalyserCore>();
    TPrintingSink sink;
    TWavMonitor monitor;
    TWavWriter writer;
    if (!o.monitorOut.empty()) {
        if (IsSameFile(o.input, o.monitorOut)) {
            Fail(o.monitorOut + " is the input file");
            return 1;
        }
        if (!writer.Open(o.monitorOut, TSampleFormat{2, kAnaRate})) {
            Fail("cannot create " + o.monitorOut);
            return 1;
        }
        monitor.Writer = &writer;
    }

    core->Shared.Settings = o.settings;
    core->Shared.AttachSink(&sink);
    core->Start();
    core->SelectTab(o.tab);
    // The buttons and choices after the tab change, as the user would press them.
    // Start took the track bars from the settings and SelectTab set the tab.
    TAnalyserControls& c = core->Shared.Controls;
    TAnalyserControls wanted = o.controls;
    wanted.Tab = c.Tab;
    wanted.VolumePos = c.VolumePos;
    wanted.SquelchPos = c.SquelchPos;
    wanted.InversionPos = c.InversionPos;
    c = wanted;
    // Only what the window lets the user press on the tab shown: the other tabs' buttons stay
    // up, and so do the buttons its interlocks release.
    ApplyButtonInterlocks(c);
    core->Shared.SetTrainFreq();
    core->SetInversion();

    const std::size_t ch = static_cast<std::size_t>(format.Channels);
    std::vector<std::int16_t> frames(static_cast<std::size_t>(kAnaFrames) * ch);
    std::vector<std::int16_t> buffer(kAnaBufferSamples);
    for (long index = 0;; ++index) {
        const std::size_t got = static_cast<std::size_t>(wav.Read(frames.data(), kAnaFrames));
        if (got == 0) {
            break;
        }
        // Left is the first channel, right the last; a short last buffer is filled up with
        // silence.
        for (std::size_t j = 0; j < static_cast<std::size_t>(kAnaFrames); ++j) {
            buffer[2 * j] = j < got ? frames[j * ch] : std::int16_t{0};
            buffer[2 * j + 1] = j < got ? frames[j * ch + ch - 1] : std::int16_t{0};
        }
        sink.Time = static_cast<double>(index + 1) * kAnaFrames / kAnaRate;
        core->AnalyzeBuffer(
            std::span<const std::int16_t, kAnaBufferSamples>(buffer.data(), kAnaBufferSamples),
            monitor);
    }
    std::fflush(stdout);
    if (!writer.Close()) {
        Fail("cannot write the monitor WAV");
        return 1;
    }
    if (wav.ReadFailed()) {
        Fail(wav.Error());
        return 1;
    }
    return 0;
}
