// The analyse-file tool on recordings made by sox.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#ifdef RVV_ANALYSE_FILE

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

RunResult RunCommand(const std::string& command) {
    RunResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        r.output += buf;
    }
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

class AnalyseFileTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunCommand("sox --version").exitCode != 0) {
            GTEST_SKIP() << "sox is not installed; the analyse-file tool tests need it";
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(RVV_BINARY_DIR) / "test-data" / "analyse-file" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // sox synthesis into dir/name; returns the path.
    fs::path Sox(const std::string& name, const std::string& args) {
        const fs::path out = dir / name;
        const RunResult r = RunCommand("sox -n -r 48000 -b 16 " + args.substr(0, args.find('|')) +
                                       " " + Quote(out) + " " + args.substr(args.find('|') + 1));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return out;
    }
    RunResult Tool(const std::string& args) {
        return RunCommand(std::string(RVV_ANALYSE_FILE) + " " + args);
    }
    fs::path dir;
};

TEST_F(AnalyseFileTool, ShowsTheCtcssToneOfASoxRecording) {
    // Right channel: a 123.0 Hz tone under a 1 kHz "voice" tone; left channel: silence.
    const fs::path wav = Sox("ctcss.wav", "-c 2|synth 3 sine 1000 sine 123 remix 0 1v0.15,2v0.1");
    const RunResult r = Tool("--input=detect --channel=right " + Quote(wav));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("0.4 CTCSS 123.0\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("CTCSS 1"), r.output.find("CTCSS 123.0")) << r.output; // no other

    // The same tone as a mono file, tone squelch on the tone: the monitor opens.
    const fs::path mono = Sox("mono.wav", "-c 1|synth 2 sine 123 vol 0.1");
    const fs::path mon = dir / "monitor.wav";
    const RunResult m =
        Tool("--input=detect --ctcss --tone=123.0 --monitor-out=" + Quote(mon) + " " + Quote(mono));
    ASSERT_EQ(m.exitCode, 0) << m.output;
    std::ifstream f(mon, std::ios::binary);
    unsigned char h[44] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    ASSERT_TRUE(f) << "no monitor WAV header";
    EXPECT_EQ(h[22] | h[23] << 8, 2);                   // stereo
    EXPECT_EQ(h[24] | h[25] << 8 | h[26] << 16, 48000); // Hz
    const long frames = (h[40] | h[41] << 8 | h[42] << 16 | long{h[43]} << 24) / 4;
    EXPECT_EQ(frames % 4800, 0);
    EXPECT_EQ(static_cast<long>(fs::file_size(mon)), 44 + 4 * frames);
    // Shut until the tone has matched twice (0.2 s into the 2 s), then open: silence first.
    EXPECT_GE(frames, 4800 * 15) << frames;
    EXPECT_LE(frames, 4800 * 20) << frames;
}

TEST_F(AnalyseFileTool, PrintsTheDtmfKeyString) {
    // "1", a pause, "5": 100 ms each, made by sox.
    const fs::path key1 = Sox("k1.wav", "-c 1|synth 0.1 sine 697 sine 1209 remix - vol 0.3");
    const fs::path key5 = Sox("k5.wav", "-c 1|synth 0.1 sine 770 sine 1336 remix - vol 0.3");
    const fs::path gap = Sox("gap.wav", "-c 1|trim 0 0.1");
    const fs::path keys = dir / "keys.wav";
    ASSERT_EQ(RunCommand("sox " + Quote(gap) + " " + Quote(key1) + " " + Quote(gap) + " " +
                         Quote(key5) + " " + Quote(gap) + " " + Quote(keys))
                  .exitCode,
              0);
    const RunResult r = Tool("--tab=dtmf --input=detect " + Quote(keys));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(" DTMF 1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" DTMF-KEYS 15\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("DTMF-KEYS 155"), std::string::npos) << r.output;
}

TEST_F(AnalyseFileTool, BadArgumentsAndFilesFailWithAMessage) {
    const fs::path good = Sox("good.wav", "-c 1|synth 0.5 sine 100");
    const fs::path rate = Sox("rate.wav", "-c 1 -r 44100|synth 0.5 sine 100");
    std::ofstream(dir / "text.wav") << "not a recording\n";
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"", "no input file"},
        {"--tab=ctcsss " + Quote(good), "bad value for --tab"},
        {"--gain=21 " + Quote(good), "bad value for --gain"},
        {"--tone=101.0 " + Quote(good), "bad value for --tone"},
        {"--bogus " + Quote(good), "unknown option"},
        {"--code=024 " + Quote(good), "bad value for --code"},
        {Quote(dir / "missing.wav"), "cannot open"},
        {Quote(dir / "text.wav"), "not a RIFF/WAVE file"},
        {Quote(rate), "needs 48000 Hz"},
        {Quote(dir), "cannot read"},
        {"--monitor-out=" + Quote(good) + " " + Quote(good), "is the input file"},
        {"--monitor-out=" + Quote(dir / "." / "good.wav") + " " + Quote(good), "is the input file"},
    };
    const auto before = fs::file_size(good);
    for (const Case& c : cases) {
        const RunResult r = Tool(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_EQ(fs::file_size(good), before); // never truncated as an output
}

std::string FileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Buttons the window would not let be down on the tab shown, or that its interlocks release,
// change nothing: each run gives the monitor audio and the results of the run it equals. The
// open noise squelch passes the 1 kHz tone, so a button left down wrongly mutes it.
TEST_F(AnalyseFileTool, ButtonsFollowTheTabAndTheInterlocks) {
    Sox("voice.wav", "-c 1|synth 1 sine 1000 vol 0.2");
    Sox("train.wav", "-c 1|synth 1 sine 2280 vol 0.2");
    struct Case {
        std::string file;
        std::string args;
        std::string sameAs;
    };
    const Case cases[] = {
        {"voice.wav", "--tab=train --ctcss", "--tab=train"},
        {"voice.wav", "--tab=train --dcs", "--tab=train"},
        {"voice.wav", "--tab=dtmf --train --msk --ctcss", "--tab=dtmf"},
        {"voice.wav", "--msk", ""},
        {"voice.wav", "--train", ""},
        {"train.wav", "--tab=train --train --msk", "--tab=train --msk"},
        {"train.wav", "--tab=train --msk --train", "--tab=train --train"},
    };
    const auto run = [&](const Case& c, const std::string& args, const std::string& out) {
        const RunResult r = Tool("--input=detect " + args + " --monitor-out=" + Quote(dir / out) +
                                 " " + Quote(dir / c.file));
        EXPECT_EQ(r.exitCode, 0) << args << "\n" << r.output;
        return r.output + FileBytes(dir / out);
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c, c.args, "a.wav"), run(c, c.sameAs, "b.wav")) << c.args;
    }
    // The TRAIN squelch does mute its tone, so the last rows tell the two buttons apart.
    EXPECT_LT(run(cases[6], "--tab=train --train", "a.wav").size(),
              run(cases[6], "--tab=train", "b.wav").size());
}

} // namespace

#endif
