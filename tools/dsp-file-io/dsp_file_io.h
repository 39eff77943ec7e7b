// Strict parsing of the command lines of the DSP file tools, and the run of a chain over a
// sample file into a WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/wav_io.h"
#include "engine/dsp/dsp_state.h"
#include "state/main_window_state.h"
#include "state/shared_state.h"

// Parses the whole of text as a decimal integer within lo..hi.
bool ParseIntIn(const std::string& text, int lo, int hi, int& out);

// Parses the whole of text as a finite decimal number within lo..hi.
bool ParseDoubleIn(const std::string& text, double lo, double hi, double& out);

// Index of text in names (exact match), or -1.
int FindName(const std::string& text, const std::vector<std::string>& names);

// Reads the next block of `frames` stereo frames into block (frames * 2 samples): a mono file
// fills channel 0 and leaves channel 1 at 0, a short last block is padded with silence, extra
// channels are dropped. Returns the frames read from the file, 0 at its end.
int ReadStereoBlock(TSampleReader& reader, std::int16_t* block, int frames);

// Mode names of the command lines, in mode order (0 AM .. 4 USB).
inline const std::vector<std::string> kModeNames{"am", "fm", "cw", "lsb", "usb"};

// One command-line option: "--name" alone, or "--name VALUE" when Apply takes a value. Apply
// returns false when the value is not acceptable.
struct TOption {
    std::string Name;
    std::string ValueHelp; // empty: a flag without a value
    std::string Help;
    std::function<bool(const std::string&)> Apply;
};

// Apply functions: an integer within lo..hi into member; a flag that sets member.
std::function<bool(const std::string&)> IntOption(int& member, int lo, int hi);
std::function<bool(const std::string&)> FlagOption(bool& member);

// Parses argv[1..] against the options; other arguments are positional. Returns false with a
// message for an unknown option, a missing value or a value Apply refuses.
bool ParseCommandLine(int argc, char** argv, const std::vector<TOption>& options,
                      std::vector<std::string>& positional, std::string& error);

// The usage text: the synopsis, then one line per option.
std::string UsageText(const std::string& synopsis, const std::vector<TOption>& options);

// Prints "<tool>: <message>" on stderr and returns code.
int ToolFail(const std::string& tool, const std::string& message, int code = 1);

// Parses the command line of a tool that takes an input and an output file; on a bad command
// line prints the message and the usage and returns false with exitCode 2.
bool ParseToolCommandLine(const std::string& tool, int argc, char** argv,
                          const std::vector<TOption>& options, std::string& input,
                          std::string& output, int& exitCode);

// A host whose playback device is a WAV file: every queued block is appended to it.
struct TWavPlaybackHost : TNullDspHost {
    TWavWriter* Out = nullptr;
    bool Ok = true;
    bool PlaybackDeviceOpen() const override { return true; }
    void WriteOutBuffer(const std::int16_t* block) override {
        Ok = Out->Write(block, kFramesPerBlock) && Ok;
    }
};

// The DSP state of a tool over its options, with the output file as playback device.
struct TToolDsp {
    std::unique_ptr<TSharedState> Shared = std::make_unique<TSharedState>();
    std::unique_ptr<TReceiverDsp> Rx = std::make_unique<TReceiverDsp>();
    std::unique_ptr<TTransmitDsp> Tx = std::make_unique<TTransmitDsp>();
    TWavPlaybackHost Host;
    TDspContext Ctx;
    explicit TToolDsp(MainWindowState& form) : Ctx{form, *Shared, *Rx, *Tx, Host} {}
};

// One run of a chain over a file.
struct TFileJob {
    std::string Tool;
    std::string Input;
    std::string Output;
    bool Raw = false;    // input is headerless 16-bit stereo frames
    int MinChannels = 2; // channels a WAV input may have
    int MaxChannels = 2;
};

// Opens and checks the input (48 kHz, MinChannels..MaxChannels), refuses an output that is the
// input file, creates the 48 kHz stereo output, then for every block of the input sets BlockData,
// calls process and prints "<block> <SMeterDb>". Returns the exit code: 0, or 1 with a message on
// a file error (a read error of the input included: it is not taken as its end).
int RunFileJob(const TFileJob& job, TToolDsp& dsp, const std::function<void()>& process);
