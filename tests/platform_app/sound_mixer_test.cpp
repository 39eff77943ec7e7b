// The sound mixer's start: the first program of the list that is found, as a child that meets
// the write signals at their defaults though this process ignores them.
#include "platform/app/sound_mixer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The child's SigIgn mask from the file it wrote, once that is whole (bounded).
bool ReadSigIgn(const fs::path& file, std::uint64_t& mask) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(file);
        std::string line;
        if (std::getline(in, line) && line.starts_with("SigIgn:") && in.peek() != EOF) {
            mask = std::stoull(line.substr(7), nullptr, 16);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::uint64_t Bit(int signal) {
    return std::uint64_t{1} << (signal - 1);
}

// The write signals ignored here, as the programs' main() leaves them, a child started as the
// mixer has both at their defaults and keeps another ignored signal ignored (only these two are
// put back). Programs not found are passed over.
TEST(SoundMixer, TheStartedProgramHasTheWriteSignalsAtTheirDefaults) {
    TTempFolder dir("rvv-mixer");
    const fs::path out = dir.Dir / "status";
    // SigIgn and a line after it: the second line marks the first as whole.
    const std::string script = "exec grep -A1 '^SigIgn:' /proc/self/status > " + out.string();
    struct sigaction ignore {
    }, savedPipe{}, savedSize{}, savedUsr{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &savedPipe);
    sigaction(SIGXFSZ, &ignore, &savedSize);
    sigaction(SIGUSR2, &ignore, &savedUsr);
    const std::vector<TMixerProgram> programs = {
        {(dir.Dir / "no-such-mixer").string(), {}},
        {"/bin/sh", {"-c", script}},
    };
    EXPECT_TRUE(SoundMixerFound(programs));
    const bool started = StartSoundMixer(programs);
    sigaction(SIGPIPE, &savedPipe, nullptr);
    sigaction(SIGXFSZ, &savedSize, nullptr);
    sigaction(SIGUSR2, &savedUsr, nullptr);
    ASSERT_TRUE(started);
    std::uint64_t mask = 0;
    ASSERT_TRUE(ReadSigIgn(out, mask)) << "the child wrote no status";
    EXPECT_EQ(mask & Bit(SIGPIPE), 0u) << std::hex << mask;
    EXPECT_EQ(mask & Bit(SIGXFSZ), 0u) << std::hex << mask;
    EXPECT_NE(mask & Bit(SIGUSR2), 0u) << std::hex << mask;

    EXPECT_FALSE(StartSoundMixer({{(dir.Dir / "no-such-mixer").string(), {}}}));
    EXPECT_FALSE(SoundMixerFound({{(dir.Dir / "no-such-mixer").string(), {}}}));
}

} // namespace
