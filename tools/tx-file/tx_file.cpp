// tx-file: runs the transmit chain over an audio recording and writes the I/Q signal.
//
// Input: a 48 kHz 16-bit WAV file, mono or stereo (the microphone is channel 0, the left), or
// headerless 16-bit stereo frames with --raw; with --test-tone the internal tone replaces the
// audio and the input only sets the length. Output: a 48 kHz 16-bit stereo WAV of the I/Q
// signal for the radio (channel 1 the real, channel 0 the imaginary part; the carrier lies
// --carrier Hz above the band centre). Stdout: one line per block, "<block> <meter level>".
#include <string>
#include <vector>

#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/transmit_chain.h"
#include "tools/dsp-file-io/dsp_file_io.h"

int main(int argc, char** argv) {
    MainWindowState form;
    bool raw = false;
    double carrier = 12000.0;
    const std::vector<TOption> options{
        {"raw", "", "input is headerless 16-bit stereo frames", FlagOption(raw)},
        {"mode", "am|fm|cw|lsb|usb", "modulation (usb)",
         [&](const std::string& v) {
             const int i = FindName(v, kModeNames);
             form.Mode = i >= 0 ? i : form.Mode;
             return i >= 0;
         }},
        {"test-tone", "1..60", "send the test tone, 100 Hz units, instead of the input",
         [&](const std::string& v) { return form.TxOsc = ParseIntIn(v, 1, 60, form.OscFreq); }},
        {"mod-gain", "-40..40", "microphone gain position, 40 is 0 dB (0)",
         IntOption(form.ModGainPos, -40, 40)},
        {"out-gain", "-40..40", "output gain, dB (0)", IntOption(form.OutGainPos, -40, 40)},
        {"key", "", "CW key down for the whole file",
         [&](const std::string&) {
             form.KeyLevel = 0.5;
             return true;
         }},
        {"carrier", "HZ", "carrier offset from the band centre, -20000..20000 (12000)",
         [&](const std::string& v) { return ParseDoubleIn(v, -20000.0, 20000.0, carrier); }},
    };
    TFileJob job;
    job.Tool = "tx-file";
    int code = 0;
    if (!ParseToolCommandLine(job.Tool, argc, argv, options, job.Input, job.Output, code)) {
        return code;
    }
    job.Raw = raw;
    job.MinChannels = 1;
    form.RadioMode = form.Mode;
    TToolDsp dsp(form);
    TDspContext& ctx = dsp.Ctx;
    DesignTxFixedFilters(*dsp.Tx);
    ApplyModGain(ctx);
    ApplyOutGain(ctx);
    InitDspFilters(ctx);
    dsp.Shared->TxCarrierOffset = carrier;

    return RunFileJob(job, dsp, [&] { ProcessTxBlock(ctx); });
}
