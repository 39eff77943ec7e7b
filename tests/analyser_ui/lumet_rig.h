// What the analyser-window tests share: a program folder of their own (the machine's settings
// file is never read or written), the fake sound service with a signal source, and the three
// forms built in the program's order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "analyser/ui/analyser_window.h"
#include "analyser/ui/restart_notice.h"
#include "analyser/ui/settings_dialog.h"
#include "platform/app/data_folder.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/support/test_application.h"

class LumetFolder {
public:
    LumetFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rvv-lumet-XXXXXX").string();
        Dir = mkdtemp(tmpl.data());
        SetProgramFolders({Dir, Dir});
    }
    ~LumetFolder() {
        ClearProgramFolders();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    LumetFolder(const LumetFolder&) = delete;
    LumetFolder& operator=(const LumetFolder&) = delete;

    std::string Ini() const { return (Dir / lumet::kLumetIniName).string(); }
    void WriteIni(const std::string& text) const { std::ofstream(Ini(), std::ios::binary) << text; }
    std::string ReadIni() const {
        std::ifstream f(Ini(), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path Dir;
};

// A signal as a function of the frame index (48 kHz): one value for both channels.
using TSignal = std::function<double(std::uint64_t frame)>;

inline TSignal Tone(double hz, double amplitude) {
    return [=](std::uint64_t n) {
        return amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 48000.0);
    };
}

inline TSignal Sum(TSignal a, TSignal b) {
    return [=](std::uint64_t n) { return a(n) + b(n); };
}

struct LumetRig {
    LumetFolder folder;
    TFakeWaveService wave;
    TRecordingNotifier rec;
    TSignal signal = [](std::uint64_t) { return 0.0; };
    std::unique_ptr<lumet::TForm1> form;
    std::unique_ptr<lumet::TForm8> dlg;
    std::unique_ptr<lumet::TForm9> notice;

    LumetRig() {
        TestApp();
        wave.CaptureSource = [this](char* out, std::size_t bytes, std::uint64_t offset) {
            for (std::size_t i = 0; i + 1 < bytes; i += 2) {
                const std::uint64_t frame = (offset + i) / 4;
                const double v = std::clamp(signal(frame), -32768.0, 32767.0);
                const auto s = static_cast<std::int16_t>(std::lround(v));
                std::memcpy(out + i, &s, 2);
            }
        };
    }
    ~LumetRig() {
        notice.reset();
        dlg.reset();
        form.reset();
        TApplication::ProcessMessages(); // what the closes posted
    }
    LumetRig(const LumetRig&) = delete;
    LumetRig& operator=(const LumetRig&) = delete;

    // The forms in the program's order: window, settings dialog (opens capture), notice.
    void Start() {
        form = std::make_unique<lumet::TForm1>(nullptr, wave, rec);
        dlg = std::make_unique<lumet::TForm8>(*form, std::vector<TMixerProgram>{});
        form->SetSettingsDialog(dlg.get());
        notice = std::make_unique<lumet::TForm9>(*dlg);
        dlg->SetNotice(notice.get());
    }

    // Lets `buffers` capture buffers of 100 ms arrive and be analysed (bounded waits).
    void Feed(int buffers) {
        for (int i = 0; i < buffers; ++i) {
            const std::uint64_t want = form->AnalysedBuffers + 1;
            wave.Advance(kAnaFrames);
            ASSERT_TRUE(PumpUntil([&] { return form->AnalysedBuffers >= want; }))
                << "buffer " << i << " never arrived";
        }
    }

    // Bytes the monitor output has played so far.
    std::size_t MonitorBytes() const {
        const auto* out = wave.LastOut();
        return out != nullptr ? out->Played.size() : 0;
    }
};
