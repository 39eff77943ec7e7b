// rx-file and tx-file on recordings made by sox, and their refusals of bad arguments and files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dsp-file-io/dsp_file_io.h"

namespace {

namespace fs = std::filesystem;

const std::string kRxFile = RVV_BINARY_DIR "/tools/rx-file/rx-file";
const std::string kTxFile = RVV_BINARY_DIR "/tools/tx-file/tx-file";
constexpr double kRate = 48000.0;
constexpr int kBlock = 2400;

struct TRun {
    int Code = -1;
    std::string Out;
    std::string Err;
};

std::string ReadText(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class DspFileTools : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("rvv_tools_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs a command line (the arguments are test-made paths and words, no quoting needed).
    TRun Run(const std::string& cmd) const {
        const std::string line = cmd + " >" + Path("stdout") + " 2>" + Path("stderr");
        const int status = std::system(line.c_str());
        TRun r;
        r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = ReadText(Path("stdout"));
        r.Err = ReadText(Path("stderr"));
        return r;
    }

    static bool HaveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

    // Makes a file with sox: "sox -D -n -r RATE -b 16 -c CH FILE synth ...".
    void Sox(const std::string& file, int channels, const std::string& synth,
             int rate = 48000) const {
        const std::string cmd = "sox -D -n -r " + std::to_string(rate) + " -b 16 -c " +
                                std::to_string(channels) + " " + Path(file) + " synth " + synth;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // The stereo frames of a WAV file.
    static std::vector<std::int16_t> ReadWav(const std::string& path, TSampleFormat& format) {
        TSampleReader r;
        EXPECT_TRUE(r.OpenWav(path)) << r.Error();
        format = r.Format();
        std::vector<std::int16_t> all;
        std::vector<std::int16_t> buf(kBlock * format.Channels);
        for (int n; (n = r.Read(buf.data(), kBlock)) > 0;) {
            all.insert(all.end(), buf.begin(), buf.begin() + n * format.Channels);
        }
        return all;
    }

    fs::path dir_;
};

// Level of the component at f of channel ch (stereo interleaved), over the last `frames` frames.
double ChannelLevel(const std::vector<std::int16_t>& s, int ch, double f, std::size_t frames) {
    const std::size_t total = s.size() / 2;
    std::complex<double> acc;
    for (std::size_t i = total - frames; i < total; ++i) {
        acc += static_cast<double>(s[2 * i + ch]) *
               std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate);
    }
    return 2.0 * std::abs(acc) / static_cast<double>(frames);
}

// Level of the complex component (channel 1 + i channel 0) at f.
double IqLevel(const std::vector<std::int16_t>& s, double f, std::size_t frames) {
    const std::size_t total = s.size() / 2;
    std::complex<double> acc;
    for (std::size_t i = total - frames; i < total; ++i) {
        const std::complex<double> z(s[2 * i + 1], s[2 * i]);
        acc += z * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate);
    }
    return std::abs(acc) / static_cast<double>(frames);
}

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A 1 kHz USB signal (the complex tone at -12000 + 1000 Hz) made by sox: rx-file gives the 1 kHz
// tone on the speaker, one meter line per block, and the same audio from headerless frames.
TEST_F(DspFileTools, RxFileDemodulatesASoxRecording) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    // right (channel 1) cos, left (channel 0) -sin: e^(-i 2 pi 11000 t)
    Sox("iq.wav", 2, "1 sine 11000 0 50 sine 11000 0 25 vol 0.1");
    const TRun r =
        Run(kRxFile + " --mode usb --volume -100 " + Path("iq.wav") + " " + Path("out.wav"));
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Lines(r.Out), 20);
    EXPECT_NE(r.Out.find("\n19 "), std::string::npos);
    TSampleFormat fmt;
    const auto out = ReadWav(Path("out.wav"), fmt);
    EXPECT_EQ(fmt.Channels, 2);
    EXPECT_EQ(fmt.Rate, 48000);
    ASSERT_EQ(out.size(), 2u * 21 * kBlock); // a silence block, then every block
    const double tone = ChannelLevel(out, 0, 1000.0, 10 * kBlock);
    EXPECT_GT(tone, 3000.0);
    for (double f : {500.0, 2000.0, 3000.0}) {
        EXPECT_GT(tone / ChannelLevel(out, 0, f, 10 * kBlock), 30.0) << f;
    }

    // The same frames without the 44-byte header.
    {
        std::ifstream wav(Path("iq.wav"), std::ios::binary);
        std::ofstream raw(Path("iq.raw"), std::ios::binary);
        wav.seekg(44);
        raw << wav.rdbuf();
    }
    const TRun q =
        Run(kRxFile + " --raw --mode usb --volume -100 " + Path("iq.raw") + " " + Path("raw.wav"));
    ASSERT_EQ(q.Code, 0) << q.Err;
    EXPECT_EQ(q.Out, r.Out);
    EXPECT_EQ(ReadText(Path("raw.wav")), ReadText(Path("out.wav")));

    // The same frames in the extensible format, behind an odd-sized chunk that is padded.
    {
        const std::string frames = ReadText(Path("iq.raw"));
        std::string body = "WAVEfmt ";
        const auto le = [&body](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                body += static_cast<char>(v >> (8 * i));
            }
        };
        le(40, 4);
        for (const auto& [v, n] : std::vector<std::pair<std::uint32_t, int>>{
                 {0xFFFE, 2},
                 {2, 2},
                 {48000, 4},
                 {192000, 4},
                 {4, 2},
                 {16, 2},
                 {22, 2},
                 {16, 2},
                 {3, 4},
                 {1, 2}}) { // ... sub-format PCM, then the rest of its GUID
            le(v, n);
        }
        body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
        body += "LIST";
        le(3, 4);
        body += std::string("abc\0", 4);
        body += "data";
        le(static_cast<std::uint32_t>(frames.size()), 4);
        std::string file = "RIFF";
        const std::uint32_t riff = static_cast<std::uint32_t>(body.size() + frames.size());
        for (int i = 0; i < 4; ++i) {
            file += static_cast<char>(riff >> (8 * i));
        }
        std::ofstream(Path("ext.wav"), std::ios::binary) << file << body << frames;
    }
    const TRun e =
        Run(kRxFile + " --mode usb --volume -100 " + Path("ext.wav") + " " + Path("ext_out.wav"));
    ASSERT_EQ(e.Code, 0) << e.Err;
    EXPECT_EQ(ReadText(Path("ext_out.wav")), ReadText(Path("out.wav")));
}

// A sox microphone tone through tx-file lands 1 kHz above the 12 kHz carrier; rx-file tuned to
// the carrier gets the tone back.
TEST_F(DspFileTools, TxFileOutputReceivesBack) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    Sox("mic.wav", 1, "1 sine 1000 vol 0.05");
    const TRun t =
        Run(kTxFile + " --mode usb --mod-gain 40 " + Path("mic.wav") + " " + Path("iq.wav"));
    ASSERT_EQ(t.Code, 0) << t.Err;
    EXPECT_EQ(Lines(t.Out), 20);
    TSampleFormat fmt;
    const auto iq = ReadWav(Path("iq.wav"), fmt);
    ASSERT_EQ(iq.size(), 2u * 20 * kBlock);
    const double tone = IqLevel(iq, 13000.0, 10 * kBlock);
    EXPECT_GT(tone, 1000.0);
    EXPECT_GT(20.0 * std::log10(tone / IqLevel(iq, 11000.0, 10 * kBlock)), 60.0);

    const TRun r = Run(kRxFile + " --mode usb --freq-iq 12000 --volume -100 " + Path("iq.wav") +
                       " " + Path("back.wav"));
    ASSERT_EQ(r.Code, 0) << r.Err;
    const auto back = ReadWav(Path("back.wav"), fmt);
    const double audio = ChannelLevel(back, 0, 1000.0, 10 * kBlock);
    EXPECT_GT(audio, 3000.0);
    EXPECT_GT(audio / ChannelLevel(back, 0, 2000.0, 10 * kBlock), 30.0);
}

// Bad arguments end with a message and exit code 2; unreadable or unsuitable files with 1, and so
// does an output that is the input file (under any name) or an input that fails to read.
TEST_F(DspFileTools, BadArgumentsAndFilesAreRefused) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    Sox("iq.wav", 2, "0.2 sine 1000 sine 1000");
    Sox("mono.wav", 1, "0.2 sine 1000");
    Sox("slow.wav", 2, "0.2 sine 1000 sine 1000", 8000);
    {
        std::ofstream(Path("text.wav")) << "this is not a sound file\n";
        std::ofstream(Path("short.wav")) << "RIFF";
        // A recording cut short: its "data" chunk claims more than the file holds.
        std::string whole = ReadText(Path("iq.wav"));
        whole.resize(1000);
        std::ofstream(Path("cut.wav"), std::ios::binary) << whole;
        // The input under other names: a link to it, and a second name of the same file.
        fs::create_symlink(Path("iq.wav"), Path("link.wav"));
        fs::create_hard_link(Path("mono.wav"), Path("mono2.wav"));
        fs::create_directory(Path("folder"));
    }
    const std::string before = ReadText(Path("iq.wav"));
    const std::string iq = Path("iq.wav");
    const std::string out = Path("o.wav");
    struct Case {
        std::string Args;
        int Code;
        std::string Says;
    };
    const std::vector<Case> cases{
        {kRxFile + " --bogus " + iq + " " + out, 2, "unknown option --bogus"},
        {kRxFile + " " + iq + " " + out + " --mode", 2, "--mode needs a value"},
        {kRxFile + " --mode xsb " + iq + " " + out, 2, "--mode: bad value"},
        {kRxFile + " --volume 151 " + iq + " " + out, 2, "--volume: bad value"},
        {kRxFile + " --freq-iq 12k " + iq + " " + out, 2, "--freq-iq: bad value"},
        {kRxFile + " --af 2 --af-low 30 --af-high 20 " + iq + " " + out, 2, "--af-low"},
        {kRxFile + " " + iq, 2, "expected an input and an output file"},
        {kRxFile + " " + Path("missing.wav") + " " + out, 1, "cannot open"},
        {kRxFile + " " + Path("mono.wav") + " " + out, 1, "expected 48000 Hz stereo"},
        {kRxFile + " " + Path("slow.wav") + " " + out, 1, "expected 48000 Hz stereo"},
        {kRxFile + " " + Path("text.wav") + " " + out, 1, "not a RIFF/WAVE file"},
        {kRxFile + " " + Path("short.wav") + " " + out, 1, "not a RIFF/WAVE file"},
        {kRxFile + " " + Path("cut.wav") + " " + out, 1, "runs past the end of the file"},
        {kRxFile + " " + iq + " " + Path("no/such/dir/o.wav"), 1, "cannot create"},
        {kRxFile + " " + iq + " " + iq, 1, "is the input file"},
        {kRxFile + " " + iq + " " + Path("link.wav"), 1, "is the input file"},
        {kRxFile + " --raw " + iq + " " + Path("./iq.wav"), 1, "is the input file"},
        {kRxFile + " --raw " + Path("folder") + " " + out, 1, "read error on"},
        {kRxFile + " " + Path("folder") + " " + out, 1, "cannot read"},
        {kTxFile + " " + Path("mono.wav") + " " + Path("mono2.wav"), 1, "is the input file"},
        {kTxFile + " " + Path("folder") + " " + out, 1, "cannot read"},
        {kTxFile + " --test-tone 0 " + iq + " " + out, 2, "--test-tone: bad value"},
        {kTxFile + " --carrier nan " + iq + " " + out, 2, "--carrier: bad value"},
        {kTxFile + " " + Path("slow.wav") + " " + out, 1, "expected 48000 Hz mono or stereo"},
        {kTxFile + " " + Path("missing.wav") + " " + out, 1, "cannot open"},
    };
    for (const Case& c : cases) {
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.Code, c.Code) << c.Args;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Args << "\n" << r.Err;
        EXPECT_TRUE(r.Out.empty()) << c.Args;
    }
    // The input survived the runs that named it as the output.
    EXPECT_EQ(ReadText(Path("iq.wav")), before);
    EXPECT_EQ(fs::file_size(Path("mono2.wav")), fs::file_size(Path("mono.wav")));
    // A mono microphone file is fine for tx-file.
    EXPECT_EQ(Run(kTxFile + " " + Path("mono.wav") + " " + out).Code, 0);
}

} // namespace
