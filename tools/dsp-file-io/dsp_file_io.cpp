/*
 * Supplies the strict option parsing and the block loop shared by the DSP file tools.
 * ParseToolCommandLine runs ParseCommandLine, which matches each "--name" to a TOption and hands
 * its value to Apply; IntOption and FlagOption build those Apply functions over caller-owned
 * fields. RunFileJob opens and checks the input and creates the stereo WAV output. It then points
 * the host's Out and the shared BlockData at its own writer and block before calling process for
 * each block that ReadStereoBlock fills.
 */
#include "tools/dsp-file-io/dsp_file_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

// from_chars takes no leading '+' or whitespace, and p != end refuses trailing text: "12x" fails
// while "-5" passes within range. out is left unchanged on any failure.
bool ParseIntIn(const std::string& text, int lo, int hi, int& out) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

bool ParseDoubleIn(const std::string& text, double lo, double hi, double& out) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // from_chars accepts "inf" and "nan", so isfinite is what refuses them.
    if (text.empty() || ec != std::errc() || p != end || !std::isfinite(v) || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

int FindName(const std::string& text, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ReadStereoBlock(TSampleReader& reader, std::int16_t* block, int frames) {
    const int channels = reader.Format().Channels;
    // buf holds the file's interleaved frames. With 3 channels, frame j's left is buf[3j], its
    // right is buf[3j+1], and the third sample is dropped.
    std::vector<std::int16_t> buf(static_cast<std::size_t>(frames) * channels);
    const int got = reader.Read(buf.data(), frames);
    for (int j = 0; j < frames; ++j) {
        // Frames from got to frames are written as zeros, so the whole block is always set.
        block[2 * j] = j < got ? buf[j * channels] : 0;
        block[2 * j + 1] = j < got && channels > 1 ? buf[j * channels + 1] : 0;
    }
    return got;
}

bool ParseCommandLine(int argc, char** argv, const std::vector<TOption>& options,
                      std::vector<std::string>& positional, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        const TOption* opt = nullptr;
        // The loop does not stop at a match, so with duplicate names the last option wins.
        for (const TOption& o : options) {
            if ("--" + o.Name == arg) {
                opt = &o;
            }
        }
        if (opt == nullptr) {
            error = "unknown option " + arg;
            return false;
        }
        std::string value;
        // A flag option reads no argument, and its Apply gets an empty string.
        if (!opt->ValueHelp.empty()) {
            if (i + 1 >= argc) {
                error = arg + " needs a value (" + opt->ValueHelp + ")";
                return false;
            }
            // The next argument is taken as the value even when it starts with "--".
            value = argv[++i];
        }
        if (!opt->Apply(value)) {
            error = arg + ": bad value \"" + value + "\", expected " + opt->ValueHelp;
            return false;
        }
    }
    return true;
}

std::string UsageText(const std::string& synopsis, const std::vector<TOption>& options) {
    std::string text = "usage: " + synopsis + "\n";
    for (const TOption& o : options) {
        std::string left = "  --" + o.Name + (o.ValueHelp.empty() ? "" : " " + o.ValueHelp);
        // Pads to column 28 with at least one space. "  --raw" (7 chars) grows to 28, while a
        // 30-char left part becomes 31.
        left.resize(std::max<std::size_t>(left.size() + 1, 28), ' ');
        text += left + o.Help + "\n";
    }
    return text;
}

int ToolFail(const std::string& tool, const std::string& message, int code) {
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
    return code;
}

bool ParseToolCommandLine(const std::string& tool, int argc, char** argv,
                          const std::vector<TOption>& options, std::string& input,
                          std::string& output, int& exitCode) {
    const std::string usage = UsageText(tool + " [options] INPUT OUTPUT.wav", options);
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, files, error)) {
        exitCode = ToolFail(tool, error + "\n" + usage, 2);
        return false;
    }
    if (files.size() != 2) {
        exitCode = ToolFail(tool, "expected an input and an output file\n" + usage, 2);
        return false;
    }
    input = files[0];
    output = files[1];
    return true;
}

int RunFileJob(const TFileJob& job, TToolDsp& dsp, const std::function<void()>& process) {
    TSharedState& shared = *dsp.Shared;
    TWavPlaybackHost& host = dsp.Host;
    TSampleReader in;
    if (!(job.Raw ? in.OpenRaw(job.Input, 2) : in.OpenWav(job.Input))) {
        return ToolFail(job.Tool, in.Error());
    }
    const TSampleFormat f = in.Format();
    if (f.Channels < job.MinChannels || f.Channels > job.MaxChannels || f.Rate != 48000) {
        const std::string want = job.MinChannels == job.MaxChannels ? "stereo" : "mono or stereo";
        return ToolFail(job.Tool, job.Input + ": expected 48000 Hz " + want + ", found " +
                                      std::to_string(f.Rate) + " Hz with " +
                                      std::to_string(f.Channels) + " channels");
    }
    // Checked before the writer opens the output, so the input is never truncated.
    if (IsSameFile(job.Input, job.Output)) {
        return ToolFail(job.Tool, job.Output + " is the input file");
    }
    TWavWriter out;
    if (!out.Open(job.Output, TSampleFormat{2, 48000})) {
        return ToolFail(job.Tool, "cannot create " + job.Output);
    }
    // WriteOutBuffer writes through Out during process. It is cleared after the loop so that
    // nothing reaches the writer once this function returns.
    host.Out = &out;
    std::vector<std::int16_t> block(kBlockSamples);
    shared.BlockData = block.data();
    // The loop ends when a read yields no frames. ReadFailed is checked afterwards, so a failed
    // read is reported and not treated as the end of the file.
    for (long n = 0; ReadStereoBlock(in, block.data(), kFramesPerBlock) > 0; ++n) {
        process();
        std::printf("%ld %.2f\n", n, shared.SMeterDb);
    }
    host.Out = nullptr;
    // Close runs before Ok is tested. Ok stays false after any failed block write.
    if (!out.Close() || !host.Ok) {
        return ToolFail(job.Tool, "write error on " + job.Output);
    }
    if (in.ReadFailed()) {
        return ToolFail(job.Tool, in.Error());
    }
    return 0;
}

std::function<bool(const std::string&)> IntOption(int& member, int lo, int hi) {
    // member is captured by reference and must outlive the options. It is set only when the text
    // parses within lo..hi.
    return [&member, lo, hi](const std::string& v) { return ParseIntIn(v, lo, hi, member); };
}

std::function<bool(const std::string&)> FlagOption(bool& member) {
    // The assignment yields true, so a flag's Apply always succeeds.
    return [&member](const std::string&) { return member = true; };
}
