// A transmit output whose write never returns, on the real sound backend: a `file` PCM of the
// test's own ALSA configuration writing into a FIFO whose reader stops reading (as a wedged
// driver or a stuck pipe peer does). The keyed transceiver runs in a forked child that starts as
// rvvesk's main() does, on the simulated radio's pseudo-terminal; a PTT click or a termination
// signal must unkey the radio at once (the stuck device waited for only afterwards) and a
// signal must end the program within its bound.
#include <QObject>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/alsa/alsa_test_config.h"
#include "tests/apps/program_rig.h"
#include "tests/apps/transceiver_child.h"
#include "tests/support/machine_pace.h"

namespace {

constexpr const char* kPttOn = "AL~RW_PTT01";
constexpr const char* kPttOff = "AL~RW_PTT00";

// What the program promises: PTT off within half a second of the click or the signal however
// the transmit output is stuck, and its end within 2 s of the signal (the order that keeps the
// first promise, the radio before any device, is checked in the window's own tests).
constexpr std::chrono::milliseconds kUnkeyPromise{500};
constexpr std::chrono::milliseconds kExitPromise{2000};

// The child: rvvesk's start, PTT clicked once it runs, and clicked again whenever `clickFile`
// appears. Never returns.
[[noreturn]] void RunKeyedTransceiver(const std::string& clickFile) {
    RunStartedTransceiver([clickFile](TForm1& form) {
        form.SpeedButton1->click();
        auto* clicks = new QTimer(&form);
        QObject::connect(clicks, &QTimer::timeout, &form, [&form, clickFile] {
            if (std::remove(clickFile.c_str()) == 0)
                form.SpeedButton1->click();
        });
        clicks->start(10);
    });
}

// The index of the first line at or after `from` that equals `line`, or -1.
long FindLine(const std::vector<std::string>& lines, std::size_t from, const char* line) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line)
            return static_cast<long>(i);
    return -1;
}

TEST(StuckDevice, AKeyedTransceiverWhoseOutputNeverReturnsUnkeysAtOnceAndEnds) {
    struct Case {
        const char* name;
        int signal; // 0: a PTT click, then SIGTERM
    } cases[] = {{"PTT click", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimRadio radio;
        ASSERT_TRUE(radio.Ok()) << radio.Error();
        TProgramHome home;
        const fs::path fifo = home.dir.Dir / "iq.fifo";
        const fs::path clickFile = home.dir.Dir / "click";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        // The reader, opened before the writer (whose open would wait for it otherwise); it
        // reads while the radio keys and then stops, keeping the FIFO open: the writes block.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0) << std::strerror(errno);
        bool reading = true;
        const auto drain = [&] {
            char buf[65536];
            while (reading && read(reader, buf, sizeof buf) > 0) {
            }
        };
        AlsaTestConfig alsa("pcm.!default { type null }\n" +
                            FilePcm("rvv_stuck_output", "", fifo.string(), "Stuck FIFO output"));
        Write(home.Config() / "rvvesk" / "rvvesk.ini",
              "[Wave]\r\nTxOutput=rvv_stuck_output\r\n[Set]\r\nComNoStr=" + radio.SlavePath() +
                  "\r\n");
        const pid_t pid = fork();
        if (pid == 0) {
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull < 0 || dup2(devNull, 2) < 0 || close_range(3, ~0U, 0) != 0)
                _exit(126);
            setenv("HOME", home.Home().c_str(), 1);
            setenv("XDG_CONFIG_HOME", home.Config().c_str(), 1);
            setenv("XDG_DATA_HOME", home.Data().c_str(), 1);
            RunKeyedTransceiver(clickFile.string());
        }
        ASSERT_GT(pid, 0);
        TEndWithTest end{pid};
        int status = 0;
        const auto alive = [&] { return waitpid(pid, &status, WNOHANG) == 0; };
        ASSERT_TRUE(WaitUntil([&] { return !alive() || FindLine(radio.Lines(), 0, kPttOn) >= 0; },
                              std::chrono::seconds(20), &radio, drain));
        ASSERT_TRUE(alive());
        Serve(std::chrono::milliseconds(500), &radio, drain);
        ASSERT_TRUE(radio.Model().ptt);
        // The reader stops: the output's ring and the FIFO fill, and its write blocks.
        reading = false;
        Serve(std::chrono::milliseconds(1500), &radio);
        ASSERT_TRUE(alive());
        const std::size_t before = radio.Lines().size();
        const auto ended = Clock::now();
        if (c.signal == 0)
            Write(clickFile, "");
        else
            kill(pid, c.signal);
        // The bounds are the promises stretched for the build and the machine's load.
        TPacedDeadline unkeyBound(kUnkeyPromise);
        EXPECT_TRUE(WaitUntil([&] { return FindLine(radio.Lines(), before, kPttOff) >= 0; },
                              unkeyBound, &radio));
        const auto unkeyed = Clock::now() - ended;
        EXPECT_LT(unkeyed, unkeyBound.Bound())
            << "PTT off after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(unkeyed).count() << " ms";
        WaitUntil([&] { return !radio.Model().ptt; }, std::chrono::milliseconds(500), &radio);
        EXPECT_FALSE(radio.Model().ptt);
        if (c.signal == 0) {
            // Receiving again, and still running; the signal that ends it comes now.
            ASSERT_TRUE(alive());
            kill(pid, SIGTERM);
        }
        const auto signalled = Clock::now();
        TPacedDeadline exitBound(kExitPromise);
        const bool exited = WaitUntil([&] { return !alive(); }, exitBound, &radio);
        ASSERT_TRUE(exited) << "still running after SIGTERM";
        EXPECT_LT(Clock::now() - signalled, exitBound.Bound());
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        const auto ms = [](Clock::duration d) {
            return static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
        };
        std::printf("%s: PTT off after %lld ms, ended %lld ms after SIGTERM\n", c.name, ms(unkeyed),
                    ms(Clock::now() - signalled));
        radio.Service(20);
        EXPECT_FALSE(radio.Model().ptt);
        EXPECT_EQ(FindLine(radio.Lines(), before, kPttOn), -1);
        close(reader);
    }
}

} // namespace
