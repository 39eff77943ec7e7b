// analyser-eval: a field evaluation of the tone analyser's core. It makes its signals itself
// from a seed (keys, CTCSS tones, DCS codes, speech and other sounds), sends them through an FM
// channel model to the three inputs ("FM voice", "FM detect", "12kHz I/Q"), runs the core on
// each exactly as the window does (AnalyzeBuffer on 100 ms buffers), runs multimon-ng on the
// same DTMF audio, and prints one table: per condition and input, what was sent, shown right,
// missed and shown falsely, and the time to the first show of a tone or code.
#include "analyser/core/analyser_core.h"
#include "analyser/core/ctcss_analyser.h"
#include "analyser/core/dcs_code.h"
#include "tools/analyser-eval/fm_channel.h"
#include "tools/analyser-eval/outside.h"
#include "tools/analyser-eval/signals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace eval;

// Printed for --help and after an unknown option.
constexpr const char* kUsage =
    "usage: analyser-eval [--seed=N] [--quick] [--out=FILE] [--cache=DIR] [--threads=N]\n"
    "                     [--only=TEXT]\n"
    "  --seed=N      seed of every signal made (default 1)\n"
    "  --quick       a subset that runs in about a minute\n"
    "  --out=FILE    also write the table to FILE\n"
    "  --cache=DIR   folder of the generated speech (default build/eval-cache)\n"
    "  --threads=N   conditions run side by side, 1..4 (default 4)\n"
    "  --only=TEXT   only the rows whose test or condition holds TEXT (for tuning)\n";

// Every per-input array (buffers, sinks, cores, runs, table names) uses this index order: 0 FM
// voice, 1 FM detect, 2 I/Q. The multimon-ng path relies on 0 and 1 being the mono FM inputs.
constexpr int kInputCount = 3;
constexpr std::array<int, kInputCount> kInputKinds = {kInputFmVoice, kInputFmDetect, kInputIq};
constexpr std::array<const char*, kInputCount> kInputNames = {"FM voice", "FM detect", "12kHz I/Q"};
constexpr double kInf = std::numeric_limits<double>::infinity();

struct TOptions {
    std::uint64_t Seed = 1;
    bool Quick = false;
    std::string Out;
    std::string Cache = "build/eval-cache";
    // ParseOptions accepts 1 to 4; the same count also sets the number of speech workers in
    // MakeCorpus.
    int Threads = 4;
    std::string Only; // run only the conditions whose name holds this text
    // This run's own folder for the files handed to sox and multimon-ng (below the cache, named
    // by the start time, so that two runs on one cache do not meet), removed at the end.
    std::string Work;
};

// Something that was sent and should be shown: a tone or code (kind 1 or 2) between T0 and T1
// (the transmission's start and the time its analysis window has let go of it).
struct TMark {
    // Times are in seconds of scene time; an event counts for the mark only when its time lies
    // within both ends, inclusive.
    double T0 = 0.0;
    double T1 = 0.0;
    int Kind = 0;
    std::string Text;
};

// One stretch fed to the channel sample by sample, with Count its length in samples. Sub may also
// be shorter than Count, and RunJob reads zeros past the end of either.
struct TSegment {
    TAir Air = TAir::Closed;
    std::vector<double> Audio; // shorter than Count: silence after it
    std::vector<double> Sub;
    std::size_t Count = 0;
};

// A stretch of air: transmissions, squelch tails and gaps, with what they carry.
struct TScene {
    std::vector<TSegment> Segments;
    std::vector<TMark> Marks;
    std::vector<std::pair<double, double>> OnAir; // carrier intervals
    std::string Keys;                             // DTMF keys sent, in order
    // The total length so far in samples; Now and the times Transmit returns and records come from
    // it.
    std::size_t Samples = 0;

    double Now() const { return static_cast<double>(Samples) / kRate; }
    // The length is rounded to whole samples, so 0.15 s is 7200 samples; a gap carries no audio or
    // sub.
    void Gap(TAir air, double seconds) {
        const auto n = static_cast<std::size_t>(std::lround(seconds * kRate));
        Segments.push_back({air, {}, {}, n});
        Samples += n;
    }
    // A transmission: the carrier for as long as the longer of audio and sub. Returns its start.
    double Transmit(std::vector<double> audio, std::vector<double> sub) {
        const double t0 = Now();
        // The carrier lasts as long as the longer input, so a tone-only transmission with empty
        // audio lasts as long as its sub stream.
        const std::size_t n = std::max(audio.size(), sub.size());
        Segments.push_back({TAir::Carrier, std::move(audio), std::move(sub), n});
        Samples += n;
        // ScoreRow uses OnAir to place DCS words and to tell false shows during a signal from
        // false shows on no signal.
        OnAir.emplace_back(t0, Now());
        return t0;
    }
    // The caller supplies the window, usually Transmit's start and a time past the carrier's end
    // that allows for the analysis window.
    void Mark(int kind, std::string text, double t0, double t1) {
        Marks.push_back({t0, t1, kind, std::move(text)});
    }
};

struct TEvent {
    double T = 0.0;
    int Kind = 0;
    std::string Text;
};

// Records what the window would draw: a new text in the result display (a repeated text is
// drawn once), every DTMF key.
class TEvalSink : public IAnalyserResultSink {
public:
    // RunJob sets Time before each AnalyzeBuffer, so every event carries the end time of the
    // buffer that produced it.
    double Time = 0.0;
    std::vector<TEvent> Events;
    std::string Keys;

    // A blank or empty result clears the remembered text, so the same tone shown again after a
    // blank is recorded as a new event.
    void ShowResult(std::string_view text, int kind) override {
        if (kind == kResultBlank || text.empty()) {
            shown_.clear();
            shownKind_ = kResultBlank;
            return;
        }
        // Every DTMF key is recorded, repeats included, since each is a separate key press; other
        // kinds are recorded only when the text or kind changes.
        if (kind == kResultDtmf) {
            Keys += text;
            Events.push_back({Time, kind, std::string(text)});
        } else if (text != shown_ || kind != shownKind_) {
            Events.push_back({Time, kind, std::string(text)});
        }
        shown_ = text;
        shownKind_ = kind;
    }

private:
    std::string shown_;
    int shownKind_ = kResultBlank;
};

// The cores hand over monitor audio for every buffer; the evaluation drops it.
class TDropMonitor : public IMonitorOutput {
public:
    void WriteMonitorBuffer(std::span<const std::int16_t, kAnaBufferSamples>) override {}
};

// One condition: a scene made from the seed, sent over one channel to all three inputs.
struct TJob {
    std::string Name; // unique: the seed of its signals is drawn from it
    TTransmitter Tx;
    double Sinad = kInf;
    int Tab = kTabDtmf;
    bool Neg = false;      // the "Neg" button (inverted DCS)
    bool Multimon = false; // multimon-ng on the same audio
    // Makes the scene; false (with why) when it cannot be made (a missing program).
    std::function<bool(TScene&, TRandom&, std::string& why)> Make;
};

// What one input of one job produced: the sink's events and keys, the multimon-ng keys and the
// completed DCS words.
struct TInputRun {
    std::vector<TEvent> Events;
    std::string Keys;
    // PeerRan stays false when multimon-ng was not run or returned false, and ScoreRow then leaves
    // the multimon-ng column out.
    std::string PeerKeys;
    bool PeerRan = false;
    // DCS words completed: the time (end of the buffer) and the bits corrected in each.
    std::vector<std::pair<double, int>> Words;
};

// Made is false when Make refused, with the reason in Why. Seconds is the length actually
// analysed.
struct TJobResult {
    bool Made = false;
    std::string Why;
    std::vector<TMark> Marks;
    std::vector<std::pair<double, double>> OnAir;
    std::string Keys;
    double Seconds = 0.0;
    std::array<TInputRun, kInputCount> Runs;
};

// The noise of each transmitter and SINAD, calibrated before the jobs run.
std::map<std::pair<double, double>, double> gSigma;

// A (deviation, SINAD) pair that was never calibrated gives sigma 0, a noiseless channel. main
// fills gSigma for every needed job before the worker threads start, and the workers only read it.
double SigmaFor(const TTransmitter& tx, double sinad) {
    const auto it = gSigma.find({tx.DeviationHz, sinad});
    return it != gSigma.end() ? it->second : 0.0;
}

// Rounds half away from zero and saturates, so −0.5 becomes −1 and 40000.4 becomes 32767.
std::int16_t ToSample(double v) {
    return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

// Builds the scene, pads it, steps the channel over every sample and feeds each input's stereo
// buffers to its own core, so all three cores see the same channel at the same moments. The marks,
// carrier intervals and keys sent are returned for ScoreRow.
TJobResult RunJob(const TJob& job, int index, const TOptions& opt, const TOutsideTools& tools) {
    TJobResult r;
    // The seed depends only on the run seed and the job, so a job makes the same scene whichever
    // thread runs it and in whatever order the jobs run.
    TRandom rng(MixSeed(opt.Seed, job.Name.c_str()));
    TScene scene;
    if (!job.Make(scene, rng, r.Why)) {
        return r;
    }
    r.Made = true;
    // Every job ends on a whole buffer of closed squelch.
    scene.Gap(TAir::Closed, 0.1 + (kAnaFrames - scene.Samples % kAnaFrames) / kRate);

    // The channel noise draws from a separate stream (index 1), so the scene's random draws and
    // the noise never share one generator.
    TFmChannel channel(job.Tx, SigmaFor(job.Tx, job.Sinad), MixSeed(opt.Seed, job.Name.c_str(), 1));
    std::array<std::unique_ptr<TAnalyserCore>, kInputCount> cores;
    std::array<TEvalSink, kInputCount> sinks;
    std::array<int, kInputCount> bitCount{};
    // The input kind and the sink are set before Start; the tab and the Neg control are set after
    // it.
    for (int i = 0; i < kInputCount; ++i) {
        cores[i] = std::make_unique<TAnalyserCore>();
        cores[i]->Shared.Settings.InpSigType = kInputKinds[i];
        cores[i]->Shared.AttachSink(&sinks[i]);
        cores[i]->Start();
        cores[i]->SelectTab(job.Tab);
        cores[i]->Shared.Controls.NegDown = job.Neg;
    }
    // The I/Q audio multimon-ng is given: the analyser's own demodulator on the same pair.
    TInputPath peerPath;
    auto peerShared = std::make_unique<TAnalyserShared>();
    DesignIqChannelFilter(peerPath, false);
    DesignInputFilters(peerPath);
    DesignPostFilter(peerPath, kTabDtmf);
    // Peer audio is collected only when the job asks for multimon-ng and multimon-ng was found.
    const bool peer = job.Multimon && tools.Multimon;
    std::array<std::vector<std::int16_t>, kInputCount> peerAudio;

    // One interleaved stereo buffer per input, kAnaFrames frames of left and right; every frame is
    // rewritten before each flush.
    std::array<std::array<std::int16_t, kAnaBufferSamples>, kInputCount> buf{};
    int fill = 0;
    // Counts flushes. Buffer k (counting from 1) ends at k·kAnaFrames/fs seconds, the time given
    // to every event and DCS word found in it.
    long buffers = 0;
    TDropMonitor monitor;
    const auto flush = [&] {
        ++buffers;
        for (int i = 0; i < kInputCount; ++i) {
            sinks[i].Time = static_cast<double>(buffers) * kAnaFrames / kRate;
            cores[i]->AnalyzeBuffer(buf[i], monitor);
            if (job.Tab == kTabCtcssDcs) {
                // A drop of DcsBitCount below its last value is taken as a completed word, and
                // that word's corrections are read from DcsCorrections[0] in the same buffer.
                const int c = cores[i]->Dcs.DcsBitCount;
                if (c < bitCount[i]) {
                    r.Runs[i].Words.emplace_back(sinks[i].Time, cores[i]->Dcs.DcsCorrections[0]);
                }
                bitCount[i] = c;
            }
        }
        if (peer) {
            // For the two FM inputs only the left samples (even indices) are collected; the right
            // channel is always 0.
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < kAnaFrames; ++j) {
                    peerAudio[i].push_back(buf[i][2 * j]);
                }
            }
            // The I/Q buffer is split and demodulated, and its MonitorBlock samples become 16-bit
            // audio for multimon-ng.
            DeinterleaveBuffer(peerPath, buf[2]);
            DemodulateIq(peerPath, *peerShared);
            for (double v : peerShared->MonitorBlock) {
                peerAudio[2].push_back(ToSample(v));
            }
        }
        fill = 0;
    };
    for (const TSegment& seg : scene.Segments) {
        for (std::size_t j = 0; j < seg.Count; ++j) {
            // Past the end of Audio or Sub the channel gets 0; during a carrier segment that
            // leaves the carrier unmodulated for the rest of Count.
            const double a = j < seg.Audio.size() ? seg.Audio[j] : 0.0;
            const double s = j < seg.Sub.size() ? seg.Sub[j] : 0.0;
            const TOutputs o = channel.Step(seg.Air, a, s);
            // The FM outputs go mono on the left with the right at 0; the I/Q pair fills both
            // channels.
            buf[0][2 * fill] = ToSample(o.Voice);
            buf[0][2 * fill + 1] = 0;
            buf[1][2 * fill] = ToSample(o.Detect);
            buf[1][2 * fill + 1] = 0;
            buf[2][2 * fill] = ToSample(o.IqLeft);
            buf[2][2 * fill + 1] = ToSample(o.IqRight);
            // Only full buffers are analysed. The closing gap is sized so the scene ends on a
            // buffer boundary, which leaves no samples behind.
            if (++fill == kAnaFrames) {
                flush();
            }
        }
    }
    for (int i = 0; i < kInputCount; ++i) {
        r.Runs[i].Events = std::move(sinks[i].Events);
        r.Runs[i].Keys = std::move(sinks[i].Keys);
        if (peer) {
            // The file name holds the job index and the input, so parallel jobs in one work folder
            // never share a file.
            const std::string name = "job" + std::to_string(index) + "-" + std::to_string(i);
            r.Runs[i].PeerRan = MultimonDtmf(opt.Work, name, peerAudio[i], r.Runs[i].PeerKeys);
        }
    }
    r.Marks = std::move(scene.Marks);
    r.OnAir = std::move(scene.OnAir);
    r.Keys = std::move(scene.Keys);
    // Counts only analysed buffers, the closing gap included; ScoreRow turns it into false shows a
    // minute.
    r.Seconds = static_cast<double>(buffers) * kAnaFrames / kRate;
    return r;
}

// A line of the table: one kind of result (5 keys, 1 tones, 2 codes) on one input, summed over
// one or more jobs.
struct TRow {
    // Jobs are indices into plan.Jobs and results, and the row sums over all of them.
    std::string Test;
    std::string Condition;
    int Input = 0;
    int Kind = kResultDtmf;
    std::vector<int> Jobs;
};

// How many of the keys sent come out in order (the longest common subsequence).
std::size_t KeysInOrder(const std::string& sent, const std::string& got) {
    // Longest common subsequence with one rolling row: row[j] holds the best length for the sent
    // keys read so far against got's first j keys, and diagonal carries the previous row's
    // row[j−1]. Example: sent "1234", got "1x34" gives 3.
    std::vector<std::size_t> row(got.size() + 1, 0);
    for (const char s : sent) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= got.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = s == got[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row[got.size()];
}

std::string Fixed(double v, int decimals) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// The cells of a row.
std::array<std::string, 7> ScoreRow(const TRow& row, const std::vector<TJobResult>& results) {
    // Sums one input over the row's jobs and turns the counts into the seven cells: sent, right,
    // missed, false, multimon-ng, first show and notes.
    long sent = 0, right = 0, falseShown = 0, wrong = 0, onNone = 0;
    long peerSent = 0, peerRight = 0, peerFalse = 0;
    bool peerAll = true, peerAny = false;
    long words = 0, twoPlus = 0;
    double seconds = 0.0;
    std::vector<double> firstShows;
    std::string why;
    for (int j : row.Jobs) {
        const TJobResult& r = results[static_cast<std::size_t>(j)];
        // A job whose scene could not be made adds only its reason; if no job ran, the row becomes
        // dashes.
        if (!r.Made) {
            why = r.Why;
            continue;
        }
        const TInputRun& run = r.Runs[static_cast<std::size_t>(row.Input)];
        seconds += r.Seconds;
        // Words of a code on the air, after the half second its first words take.
        for (const auto& [t, corrections] : run.Words) {
            for (const auto& [t0, t1] : r.OnAir) {
                if (t >= t0 + 0.5 && t <= t1) {
                    ++words;
                    twoPlus += corrections >= 2 ? 1 : 0;
                    break;
                }
            }
        }
        // Keys are scored by order, not by time. Right is the longest common subsequence of sent
        // and shown keys, false is the shown keys outside it, and missed (c[2]) is the sent keys
        // outside it. Example: sent "1234", shown "12x4" gives 3 right, 1 false and 1 missed.
        if (row.Kind == kResultDtmf) {
            const long got = static_cast<long>(run.Keys.size());
            const long ok = static_cast<long>(KeysInOrder(r.Keys, run.Keys));
            sent += static_cast<long>(r.Keys.size());
            right += ok;
            falseShown += got - ok;
            // The multimon-ng cells are filled only if it ran on every made job of the row; one
            // job without it clears peerAll.
            if (run.PeerRan) {
                const long pOk = static_cast<long>(KeysInOrder(r.Keys, run.PeerKeys));
                peerAny = true;
                peerSent += static_cast<long>(r.Keys.size());
                peerRight += pOk;
                peerFalse += static_cast<long>(run.PeerKeys.size()) - pOk;
            } else {
                peerAll = false;
            }
            continue;
        }
        peerAll = false;
        // Each mark counts right once if any event of its kind and text lies in [T0, T1], and that
        // first event's delay from T0 is its first-show time. A mark shown only outside its window
        // counts as missed.
        for (const TMark& m : r.Marks) {
            if (m.Kind != row.Kind) {
                continue;
            }
            ++sent;
            for (const TEvent& e : run.Events) {
                if (e.Kind == m.Kind && e.Text == m.Text && e.T >= m.T0 && e.T <= m.T1) {
                    ++right;
                    firstShows.push_back(e.T - m.T0);
                    break;
                }
            }
        }
        // Every event of the row's kind that matches no mark's text within that mark's window is
        // false. It counts as wrong when it falls in any mark's window or within a carrier
        // interval extended 0.5 s past its end, and as on no signal otherwise.
        for (const TEvent& e : run.Events) {
            if (e.Kind != row.Kind) {
                continue;
            }
            bool matched = false;
            bool during = false;
            for (const TMark& m : r.Marks) {
                const bool in = e.T >= m.T0 && e.T <= m.T1;
                during = during || in;
                matched = matched || (in && m.Kind == e.Kind && m.Text == e.Text);
            }
            for (const auto& [t0, t1] : r.OnAir) {
                during = during || (e.T >= t0 && e.T <= t1 + 0.5);
            }
            if (!matched) {
                ++falseShown;
                ++(during ? wrong : onNone);
            }
        }
    }
    std::array<std::string, 7> c;
    // The row becomes all dashes only when no job ran at all (no analysed seconds).
    if (!why.empty() && seconds == 0.0) {
        c = {"-", "-", "-", "-", "-", "-", "not run: " + why};
        return c;
    }
    // With nothing sent, right and missed read "-" and the notes carry the listening time instead.
    const bool anySent = sent > 0;
    c[0] = anySent ? std::to_string(sent) : "0";
    c[1] = anySent ? std::to_string(right) : "-";
    c[2] = anySent ? std::to_string(sent - right) : "-";
    c[3] = std::to_string(falseShown);
    if (row.Kind == kResultDtmf) {
        if (peerAny && peerAll) {
            c[4] = std::to_string(peerRight) + " / " + std::to_string(peerSent - peerRight) +
                   " / " + std::to_string(peerFalse);
        } else {
            c[4] = "not run";
        }
    } else {
        c[4] = "";
    }
    if (!firstShows.empty()) {
        double sum = 0.0;
        double worst = 0.0;
        for (double t : firstShows) {
            sum += t;
            worst = std::max(worst, t);
        }
        // Mean and worst delay to the first right show, in seconds with one decimal.
        c[5] = Fixed(sum / static_cast<double>(firstShows.size()), 1) + " / " + Fixed(worst, 1);
    }
    std::string notes;
    const auto add = [&notes](const std::string& s) { notes += (notes.empty() ? "" : "; ") + s; };
    if (!anySent) {
        // Example: 3 false tones in 120 s read "1.5 a minute"; max(1, seconds) keeps a zero length
        // from dividing by zero.
        add(Fixed(seconds, 0) + " s");
        if (row.Kind != kResultDtmf) {
            add(Fixed(60.0 * static_cast<double>(falseShown) / std::max(1.0, seconds), 1) +
                " a minute");
        }
    } else if (row.Kind != kResultDtmf && falseShown > 0) {
        add("wrong " + std::to_string(wrong) + ", on no signal " + std::to_string(onNone));
    }
    // The share of counted DCS words that needed two or more corrections; 9 of 60 gives 15 %.
    if (row.Kind == kResultDcs && anySent && words > 0) {
        add("words with 2+ corrections " +
            Fixed(100.0 * static_cast<double>(twoPlus) / static_cast<double>(words), 0) + " %");
    }
    // Some jobs ran and some did not; the cells count only the ones that ran.
    if (!why.empty()) {
        add("partly not run: " + why);
    }
    if (row.Kind == kResultDtmf && !(peerAny && peerAll) && !why.empty()) {
        c[4] = "not run";
    }
    c[6] = notes;
    return c;
}

// ---- The conditions -------------------------------------------------------------------------

struct TPlan {
    // Rows refer to jobs only by index into Jobs, so jobs must not be removed or reordered once
    // added; main filters rows only.
    std::vector<TJob> Jobs;
    std::vector<TRow> Rows;
    std::vector<std::string> Header;

    // Adds jobs and a row per input for each (test, kind, condition) reported.
    struct TReport {
        std::string Test;
        int Kind;
        std::string Condition;
    };
    // Appends the jobs and, for each report, three rows (one per input), every one of which sums
    // all the jobs added here.
    void Add(std::vector<TJob> jobs, const std::vector<TReport>& reports) {
        std::vector<int> ids;
        for (TJob& j : jobs) {
            ids.push_back(static_cast<int>(Jobs.size()));
            Jobs.push_back(std::move(j));
        }
        for (const TReport& rep : reports) {
            for (int i = 0; i < kInputCount; ++i) {
                Rows.push_back({rep.Test, rep.Condition, i, rep.Kind, ids});
            }
        }
    }
    // Two jobs of one condition: the first for the FM-voice row, the second for the other two.
    void AddSplit(TJob voice, TJob others, const std::vector<TReport>& reports) {
        // The FM-voice row reads only the first job, and the FM-detect and I/Q rows only the
        // second, so one condition can use different transmitters on different inputs.
        const int a = static_cast<int>(Jobs.size());
        Jobs.push_back(std::move(voice));
        Jobs.push_back(std::move(others));
        for (const TReport& rep : reports) {
            for (int i = 0; i < kInputCount; ++i) {
                Rows.push_back({rep.Test, rep.Condition, i, rep.Kind, {i == 0 ? a : a + 1}});
            }
        }
    }
};

TTransmitter Tx(double deviation, bool preEmphasis = true) {
    TTransmitter t;
    t.DeviationHz = deviation;
    t.PreEmphasis = preEmphasis;
    return t;
}

// Infinite SINAD reads "no noise"; others read in whole dB, such as "12 dB SINAD".
std::string SinadText(double sinad) {
    return std::isfinite(sinad) ? Fixed(sinad, 0) + " dB SINAD" : "no noise";
}

// Deviation in kHz with one decimal; 2500 gives "2.5 kHz".
std::string DevText(const TTransmitter& tx) {
    return Fixed(tx.DeviationHz / 1000.0, 1) + " kHz";
}

// What a row of keys varies.
struct TKeyRow {
    // The job name is "keys " plus Name, and job names must be unique because they seed the
    // signals.
    std::string Name;
    TTransmitter Tx;
    double Sinad = 30.0;
    std::function<void(TKeySpec&, int)> Vary; // key n of the set
    int Path = 0;                             // 0 radio, 1 telephone band, 2 GSM phone patch
    // Makes the sub-audible stream for a transmission of the given number of samples; an empty
    // function sends none.
    std::function<std::vector<double>(std::size_t, TRandom&)> Under;
};

// Each set is one transmission: 0.3 s of silence, the shuffled keys, 0.3 s of silence, optionally
// band-limited and GSM-coded, then a 0.2 s tail and 0.7 s of closed squelch. The keys are appended
// to Keys in sending order for scoring.
TJob KeyJob(const TKeyRow& k, int sets, const std::string& work, const TOutsideTools& tools) {
    TJob job;
    job.Name = "keys " + k.Name;
    job.Tx = k.Tx;
    job.Sinad = k.Sinad;
    job.Tab = kTabDtmf;
    job.Multimon = true;
    // Everything is captured by value because Make runs later on a worker thread, after the
    // TKeyRow and KeyJob's locals are gone.
    job.Make = [k, sets, work, tools, name = job.Name](TScene& s, TRandom& rng, std::string& why) {
        if (k.Path == 2 && !tools.Sox) {
            why = "sox with its GSM format missing";
            return false;
        }
        s.Gap(TAir::Closed, 0.5);
        for (int set = 0; set < sets; ++set) {
            const std::string keys = ShuffledKeys(rng);
            std::vector<double> audio;
            AppendSilence(audio, 0.3);
            for (int n = 0; n < static_cast<int>(keys.size()); ++n) {
                TKeySpec spec;
                spec.Key = keys[static_cast<std::size_t>(n)];
                // Vary receives the key's position in the set, which lets it cycle levels or other
                // settings.
                if (k.Vary) {
                    k.Vary(spec, n);
                }
                AppendKey(audio, spec, rng);
            }
            AppendSilence(audio, 0.3);
            // Path 1 is the telephone band alone; path 2 adds the GSM codec after it.
            if (k.Path >= 1) {
                audio = TelephoneBand(audio);
            }
            if (k.Path == 2) {
                std::vector<double> coded;
                // The name comes from the job name and the set, not the run seed; each run's own
                // work folder keeps runs apart.
                const std::string file =
                    std::to_string(MixSeed(0, name.c_str(), static_cast<std::uint64_t>(set)));
                if (!GsmRoundTrip(work, file, audio, coded)) {
                    why = "sox's GSM codec failed";
                    return false;
                }
                audio = std::move(coded);
            }
            // The sub stream is made once the audio has its final length, so it covers the whole
            // transmission, GSM coding included.
            std::vector<double> sub = k.Under ? k.Under(audio.size(), rng) : std::vector<double>{};
            s.Keys += keys;
            s.Transmit(std::move(audio), std::move(sub));
            s.Gap(TAir::Tail, 0.2);
            s.Gap(TAir::Closed, 0.7);
        }
        return true;
    };
    return job;
}

// The talk-off corpus, in parts.
struct TCorpus {
    std::vector<TCorpusItem> Spoken;
    std::string SpokenWhy; // why the spoken part is missing or short
    // The counts espeak-ng listed, quoted in the talk-off row.
    int Voices = 0;
    int Variants = 0;
    std::vector<std::pair<std::string, std::vector<TCorpusItem>>> Made; // the synthetic parts
};

double CorpusSeconds(const std::vector<TCorpusItem>& items) {
    double s = 0.0;
    for (const TCorpusItem& i : items) {
        s += static_cast<double>(i.Audio.size()) / kRate;
    }
    return s;
}

constexpr const char* kSpeechText =
    "Hello, this is a test of the repeater on channel nine. Please call me back at five five "
    "one, two three four, over. The quick brown fox jumps over the lazy dog, and seventy three "
    "to everyone listening tonight.";

// The synthetic parts come from their own "corpus" stream whether or not espeak-ng is present. The
// spoken clips are made by SpeakCached on opt.Threads workers.
TCorpus MakeCorpus(const TOptions& opt, const TOutsideTools& tools) {
    TCorpus c;
    TRandom rng(MixSeed(opt.Seed, "corpus"));
    c.Made.emplace_back("sustained vowels", SustainedVowels(opt.Quick ? 10 : 30, rng));
    c.Made.emplace_back("singing-like steady tones", SingingTones(opt.Quick ? 10 : 30, rng));
    c.Made.emplace_back("music-like notes", MusicLike(opt.Quick ? 4 : 12, rng));
    // Each sweep three times in a row: the corpus jobs send items loud, moderate and quiet in
    // turn, so every sweep comes at all three levels.
    std::vector<TCorpusItem> sweeps;
    // CorpusJobs picks the level from the item's index mod 3, so the copies at 3k, 3k+1 and 3k+2
    // go out at peaks 1.2, 0.5 and 0.2.
    for (TCorpusItem& sweep : SineSweeps(rng)) {
        for (int level = 0; level < 3; ++level) {
            sweeps.push_back(sweep);
        }
    }
    c.Made.emplace_back("sine sweeps 300-3000 Hz at three levels", std::move(sweeps));
    c.Made.emplace_back("noise bursts", NoiseBursts(opt.Quick ? 6 : 18, rng));
    if (!tools.Espeak) {
        c.SpokenWhy = "espeak-ng missing";
        return c;
    }
    const std::vector<std::string> voices = EspeakVoices();
    const std::vector<std::string> variants = EspeakVariants();
    c.Voices = static_cast<int>(voices.size());
    c.Variants = static_cast<int>(variants.size());
    if (voices.empty() || variants.empty()) {
        c.SpokenWhy = "espeak-ng lists no voices";
        return c;
    }
    // Every voice and every variant at least once; pitch and speed in turn (low and high pitch,
    // slow and fast), so the cross product is sampled evenly.
    const std::size_t count = std::max(voices.size(), variants.size());
    // Quick takes every eighth index, so it does not use every voice and variant.
    const std::size_t step = opt.Quick ? 8 : 1;
    std::vector<TSpeechParams> params;
    for (std::size_t i = 0; i < count; i += step) {
        TSpeechParams p;
        // The modulo wraps the shorter list: with 3 voices and 5 variants the pairs are v0+a0,
        // v1+a1, v2+a2, v0+a3 and v1+a4.
        p.Voice = voices[i % voices.size()];
        p.Variant = variants[i % variants.size()];
        // Pitch changes every clip and speed every second clip, so each run of four clips covers
        // (20, 140), (85, 140), (20, 210) and (85, 210).
        p.Pitch = (i / step) % 2 == 0 ? 20 : 85;
        p.Speed = (i / step / 2) % 2 == 0 ? 140 : 210;
        p.Text = kSpeechText;
        params.push_back(p);
    }
    std::vector<std::vector<double>> audio(params.size());
    std::vector<char> ok(params.size(), 0);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < opt.Threads; ++t) {
        threads.emplace_back([&] {
            // Each worker claims the next index from the atomic counter, so every clip is made by
            // exactly one thread into its own slots; the slots are read only after join.
            for (std::size_t i = next++; i < params.size(); i = next++) {
                ok[i] = SpeakCached(opt.Cache + "/speech", tools.EspeakVersion, params[i], audio[i])
                            ? 1
                            : 0;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    int failed = 0;
    std::string failedNames;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (ok[i] == 0) {
            ++failed;
            failedNames +=
                (failedNames.empty() ? "" : ", ") + params[i].Voice + "+" + params[i].Variant;
            continue;
        }
        // Clips are brought to peak 1.0 here, and CorpusJobs sets the sending level again.
        NormalisePeak(audio[i], 1.0);
        c.Spoken.push_back({params[i].Voice + "+" + params[i].Variant + " p" +
                                std::to_string(params[i].Pitch) + " s" +
                                std::to_string(params[i].Speed),
                            std::move(audio[i])});
    }
    if (failed > 0) {
        c.SpokenWhy = std::to_string(failed) + " of " + std::to_string(params.size()) +
                      " espeak-ng clips could not be made (" + failedNames + ")";
    }
    return c;
}

// Jobs that send corpus items one transmission each, a few items to a job.
std::vector<TJob> CorpusJobs(const std::string& name, const std::vector<TCorpusItem>& items,
                             int tab, double sinad,
                             std::function<std::vector<double>(std::size_t, TRandom&)> under) {
    std::vector<TJob> jobs;
    // Eight items to a job, named by the first item's index: items 0–7 go in "talk-off spoken 0"
    // and items 8–15 in "talk-off spoken 8".
    constexpr std::size_t kPerJob = 8;
    for (std::size_t first = 0; first < items.size(); first += kPerJob) {
        TJob job;
        job.Name = name + " " + std::to_string(first);
        job.Tx = Tx(5000.0);
        job.Sinad = sinad;
        job.Tab = tab;
        job.Multimon = tab == kTabDtmf;
        // Make reads the items through this pointer when the job runs, so the vector must outlive
        // the jobs; main's corpus does.
        const std::vector<TCorpusItem>* all = &items;
        job.Make = [all, first, under](TScene& s, TRandom& rng, std::string&) {
            s.Gap(TAir::Closed, 0.5);
            for (std::size_t i = first; i < std::min(all->size(), first + kPerJob); ++i) {
                std::vector<double> audio;
                AppendSilence(audio, 0.3);
                audio.insert(audio.end(), (*all)[i].Audio.begin(), (*all)[i].Audio.end());
                AppendSilence(audio, 0.3);
                // Loud (into the limiter), moderate and quiet items in turn.
                NormalisePeak(audio, i % 3 == 0 ? 1.2 : i % 3 == 1 ? 0.5 : 0.2);
                std::vector<double> sub = under ? under(audio.size(), rng) : std::vector<double>{};
                s.Transmit(std::move(audio), std::move(sub));
                s.Gap(TAir::Tail, 0.2);
                s.Gap(TAir::Closed, 0.5);
            }
            return true;
        };
        jobs.push_back(std::move(job));
    }
    // With no items, a placeholder job fails with a reason, so its rows report "not run" instead
    // of counting nothing.
    if (jobs.empty()) {
        TJob job;
        job.Name = name + " none";
        job.Tab = tab;
        job.Make = [](TScene&, TRandom&, std::string& why) {
            why = "espeak-ng missing";
            return false;
        };
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// A job of one stretch of air with nothing sent (receiver noise at the 12 dB SINAD channel's
// level, or dither).
TJob AirJob(const std::string& name, TAir air, double seconds, int tab) {
    // The 12 dB SINAD only sets the noise level, with the default 5 kHz transmitter; no carrier is
    // ever on.
    TJob job;
    job.Name = name;
    job.Sinad = 12.0;
    job.Tab = tab;
    job.Multimon = tab == kTabDtmf;
    job.Make = [air, seconds](TScene& s, TRandom&, std::string&) {
        s.Gap(air, seconds);
        return true;
    };
    return job;
}

void AddDtmf(TPlan& plan, const TOptions& opt, const TOutsideTools& tools, const TCorpus& corpus) {
    // Each set is a transmission of shuffled keys.
    const int sets = opt.Quick ? 2 : 8;
    const auto add = [&](const TKeyRow& k, const std::string& condition) {
        plan.Add({KeyJob(k, sets, opt.Work, tools)}, {{"DTMF", kResultDtmf, condition}});
    };
    const TTransmitter tx5 = Tx(5000.0);
    const TTransmitter tx25 = Tx(2500.0);
    // Key n gets v[n mod size]; with four levels, the sixth key (n = 5) goes out at −6 dB.
    const auto levels = [](std::initializer_list<double> dbs) {
        std::vector<double> v(dbs);
        return [v](TKeySpec& s, int n) { s.LevelDb = v[static_cast<std::size_t>(n) % v.size()]; };
    };
    add({"clean", tx5, kInf, {}, 0, {}}, "keys 70/70 ms, no noise, 5 kHz (pre-emphasised: column "
                                         "2-7 dB over row on FM detect and I/Q)");
    add({"30", tx5, 30.0, {}, 0, {}}, "keys 70/70 ms, 30 dB SINAD, 5 kHz (pre-emphasised)");
    add({"flat", Tx(5000.0, false), 30.0, {}, 0, {}},
        "keys sent flat (no pre-emphasis), 30 dB SINAD");
    add({"levels", tx5, 30.0, levels({0.0, -6.0, -12.0, -18.0}), 0, {}},
        "keys at 0/-6/-12/-18 dB, 30 dB SINAD");
    add({"hot", tx5, 30.0, levels({6.0, 9.0}), 0, {}}, "keys 6-9 dB into the limiter, 30 dB SINAD");
    // Twist as the decoder sees it: on FM voice from a pre-emphasising transmitter (the
    // de-emphasis undoes it), on the other inputs from one that sends the keys flat.
    for (const double twist : {4.0, 2.0, -4.0, -8.0}) {
        const auto vary = [twist](TKeySpec& s, int) { s.TwistDb = twist; };
        // The twist text carries its sign, such as "+4" or "-8", and keeps the job names unique.
        const std::string t = (twist > 0 ? "+" : "") + Fixed(twist, 0);
        plan.AddSplit(KeyJob({"twist" + t, tx5, 30.0, vary, 0, {}}, sets, opt.Work, tools),
                      KeyJob({"twist" + t + " flat", Tx(5000.0, false), 30.0, vary, 0, {}}, sets,
                             opt.Work, tools),
                      {{"DTMF", kResultDtmf,
                        "twist " + t + " dB at the decoder (column over row), 30 dB SINAD"}});
    }
    add({"4040", tx5, 30.0, [](TKeySpec& s, int) { s.OnMs = s.OffMs = 40; }, 0, {}},
        "keys 40/40 ms, 30 dB SINAD");
    add({"off+", tx5, 30.0, [](TKeySpec& s, int) { s.OffsetPct = 1.5; }, 0, {}},
        "tones 1.5 % high, 30 dB SINAD");
    add({"off-", tx5, 30.0, [](TKeySpec& s, int) { s.OffsetPct = -1.5; }, 0, {}},
        "tones 1.5 % low, 30 dB SINAD");
    add({"20", tx5, 20.0, {}, 0, {}}, "keys 70/70 ms, 20 dB SINAD, 5 kHz");
    add({"12", tx5, 12.0, {}, 0, {}}, "keys 70/70 ms, 12 dB SINAD, 5 kHz");
    // Weak keys: the peak of a nominal key on the FM outputs is 0.6 x 5 kHz x 2 units, about
    // -15 dBFS at 5 kHz and -21 dBFS at 2.5 kHz.
    add({"weak30", tx25, 30.0, {}, 0, {}}, "weak keys: 2.5 kHz, about -21 dBFS, 30 dB SINAD");
    add({"weak20", tx25, 20.0, {}, 0, {}}, "weak keys: 2.5 kHz, about -21 dBFS, 20 dB SINAD");
    for (const double sinad : {30.0, 20.0}) {
        for (const double db : {-6.0, -12.0}) {
            // −14.7 dBFS is the nominal key's level, so −12 dB reads "about -27 dBFS". The name,
            // such as "weak30-6", keeps each job unique.
            add({"weak" + Fixed(sinad, 0) + Fixed(db, 0), tx5, sinad, levels({db}), 0, {}},
                "weak keys: " + Fixed(db, 0) + " dB, about " + Fixed(-14.7 + db, 0) + " dBFS, " +
                    SinadText(sinad));
        }
    }
    add({"phone", tx5, 30.0, {}, 1, {}}, "keys through a telephone band, 30 dB SINAD");
    add({"gsm", tx5, 30.0, {}, 2, {}}, "keys through sox's GSM codec (phone patch)");
    add({"ctcss",
         tx5,
         30.0,
         {},
         0,
         [](std::size_t n, TRandom& rng) { return SubTone(88.5, 6.0, n, rng); }},
        "keys over CTCSS 88.5 Hz 6 dB under a tone");
    add({"dcs",
         tx5,
         30.0,
         {},
         0,
         [](std::size_t n, TRandom& rng) { return DcsStream(0, false, 6.0, n, rng); }},
        "keys over DCS 023 6 dB under a tone");

    // Keys between words: speech, six keys, speech, in one transmission.
    {
        TJob job;
        job.Name = "keys between words";
        job.Tx = tx5;
        job.Sinad = 30.0;
        job.Tab = kTabDtmf;
        job.Multimon = true;
        const std::vector<TCorpusItem>* spoken = &corpus.Spoken;
        const int count = opt.Quick ? 3 : 12;
        // Needs at least two spoken clips. Each transmission holds up to 2.5 s of one clip, 0.15 s
        // of silence, six keys, 0.08 s of silence and up to 2.5 s of another clip, with speech at
        // 0.8 of the clip level.
        job.Make = [spoken, count](TScene& s, TRandom& rng, std::string& why) {
            if (spoken->size() < 2) {
                why = "espeak-ng missing";
                return false;
            }
            s.Gap(TAir::Closed, 0.5);
            for (int t = 0; t < count; ++t) {
                // Clips are drawn at random, and both may be the same clip.
                const auto& a = (*spoken)[rng.Next() % spoken->size()].Audio;
                const auto& b = (*spoken)[rng.Next() % spoken->size()].Audio;
                std::vector<double> audio;
                const auto speech = [&audio](const std::vector<double>& x) {
                    const std::size_t n = std::min(x.size(), static_cast<std::size_t>(2.5 * kRate));
                    for (std::size_t i = 0; i < n; ++i) {
                        audio.push_back(0.8 * x[i]);
                    }
                };
                speech(a);
                AppendSilence(audio, 0.15);
                // The six keys are the start of a fresh shuffle.
                const std::string keys = ShuffledKeys(rng).substr(0, 6);
                for (char key : keys) {
                    TKeySpec spec;
                    spec.Key = key;
                    AppendKey(audio, spec, rng);
                }
                AppendSilence(audio, 0.08);
                speech(b);
                s.Keys += keys;
                s.Transmit(std::move(audio), {});
                s.Gap(TAir::Tail, 0.2);
                s.Gap(TAir::Closed, 0.5);
            }
            return true;
        };
        plan.Add({std::move(job)}, {{"DTMF", kResultDtmf, "keys between words of speech"}});
    }

    // Talk-off: nothing sent, every key shown is false.
    const std::string spokenText = "talk-off: " + std::to_string(corpus.Spoken.size()) +
                                   " espeak-ng clips (" + std::to_string(corpus.Voices) +
                                   " voices, " + std::to_string(corpus.Variants) + " variants), " +
                                   Fixed(CorpusSeconds(corpus.Spoken), 0) + " s";
    // Talk-off sends no keys, so every key shown is false and the notes give the time listened.
    plan.Add(CorpusJobs("talk-off spoken", corpus.Spoken, kTabDtmf, 30.0, {}),
             {{"DTMF", kResultDtmf, spokenText}});
    for (const auto& [name, items] : corpus.Made) {
        plan.Add(CorpusJobs("talk-off " + name, items, kTabDtmf, 30.0, {}),
                 {{"DTMF", kResultDtmf,
                   "talk-off: " + name + ", " + Fixed(CorpusSeconds(items), 0) + " s"}});
    }
    plan.Add({AirJob("keys open noise", TAir::OpenNoise, opt.Quick ? 20.0 : 60.0, kTabDtmf)},
             {{"DTMF", kResultDtmf, "receiver noise, squelch open"}});
}

// Each tone is a 4 s carrier with only the sub tone on it, at 6, 8 or 10 dB under a key tone in
// turn. A 0.2 s tail and 3 s of closed squelch follow it.
void AddCtcss(TPlan& plan, const TOptions& opt) {
    std::vector<int> tones;
    // Quick runs every fifth tone of the list.
    for (int t = 0; t < kCtcssToneCount; t += opt.Quick ? 5 : 1) {
        tones.push_back(t);
    }
    const double onSeconds = 4.0;
    struct Case {
        TTransmitter Tx;
        double Sinad;
    };
    for (const Case c : {Case{Tx(5000.0), 30.0}, Case{Tx(5000.0), 12.0}, Case{Tx(5000.0), 6.0},
                         Case{Tx(2500.0), 12.0}}) {
        TJob job;
        job.Name = "ctcss " + DevText(c.Tx) + " " + SinadText(c.Sinad);
        job.Tx = c.Tx;
        job.Sinad = c.Sinad;
        job.Tab = kTabCtcssDcs;
        job.Make = [tones, onSeconds](TScene& s, TRandom& rng, std::string&) {
            s.Gap(TAir::Closed, 0.5);
            for (std::size_t n = 0; n < tones.size(); ++n) {
                const int t = tones[n];
                constexpr double kDb[3] = {6.0, 8.0, 10.0};
                const auto samples = static_cast<std::size_t>(onSeconds * kRate);
                const double t0 = s.Transmit(
                    {}, SubTone(CtcssTones[static_cast<std::size_t>(t)], kDb[n % 3], samples, rng));
                char text[16];
                const int len =
                    FormatCtcssTone(CtcssTones[static_cast<std::size_t>(t)], text, sizeof text);
                // The 2.048 s window holds the tone for a while after the carrier drops.
                s.Mark(kResultCtcss, std::string(text, static_cast<std::size_t>(len)), t0,
                       t0 + onSeconds + 2.2);
                s.Gap(TAir::Tail, 0.2);
                s.Gap(TAir::Closed, 3.0);
            }
            return true;
        };
        const std::string what = std::to_string(tones.size()) +
                                 " tones 6-10 dB under a key tone, " + DevText(c.Tx) + ", " +
                                 SinadText(c.Sinad);
        // One job feeds two rows: the CTCSS hits, and any DCS codes shown falsely on the same
        // tones.
        plan.Add({std::move(job)},
                 {{"CTCSS", kResultCtcss, what}, {"DCS", kResultDcs, "false codes on " + what}});
    }
}

void AddDcs(TPlan& plan, const TOptions& opt) {
    const int codes = opt.Quick ? 6 : 12;
    struct Case {
        bool Inverted;
        double Sinad;
        double Deviation = 5000.0;
        double Weaker = 0.0;  // dB further under the 6-10 dB under a key tone
        double Seconds = 3.0; // each transmission
    };
    // The last ones are weak channels, where many words need two corrections.
    std::vector<Case> cases = {{false, 30.0},
                               {true, 30.0},
                               {false, 12.0},
                               {true, 12.0},
                               {false, 6.0},
                               {false, 6.0, 2500.0},
                               {true, 6.0, 2500.0},
                               {false, 6.0, 2500.0, 4.0},
                               {false, 6.0, 2500.0, 8.0, 1.5}};
    if (!opt.Quick) {
        cases.push_back({true, 6.0});
        cases.push_back({false, 8.0, 2500.0, 4.0});
        cases.push_back({false, 6.0, 2500.0, 8.0});
        cases.push_back({false, 6.0, 2500.0, 10.0});
        cases.push_back({true, 6.0, 2500.0, 8.0, 1.5});
    }
    for (const Case c : cases) {
        TJob job;
        job.Tx = Tx(c.Deviation);
        job.Name = std::string("dcs ") + (c.Inverted ? "inverted " : "normal ") +
                   SinadText(c.Sinad) + " " + DevText(job.Tx) + " " + Fixed(c.Weaker, 0) + " " +
                   Fixed(c.Seconds, 1);
        job.Sinad = c.Sinad;
        job.Tab = kTabCtcssDcs;
        job.Neg = c.Inverted;
        const bool inverted = c.Inverted;
        const double weaker = c.Weaker;
        const double onSeconds = c.Seconds;
        job.Make = [codes, onSeconds, inverted, weaker](TScene& s, TRandom& rng, std::string&) {
            s.Gap(TAir::Closed, 0.5);
            for (int n = 0; n < codes; ++n) {
                // The codes are spread evenly over the list starting at index 3 and wrap at
                // kDcsCodeCount.
                const int code = (n * kDcsCodeCount / codes + 3) % kDcsCodeCount;
                constexpr double kDb[3] = {6.0, 8.0, 10.0};
                const double db = kDb[n % 3] + weaker;
                auto sub =
                    DcsStream(code, inverted, db, static_cast<std::size_t>(onSeconds * kRate), rng);
                // The ending rotates with n: the 0.25 s tail is added for 1, and 0.18 s of a 134.4
                // Hz tone follows the code for 2.
                const int end = n % 3; // 0 cut, 1 squelch tail, 2 turn-off code
                if (end == 2) {
                    const std::vector<double> off =
                        SubTone(134.4, db, static_cast<std::size_t>(0.18 * kRate), rng);
                    sub.insert(sub.end(), off.begin(), off.end());
                }
                const double t0 = s.Transmit({}, std::move(sub));
                // The mark runs until 0.6 s after the carrier drops, turn-off tone included.
                s.Mark(kResultDcs, std::string(DcsCodes[static_cast<std::size_t>(code)]), t0,
                       s.Now() + 0.6);
                if (end == 1) {
                    s.Gap(TAir::Tail, 0.25);
                }
                s.Gap(TAir::Closed, 1.5);
            }
            return true;
        };
        std::string what = std::to_string(codes) + (c.Inverted ? " inverted" : " normal") +
                           " codes (ends cut, tail, turn-off), " + DevText(job.Tx) + ", " +
                           SinadText(c.Sinad);
        if (c.Seconds != 3.0) {
            what += ", " + Fixed(c.Seconds, 1) + " s each";
        }
        if (c.Weaker > 0.0) {
            what += ", " + Fixed(6.0 + c.Weaker, 0) + "-" + Fixed(10.0 + c.Weaker, 0) +
                    " dB under a key tone";
        }
        plan.Add({std::move(job)},
                 {{"DCS", kResultDcs, what}, {"CTCSS", kResultCtcss, "false tones on " + what}});
    }
}

void AddFalse(TPlan& plan, const TOptions& opt, const TCorpus& corpus) {
    const double seconds = opt.Quick ? 20.0 : 60.0;
    // Forces the CTCSS/DCS tab and adds a false-tone row and a false-code row for the same job.
    const auto both = [&](TJob job, const std::string& what) {
        job.Tab = kTabCtcssDcs;
        plan.Add({std::move(job)}, {{"CTCSS", kResultCtcss, "false tones: " + what},
                                    {"DCS", kResultDcs, "false codes: " + what}});
    };
    both(AirJob("false open noise", TAir::OpenNoise, seconds, kTabCtcssDcs),
         "receiver noise alone, squelch open");
    both(AirJob("false dither", TAir::Dither, seconds, kTabCtcssDcs), "+-1 LSB dither");
    {
        TJob job;
        job.Name = "false tails";
        job.Sinad = 20.0;
        const int count = opt.Quick ? 6 : 20;
        // Twenty carriers (six with --quick) of 2 s with silent audio, each followed by a tail
        // from 0.15 to 0.24 s in 10 ms steps.
        job.Make = [count](TScene& s, TRandom&, std::string&) {
            s.Gap(TAir::Closed, 0.5);
            for (int n = 0; n < count; ++n) {
                // Silent audio still keys the carrier for its length.
                s.Transmit(std::vector<double>(static_cast<std::size_t>(2.0 * kRate), 0.0), {});
                s.Gap(TAir::Tail, 0.15 + 0.01 * (n % 10));
                s.Gap(TAir::Closed, 2.5);
            }
            return true;
        };
        both(std::move(job), std::to_string(count) + " squelch tails after carriers with no tone");
    }
    {
        TJob job;
        job.Name = "false lowpassed noise";
        job.Sinad = 20.0;
        // One long carrier whose sub channel carries noise low-passed at 300 Hz, then a 0.2 s
        // tail.
        job.Make = [seconds](TScene& s, TRandom& rng, std::string&) {
            s.Transmit({},
                       LowPassedNoise(300.0, 6.0, static_cast<std::size_t>(seconds * kRate), rng));
            s.Gap(TAir::Tail, 0.2);
            return true;
        };
        both(std::move(job), "noise low-passed at 300 Hz on the carrier");
    }
    plan.Add(
        CorpusJobs("false spoken", corpus.Spoken, kTabCtcssDcs, 30.0, {}),
        {{"CTCSS", kResultCtcss,
          "false tones: speech with no tone, " + Fixed(CorpusSeconds(corpus.Spoken), 0) + " s"},
         {"DCS", kResultDcs,
          "false codes: speech with no code, " + Fixed(CorpusSeconds(corpus.Spoken), 0) + " s"}});
    for (const auto& [name, items] : corpus.Made) {
        // Only the two steady-tone parts get a false-tone row, and they get no DCS row.
        if (name == "sustained vowels" || name == "singing-like steady tones") {
            plan.Add(CorpusJobs("false " + name, items, kTabCtcssDcs, 30.0, {}),
                     {{"CTCSS", kResultCtcss, "false tones: " + name}});
        }
    }
}

bool ParseOptions(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const auto value = [&a](std::string_view key, std::string& out) {
            // Options match by prefix. --out=, --only= and --cache= with nothing after them fall
            // through to "unknown option".
            if (a.substr(0, key.size()) == key) {
                out = std::string(a.substr(key.size()));
                return true;
            }
            return false;
        };
        std::string v;
        if (a == "--quick") {
            o.Quick = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (value("--seed=", v)) {
            char* end = nullptr;
            // An empty value or anything left after the number, as in "12x", is rejected.
            o.Seed = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0') {
                std::fprintf(stderr, "analyser-eval: bad seed: %s\n", v.c_str());
                return false;
            }
        } else if (value("--out=", v) && !v.empty()) {
            o.Out = v;
        } else if (value("--only=", v) && !v.empty()) {
            o.Only = v;
        } else if (value("--cache=", v) && !v.empty()) {
            o.Cache = v;
        } else if (value("--threads=", v)) {
            // atoi gives 0 for text that is not a number, and the range check then rejects it.
            o.Threads = std::atoi(v.c_str());
            if (o.Threads < 1 || o.Threads > 4) {
                std::fprintf(stderr, "analyser-eval: --threads takes 1 to 4\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "analyser-eval: unknown option %s\n%s", argv[i], kUsage);
            return false;
        }
    }
    return true;
}

// The table lists DTMF rows first, then CTCSS, then all others (DCS).
int TestOrder(const std::string& test) {
    return test == "DTMF" ? 0 : test == "CTCSS" ? 1 : 2;
}

} // namespace

int main(int argc, char** argv) {
    TOptions opt;
    if (!ParseOptions(argc, argv, opt)) {
        // Exit codes: 2 for bad options, 1 when the --out file cannot be written, 0 otherwise.
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    // The folder is named by the wall-clock count so that runs sharing one cache use different
    // folders.
    opt.Work = opt.Cache + "/work-" +
               std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    const TOutsideTools tools = FindOutsideTools();
    std::vector<std::string> missing;
    if (!tools.Espeak) {
        missing.push_back("espeak-ng is missing: the spoken corpus and its rows are not run");
    }
    if (!tools.Sox) {
        missing.push_back("sox (with its GSM format) is missing: the phone-patch row is not run");
    }
    if (!tools.Multimon) {
        missing.push_back("multimon-ng is missing: its DTMF columns are not run");
    }
    for (const std::string& m : missing) {
        std::fprintf(stderr, "analyser-eval: %s\n", m.c_str());
    }
    std::fprintf(stderr, "analyser-eval: making the corpus (cached in %s)\n", opt.Cache.c_str());
    // The corpus is made before the plan because CorpusJobs and the between-words job keep
    // pointers into it, and it lives until main returns.
    const TCorpus corpus = MakeCorpus(opt, tools);

    TPlan plan;
    AddDtmf(plan, opt, tools, corpus);
    AddCtcss(plan, opt);
    AddDcs(plan, opt);
    AddFalse(plan, opt, corpus);
    // --only removes rows, not jobs; the jobs that no remaining row reads are then skipped.
    if (!opt.Only.empty()) {
        std::erase_if(plan.Rows, [&opt](const TRow& r) {
            return (r.Test + " " + r.Condition).find(opt.Only) == std::string::npos;
        });
    }
    // The jobs the rows read, in plan order.
    std::vector<char> needed(plan.Jobs.size(), 0);
    // Marks every job that a remaining row reads.
    for (const TRow& r : plan.Rows) {
        for (int j : r.Jobs) {
            needed[static_cast<std::size_t>(j)] = 1;
        }
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < plan.Jobs.size(); ++i) {
        if (needed[i] != 0) {
            order.push_back(i);
        }
    }

    // The noise for each transmitter and SINAD, measured on the channel itself.
    std::vector<std::string> calibration;
    // Calibration runs here on one thread, once per distinct (deviation, SINAD) of a needed job,
    // before any worker reads gSigma. Each finite SINAD is measured again at the sigma found, for
    // the report line.
    for (const std::size_t i : order) {
        const TJob& j = plan.Jobs[i];
        const auto key = std::make_pair(j.Tx.DeviationHz, j.Sinad);
        if (gSigma.count(key) == 0) {
            gSigma[key] = NoiseSigmaForSinad(j.Tx, j.Sinad);
            if (std::isfinite(j.Sinad)) {
                calibration.push_back(Fixed(j.Sinad, 0) + " dB at " + DevText(j.Tx) + ": " +
                                      Fixed(MeasureSinad(j.Tx, gSigma[key]), 1) + " dB");
            }
        }
    }

    std::vector<TJobResult> results(plan.Jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex printMutex;
    std::vector<std::thread> threads;
    // Workers claim jobs from the atomic counter, and each writes only its own results slot; the
    // mutex serialises the progress line.
    for (int t = 0; t < opt.Threads; ++t) {
        threads.emplace_back([&] {
            for (std::size_t k = next++; k < order.size(); k = next++) {
                const std::size_t i = order[k];
                results[i] = RunJob(plan.Jobs[i], static_cast<int>(i), opt, tools);
                const std::size_t d = ++done;
                std::lock_guard<std::mutex> lock(printMutex);
                std::fprintf(stderr, "\ranalyser-eval: %zu of %zu conditions", d, order.size());
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::fprintf(stderr, "\n");

    // The stable sort keeps the plan's order within each test.
    std::stable_sort(plan.Rows.begin(), plan.Rows.end(), [](const TRow& a, const TRow& b) {
        return TestOrder(a.Test) < TestOrder(b.Test);
    });
    std::string table;
    const auto line = [&table](const std::string& s) { table += s + "\n"; };
    line("Analyser evaluation, seed " + std::to_string(opt.Seed) +
         (opt.Quick ? ", quick" : ", full") + " run" +
         (opt.Only.empty() ? "" : ", only the rows with \"" + opt.Only + "\"") + ".");
    line("");
    line("Sent: keys, tones or codes sent. Right: shown as sent (keys in order). False: shown "
         "but not sent (wrong ones, and any on signals that carry none). multimon-ng: right / "
         "missed / false on the same audio. First show: seconds from the carrier's start to the "
         "first right show, mean / worst.");
    // Joins the calibration results with commas.
    line("SINAD calibrated on the FM voice output (1 kHz at 60 % deviation): " + [&] {
        std::string s;
        for (const std::string& c : calibration) {
            s += (s.empty() ? "" : ", ") + c;
        }
        return s;
    }() + ".");
    for (const std::string& m : missing) {
        line("Note: " + m + ".");
    }
    // A missing espeak-ng is already among the notes, so SpokenWhy is added only when espeak-ng
    // was found.
    if (tools.Espeak && !corpus.SpokenWhy.empty()) {
        line("Note: " + corpus.SpokenWhy + ".");
    }
    line("");
    line(
        "| test | condition | input | sent | right | missed | false | multimon-ng | first show s | "
        "notes |");
    line("|---|---|---|---:|---:|---:|---:|---|---|---|");
    for (const TRow& row : plan.Rows) {
        const std::array<std::string, 7> c = ScoreRow(row, results);
        line("| " + row.Test + " | " + row.Condition + " | " + kInputNames[row.Input] + " | " +
             c[0] + " | " + c[1] + " | " + c[2] + " | " + c[3] + " | " + c[4] + " | " + c[5] +
             " | " + c[6] + " |");
    }
    std::error_code ec;
    // The work folder is removed before printing, and a failure to remove it is ignored.
    std::filesystem::remove_all(opt.Work, ec);
    std::fputs(table.c_str(), stdout);
    std::fflush(stdout);
    if (!opt.Out.empty()) {
        // If writing this file fails, the table has already gone to stdout, and exit code 1
        // reports the failure.
        std::ofstream out(opt.Out);
        out << table;
        if (!out) {
            std::fprintf(stderr, "analyser-eval: cannot write %s\n", opt.Out.c_str());
            return 1;
        }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "analyser-eval: %zu conditions in %.0f s\n", order.size(), elapsed);
    return 0;
}
