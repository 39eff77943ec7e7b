// rx-file: runs the receive chain over an I/Q recording and writes the speaker audio.
//
// Input: a 48 kHz 16-bit stereo WAV file (left channel 0, the imaginary part; right channel 1,
// the real part), or headerless frames of the same layout with --raw. Output: a 48 kHz 16-bit
// stereo WAV of what the speaker gets (the blocks the squelch gate lets through, each opening
// preceded by a block of silence). Stdout: one line per block, "<block> <S-meter level>".
#include <string>
#include <vector>

#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "tools/dsp-file-io/dsp_file_io.h"

int main(int argc, char** argv) {
    MainWindowState form;
    form.GainPos = 0;
    bool raw = false;
    const auto nameOption = [](int& member, const std::vector<std::string>& names) {
        return [&member, &names](const std::string& v) {
            const int i = FindName(v, names);
            member = i >= 0 ? i : member;
            return i >= 0;
        };
    };
    static const std::vector<std::string> kShapes{"soft", "normal", "sharp"};
    static const std::vector<std::string> kAgcs{"fast", "middle", "slow"};
    const std::vector<TOption> options{
        {"raw", "", "input is headerless 16-bit stereo frames", FlagOption(raw)},
        {"mode", "am|fm|cw|lsb|usb", "demodulation (usb)", nameOption(form.Mode, kModeNames)},
        {"freq-iq", "HZ", "I/Q offset of the tuning, -24000..24000 (-12000)",
         IntOption(form.FreqIQ, -kFreqIqLimit, kFreqIqLimit)},
        {"if-bw", "0..4", "IF filter: 0.5, 2.7, 6.0, 12 kHz, user (1)",
         IntOption(form.IF_BW, 0, 4)},
        {"user-if-bw", "1..200", "user IF bandwidth, 100 Hz units (30)",
         IntOption(form.USerIFBW, 1, 200)},
        {"shape", "soft|normal|sharp", "IF filter shape (normal)",
         nameOption(form.ShapeIF, kShapes)},
        {"af", "0..2", "AF filter: 3 kHz, 6 kHz, user (0)", IntOption(form.AF_FIL, 0, 2)},
        {"af-low", "1..118", "user AF low edge, 100 Hz units (3)", IntOption(form.UserAFL, 1, 118)},
        {"af-high", "2..119", "user AF high edge, 100 Hz units (60)",
         IntOption(form.UserAFH, 2, 119)},
        {"agc", "fast|middle|slow", "AGC release (middle)", nameOption(form.AGC, kAgcs)},
        {"nr", "", "noise reduction on", FlagOption(form.NR)},
        {"an", "", "auto-notch on", FlagOption(form.AN)},
        {"3d", "", "3D stereo on", FlagOption(form.N3D)},
        {"squelch", "-150..150", "squelch position, -150 open (-150)",
         IntOption(form.SqlPos, -150, 150)},
        {"volume", "-150..150", "AF gain position (0)", IntOption(form.GainPos, -150, 150)},
        {"in-gain", "-40..40", "input gain, dB (0)", IntOption(form.InGain, -40, 40)},
        {"pitch", "1..30", "CW pitch, 100 Hz units (8)", IntOption(form.PitchCW, 1, 30)},
    };
    TFileJob job;
    job.Tool = "rx-file";
    int code = 0;
    if (!ParseToolCommandLine(job.Tool, argc, argv, options, job.Input, job.Output, code)) {
        return code;
    }
    if (form.AF_FIL == 2 && form.UserAFL >= form.UserAFH) {
        return ToolFail(job.Tool, "--af-low must lie below --af-high", 2);
    }
    job.Raw = raw;
    form.RadioMode = form.Mode;
    TToolDsp dsp(form);
    TDspContext& ctx = dsp.Ctx;
    ApplyInGain(ctx);
    ApplyReceiverSetup(ctx);

    return RunFileJob(job, dsp, [&] { ProcessRxBlock(ctx); });
}
