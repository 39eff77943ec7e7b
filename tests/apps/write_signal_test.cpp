// Writes that raise a signal: past a file-size limit (SIGXFSZ, as under a shell's `ulimit -f` or
// a service's LimitFSIZE) and into a pipe whose reader has gone (SIGPIPE). Each program starts
// with both signals at their default and the limit set, as a shell leaves them; the write must
// fail and its failure path run, seen from outside: the program alive or ended by its own exit,
// the radio unkeyed, no temporary file left, a recording cut at a whole block.
//
// Keying the radio and starting a recording take clicks, so those cases run the transceiver in a
// forked child that starts as rvvesk's main() does and then makes the clicks; the rest run the
// programs themselves.
#include <QObject>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/wav_io.h"
#include "dialogs/device_dialog.h"
#include "mainwindow/main_window.h"
#include "platform/app/application.h"
#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"
#include "platform/app/program_lock.h"
#include "platform/app/quit_signals.h"
#include "radio/radio_commands.h"
#include "recording/raw_iq_format.h"
#include "recording/recording_files.h"
#include "state/block_geometry.h"
#include "tests/apps/program_rig.h"
#include "tests/apps/transceiver_child.h"

namespace {

constexpr const char* kPttOn = "AL~RW_PTT01";
constexpr const char* kPttOff = "AL~RW_PTT00";
constexpr const char* kNoPort = "/dev/ttyUSB7-rvv-missing"; // a port that is not there
// A failing transmit output puts the radio back on receive within a second (the release build on
// a quiet machine; the wait stretches it).
constexpr std::chrono::milliseconds kUnkeyPromise{1000};
// The box of a write that failed shows within seconds: the recordings reach their file-size
// limit in about a second and a half, a lost reader fails the next block's write.
constexpr std::chrono::milliseconds kFailureBoxPromise{5000};

// A pipe that carries a child's stderr to the test, read without blocking.
struct TPipe {
    int fd[2] = {-1, -1};
    std::string text; // what has come so far
    TPipe() {
        if (pipe2(fd, O_CLOEXEC) == 0)
            fcntl(fd[0], F_SETFL, O_NONBLOCK);
    }
    ~TPipe() {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    void CloseWriteEnd() {
        close(fd[1]);
        fd[1] = -1;
    }
    void Drain() {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
    }
    bool Has(const std::string& s) {
        Drain();
        return text.find(s) != std::string::npos;
    }
};

// The reader of the pipe a sound device writes into: a FIFO the test reads (and closes when the
// case says the reader ends), or a command that ends by itself once it has read enough.
enum class TReader { None, Fifo, Command };
// What the command reads before it ends: a quarter of a block, for a speaker that plays little
// of the silence it receives; two seconds, for a transmit output, which the radio is keyed on.
constexpr int kSpeakerCommandBytes = 4800;
constexpr int kTxCommandBytes = 384000;

struct TSoundPipe {
    TSoundPipe(TReader k, int commandBytes) : kind(k), bytes(commandBytes) {}
    TSoundPipe(const TSoundPipe&) = delete;
    TSoundPipe& operator=(const TSoundPipe&) = delete;
    TReader kind;
    int bytes; // a command's
    fs::path fifo;
    int fd = -1;
    // The value of RVV_PLAYBACK_FILE for the test's ALSA file device.
    std::string Target() const {
        return kind == TReader::Command ? "|head -c " + std::to_string(bytes) + " > /dev/null"
                                        : fifo.string();
    }
    // The FIFO's reading end, opened before any writer (whose open would wait for it otherwise).
    void Open(const fs::path& at) {
        if (kind != TReader::Fifo)
            return;
        fifo = at;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
    }
    void Drain() const {
        char buf[65536];
        while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
        }
    }
    void End() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    ~TSoundPipe() { End(); }
};

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::path& p : Names(folder))
        names.push_back(p.string());
    return names;
}

// The whole programs: a settings save past the file-size limit, and the speaker of rvvesk
// writing into a pipe whose reader ends while it receives. The program goes on and ends by its
// own exit at SIGTERM; the save that failed leaves the old file and no temporary one.
TEST(WriteSignals, AWriteThatRaisesASignalFailsAndTheProgramGoesOn) {
    struct Case {
        const char* name;
        fs::path program;
        rlim_t fileSizeLimit; // bytes; below the size of a whole settings file
        TReader speaker;
    } cases[] = {
        {"rvvesk saves its settings past the file-size limit", RVV_RVVESK, 512, TReader::None},
        {"rvlumet saves its settings past the file-size limit", RVV_RVLUMET, 128, TReader::None},
        {"rvvesk's speaker writes into a FIFO whose reader ends", RVV_RVVESK, RLIM_INFINITY,
         TReader::Fifo},
        {"rvvesk's speaker writes into a command that ends", RVV_RVVESK, RLIM_INFINITY,
         TReader::Command},
    };
    // Each row on its own: a row whose assertion fails leaves the others to run.
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        TProgramHome home;
        const std::string program = c.program.filename().string();
        const fs::path folder = home.Config() / program;
        const fs::path ini = folder / (program + ".ini");
        const bool vesk = program == "rvvesk";
        const std::string text = vesk
                                     ? std::string("[Wave]\r\nRxOutput=") +
                                           (c.speaker != TReader::None ? "rvv_playback_file" : "") +
                                           "\r\n[Set]\r\nComNoStr=" + kNoPort + "\r\n"
                                     : "[Wave]\r\nSqlLevPos=7\r\n";
        Write(ini, text);
        TSoundPipe speaker(c.speaker, kSpeakerCommandBytes);
        speaker.Open(home.dir.Dir / "speaker.fifo");
        TPipe err;
        TStartOptions options;
        options.stderrFd = err.fd[1];
        options.fileSizeLimit = c.fileSizeLimit;
        options.env = {{"RVV_PLAYBACK_FILE", speaker.Target()}};
        const pid_t pid = StartCopy(c.program, home, options);
        ASSERT_GT(pid, 0);
        err.CloseWriteEnd();
        const auto idle = [&] {
            err.Drain();
            speaker.Drain();
        };
        const TEndWithTest end{pid};
        ASSERT_TRUE(AwaitStart(pid, nullptr, idle));
        int status = 0;
        ASSERT_TRUE(RunsFor(pid, std::chrono::milliseconds(2500), status, nullptr, idle))
            << "ended at the start, by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (c.speaker == TReader::Fifo)
            speaker.End();
        // The speaker's writes go on failing meanwhile (the command has ended by now too).
        ASSERT_TRUE(RunsFor(pid, std::chrono::milliseconds(1500), status, nullptr, idle))
            << "ended while receiving, by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        Terminate(pid, nullptr, status, idle);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        err.Drain();
        if (c.fileSizeLimit != RLIM_INFINITY) {
            // The save failed as on a full disk: its box (on stderr once the signal came), the
            // old file as it was, no temporary file beside it.
            EXPECT_NE(err.text.find("Can not save the settings file"), std::string::npos)
                << err.text;
            EXPECT_NE(err.text.find(std::strerror(EFBIG)), std::string::npos) << err.text;
            EXPECT_EQ(ReadAll(ini), text);
            std::vector<std::string> left = Entries(folder);
            std::erase(left, program + ".lock");
            EXPECT_EQ(left, std::vector<std::string>{program + ".ini"});
        } else {
            ExpectSavedSettings(ini, kNoPort);
        }
    };
    for (const Case& c : cases)
        run(c);
}

// What the forked transceiver does once it has started: the user's clicks.
enum class TClicks { Ptt, PttThenWav, RawRecord };

// The child: rvvesk's start as its main() makes it, then the clicks. Never returns.
[[noreturn]] void RunTransceiver(TClicks clicks) {
    RunStartedTransceiver([clicks](TForm1& form) {
        if (clicks == TClicks::RawRecord) {
            form.ToolButton47Click();
            return;
        }
        form.SpeedButton1->click();
        if (clicks == TClicks::PttThenWav)
            form.ToolButton50Click();
    });
}

// A forked transceiver with its stderr on a pipe to the test, as a shell would start it.
struct TTransceiverChild {
    pid_t pid = -1;
    TPipe err;
    TTransceiverChild(const TProgramHome& home, TClicks clicks, rlim_t fileSizeLimit,
                      const std::string& playbackFile) {
        pid = fork();
        if (pid == 0) {
            // Nothing of the test's but its stderr pipe: a reader the test holds (a FIFO's) must
            // be the test's alone, so that closing it ends the only reader.
            if (dup2(err.fd[1], 2) < 0 || close_range(3, ~0U, 0) != 0)
                _exit(126);
            setenv("HOME", home.Home().c_str(), 1);
            setenv("XDG_CONFIG_HOME", home.Config().c_str(), 1);
            setenv("XDG_DATA_HOME", home.Data().c_str(), 1);
            setenv("RVV_PLAYBACK_FILE", playbackFile.c_str(), 1);
            StartAsAShellWould(fileSizeLimit);
            RunTransceiver(clicks);
        }
        err.CloseWriteEnd();
    }
    ~TTransceiverChild() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    // Nonzero: the signal that ended it.
    static int Signal(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// The one file in a folder.
std::optional<fs::path> OnlyFile(const fs::path& folder) {
    if (!fs::is_directory(folder))
        return std::nullopt;
    const std::vector<fs::path> names = Names(folder);
    if (names.size() != 1)
        return std::nullopt;
    return folder / names.front();
}

// What sox reads of a WAV file: its samples ("soxi -s"); -1 when it cannot.
long SoxSamples(const fs::path& wav) {
    const std::string cmd = "soxi -s '" + wav.string() + "' 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return -1;
    long samples = -1;
    if (std::fscanf(p, "%ld", &samples) != 1)
        samples = -1;
    pclose(p);
    return samples;
}

// The transceiver keyed (or recording raw I/Q) when a write raises a signal: a WAV or raw
// recording past the file-size limit stops at a whole block with its box while the program goes
// on (the radio stays keyed as the user left it); a transmit output whose pipe loses its reader
// puts the radio back on receive within a block, with its box. At SIGTERM the program ends by
// its own exit and the radio's last line is PTT off.
TEST(WriteSignals, AKeyedTransceiverWhoseWriteRaisesASignalGoesOnAndEndsUnkeyed) {
    constexpr rlim_t kWavLimit = 24000;  // about a second and a half of the 8 kHz WAV
    constexpr rlim_t kRawLimit = 100000; // ten blocks of raw I/Q and some
    struct Case {
        const char* name;
        TClicks clicks;
        rlim_t fileSizeLimit;
        TReader txOutput;   // the transmit output's pipe
        const char* folder; // of the recording; null: none
        const char* box;    // the start of the box the failure shows
    } cases[] = {
        {"a WAV recording started while keyed, past the file-size limit", TClicks::PttThenWav,
         kWavLimit, TReader::None, kWavFolder, "Can not write the recording file"},
        {"a raw recording past the file-size limit", TClicks::RawRecord, kRawLimit, TReader::None,
         kRawFolder, "Can not write the recording file"},
        {"the transmit output writes into a FIFO whose reader ends", TClicks::Ptt, RLIM_INFINITY,
         TReader::Fifo, nullptr, kTxOutputLostText},
        {"the transmit output writes into a command that ends", TClicks::Ptt, RLIM_INFINITY,
         TReader::Command, nullptr, kTxOutputLostText},
    };
    // Each row on its own: a row whose assertion fails leaves the others to run.
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        TSimRadio radio;
        ASSERT_TRUE(radio.Ok()) << radio.Error();
        TProgramHome home;
        const bool tx = c.txOutput != TReader::None;
        Write(home.Config() / "rvvesk" / "rvvesk.ini",
              std::string("[Wave]\r\nTxOutput=") + (tx ? "rvv_playback_file" : "") +
                  "\r\n[Set]\r\nComNoStr=" + radio.SlavePath() + "\r\n");
        TSoundPipe output(c.txOutput, kTxCommandBytes);
        output.Open(home.dir.Dir / "iq.fifo");
        TTransceiverChild child(home, c.clicks, c.fileSizeLimit, output.Target());
        ASSERT_GT(child.pid, 0);
        int status = 0;
        const auto idle = [&] {
            child.err.Drain();
            output.Drain();
        };
        const auto alive = [&] { return waitpid(child.pid, &status, WNOHANG) == 0; };
        const auto lines = [&] { return radio.Lines(); };
        if (c.clicks != TClicks::RawRecord) {
            ASSERT_TRUE(WaitUntil(
                [&] { return !alive() || (!lines().empty() && lines().back() == kPttOn); },
                kStartPromise, &radio, idle))
                << child.err.text;
            ASSERT_TRUE(alive()) << "ended before keying, by signal " << child.Signal(status);
            // The radio has acknowledged the keying.
            Serve(std::chrono::milliseconds(200), &radio, idle);
            ASSERT_TRUE(radio.Model().ptt);
        }
        if (c.txOutput == TReader::Fifo) {
            Serve(std::chrono::milliseconds(500), &radio, idle);
            output.End();
        }
        // The failure shows in its box while the program runs on.
        EXPECT_TRUE(WaitUntil([&] { return !alive() || child.err.Has(c.box); }, kFailureBoxPromise,
                              &radio, idle))
            << child.err.text;
        ASSERT_TRUE(alive()) << "ended by signal " << child.Signal(status) << "\n"
                             << child.err.text;
        if (tx) {
            // Back on receive by itself, before any close: unkeyed, its RF gain and dial back.
            EXPECT_TRUE(WaitUntil([&] { return !radio.Model().ptt; }, kUnkeyPromise, &radio, idle));
            const std::vector<std::string> all = lines();
            const auto on = std::find(all.begin(), all.end(), kPttOn);
            ASSERT_NE(on, all.end());
            ASSERT_GE(all.end() - on, 3);
            EXPECT_EQ(on[1], kPttOff);
            EXPECT_EQ(on[2].rfind("AL~RW_RFG0", 0), 0u) << on[2];
        } else if (c.clicks == TClicks::PttThenWav) {
            EXPECT_TRUE(radio.Model().ptt) << "the recording's failure is no reason to unkey";
        }
        Serve(std::chrono::milliseconds(300), &radio, idle);
        ASSERT_TRUE(alive());
        Terminate(child.pid, &radio, status, idle);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        radio.Service(50);
        if (c.clicks != TClicks::RawRecord) {
            // The last keying line was PTT off (the close's, for the recording).
            const std::vector<std::string> all = lines();
            const auto last = std::find_if(all.rbegin(), all.rend(), [](const std::string& l) {
                return l == kPttOn || l == kPttOff;
            });
            ASSERT_NE(last, all.rend());
            EXPECT_EQ(*last, kPttOff);
            if (c.clicks == TClicks::PttThenWav) {
                EXPECT_EQ(all.back(), kPttOff);
            }
            EXPECT_FALSE(radio.Model().ptt);
        }
        if (c.folder == nullptr)
            return;
        // The recording keeps every whole block written before the limit, and nothing more.
        const std::optional<fs::path> file = OnlyFile(home.Data() / "rvvesk" / c.folder);
        ASSERT_TRUE(file.has_value());
        const auto size = static_cast<long>(fs::file_size(*file));
        EXPECT_LE(size, static_cast<long>(c.fileSizeLimit));
        if (c.folder == std::string(kWavFolder)) {
            EXPECT_GT(size, kWavHeaderBytes);
            EXPECT_EQ(SoxSamples(*file), (size - kWavHeaderBytes) / 2) << "sox reads it whole";
        } else {
            EXPECT_GT(size, kRawHeaderBytes);
            EXPECT_EQ((size - kRawHeaderBytes) % kBlockBytes, 0) << size;
        }
    };
    for (const Case& c : cases)
        run(c);
}

// A run killed while keyed (SIGKILL, a crash, the computer's power gone) leaves the radio
// transmitting. The next start unkeys it before anything else: PTT off, then the dial, RF gain
// and mode.
TEST(ProgramStart, AStartAfterARunKilledWhileKeyedUnkeysTheRadioFirst) {
    TSimRadio radio;
    ASSERT_TRUE(radio.Ok()) << radio.Error();
    TProgramHome home;
    Write(home.Config() / "rvvesk" / "rvvesk.ini",
          "[Set]\r\nComNoStr=" + radio.SlavePath() + "\r\n");
    {
        TTransceiverChild child(home, TClicks::Ptt, RLIM_INFINITY, "/dev/null");
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(
            WaitUntil([&] { return !radio.Lines().empty() && radio.Lines().back() == kPttOn; },
                      kStartPromise, &radio, [&] { child.err.Drain(); }))
            << child.err.text;
        Serve(std::chrono::milliseconds(200), &radio);
        kill(child.pid, SIGKILL);
        int status = 0;
        waitpid(child.pid, &status, 0);
        child.pid = -1;
    }
    ASSERT_TRUE(radio.Model().ptt) << "the killed run left the radio keyed";
    const std::size_t before = radio.Lines().size();

    const pid_t pid = StartCopy(RVV_RVVESK, home);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(
        WaitUntil([&] { return radio.Lines().size() >= before + 4; }, kStartPromise, &radio));
    const std::vector<std::string> all = radio.Lines();
    const std::vector<std::string> start(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(start, (std::vector<std::string>{kPttOff, "AL~RW_RXF14212000", "AL~RW_RFG03",
                                               "AL~RW_RFM00"}));
    EXPECT_FALSE(radio.Model().ptt);
    int status = 0;
    Terminate(pid, &radio, status);
}

} // namespace
