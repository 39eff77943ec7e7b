// Transmitting end to end over real ALSA devices and the simulated radio: a 1 kHz tone from a
// `file` capture PCM (the microphone) goes out of a `file` playback PCM (the radio's I/Q input)
// as upper sideband on the 12 kHz carrier, while the radio is keyed; after PTT off the receive
// pair plays the receive fixture again. And a keyed transmitter on a real PipeWire server, which
// the test starts itself on null devices, that stops: the radio is unkeyed within a second.
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QToolButton>

#include <sys/resource.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>

#include "platform/wave/alsa_wave_service.h"
#include "radio/transmit_sequence.h"
#include "tests/alsa/alsa_test_config.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/mainwindow/iq_signals.h"
#include "tests/support/private_pipewire.h"
#include "tests/support/scripted_block_host.h"
#include "tests/support/test_application.h"

namespace {

constexpr double kRate = 48000.0;

std::vector<char> Bytes(const std::vector<std::int16_t>& s) {
    const char* p = reinterpret_cast<const char*>(s.data());
    return {p, p + s.size() * sizeof(std::int16_t)};
}

// Stereo frames: a real tone on channel 0 (the microphone's channel), silence on channel 1.
std::vector<char> MicTone(double hz, double amplitude, int blocks) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(blocks) * kBlockSamples);
    for (std::size_t k = 0; k < s.size() / 2; ++k)
        s[2 * k] = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / kRate)));
    return Bytes(s);
}

// Power at `hz` of the complex signal channel 1 + j channel 0, over frames [from, to).
double ComplexPowerAt(const std::int16_t* frames, std::size_t from, std::size_t to, double hz) {
    std::complex<double> acc = 0.0;
    for (std::size_t n = from; n < to; ++n) {
        const std::complex<double> z(frames[2 * n + 1], frames[2 * n]);
        acc += z * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate);
    }
    return std::norm(acc) / static_cast<double>((to - from) * (to - from));
}

// Power at `hz` of channel 0, over frames [from, to).
double RealPowerAt(const std::int16_t* frames, std::size_t from, std::size_t to, double hz) {
    std::complex<double> acc = 0.0;
    for (std::size_t n = from; n < to; ++n)
        acc += static_cast<double>(frames[2 * n]) *
               std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate);
    return std::norm(acc) / static_cast<double>((to - from) * (to - from));
}

int IndexOf(IWaveService& svc, bool capture, const std::string& name) {
    const unsigned count = capture ? svc.waveInGetNumDevs() : svc.waveOutGetNumDevs();
    for (unsigned i = 0; i < count; ++i) {
        WAVECAPS c;
        const MMRESULT r = capture ? svc.waveInGetDevCapsA(i, c) : svc.waveOutGetDevCapsA(i, c);
        if (r == MMSYSERR_NOERROR && c.szPname == name)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

// Choosers that open the named test PCMs.
class PcmChoosers : public QObject, public IDeviceChoosers {
public:
    PcmChoosers(TForm1& form, int rxIn, int rxOut, int txIn, int txOut)
        : form_(form), rxIn_(rxIn), rxOut_(rxOut), txIn_(txIn), txOut_(txOut) {}
    void ChooseRxInput(bool apply) override {
        if (apply)
            form_.OpenWaveIn(rxIn_);
    }
    void ChooseRxOutput(bool apply) override {
        if (apply)
            form_.OpenWaveOut(rxOut_);
    }
    void ChooseTxInput(bool apply) override {
        if (apply)
            form_.OpenWaveIn(txIn_);
    }
    void ChooseTxOutput(bool apply) override {
        if (apply)
            form_.OpenWaveOut(txOut_);
    }

private:
    TForm1& form_;
    int rxIn_, rxOut_, txIn_, txOut_;
};

// Counts the form's transmit and receive blocks on their way to its chains.
struct BlockCounter {
    explicit BlockCounter(TForm1& form) {
        host.Transmit = [this, &form] {
            ++Tx;
            form.TransmitBlock();
        };
        host.Receive = [this, &form] {
            ++Rx;
            form.ReceiveBlock();
        };
        host.DesignFilters = [&form] { form.DesignRateFilters(); };
        form.BlockHost = &host;
    }
    TScriptedBlockHost host;
    int Tx = 0, Rx = 0;
};

// CPU time this process has used, ms.
long CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

// Keyed on a PipeWire server that is then killed: the server's ALSA plugin answers every read and
// write with an xrun from then on. The radio gets PTT off within a second, the box says why, the
// program does not spin while the server is gone, and once the server is back the receiver runs
// again by itself. Skipped, with the reason, where the server cannot run.
TEST(Form1TransmitAlsa, AKeyedTransmitterWhosePipeWireServerStopsIsUnkeyedWithinASecond) {
    TestApp();
    TempProgramFolder folder;
    TPrivatePipeWire server(
        {{"rvv-null-sink", "Null sink", false}, {"rvv-null-source", "Null source", true}});
    AlsaTestConfig cfg("pcm.!default { type pipewire }\n");
    if (const std::string why = server.Start(); !why.empty())
        GTEST_SKIP() << why;
    PumpedRadio radio;
    ASSERT_TRUE(radio.sim.Ok()) << radio.sim.Error();
    TAlsaWaveService svc;
    TRecordingNotifier rec;
    TForm1 form(nullptr, svc, rec);
    form.ApplySampleRate();
    PcmChoosers choosers(form, 0, 0, 0, 0); // the default devices: the server's
    form.SetDeviceChoosers(&choosers, &choosers);
    ASSERT_TRUE(radio.Connect(form));
    BlockCounter counted(form);
    const auto blocks = [&counted] { return counted.Tx + counted.Rx; };
    form.show();
    if (!form.OpenWaveOut(0) || !form.OpenWaveIn(0) ||
        !PumpUntil([&] { return blocks() >= 10; }, std::chrono::seconds(10)))
        GTEST_SKIP() << "the PipeWire server runs but delivers no audio: " << rec.Texts().size()
                     << " boxes";

    form.SpeedButton1->click();
    ASSERT_TRUE(form.Transmitting);
    ASSERT_TRUE(radio.sim.Model().ptt);
    const int keyedBlocks = blocks();
    ASSERT_TRUE(PumpUntil([&] { return blocks() >= keyedBlocks + 10; }, std::chrono::seconds(5)));
    const std::size_t keyedLines = radio.sim.Lines().size();

    server.Kill();
    const auto killed = std::chrono::steady_clock::now();
    const long cpuAtKill = CpuMs();
    ASSERT_TRUE(PumpUntil([&] { return !radio.sim.Model().ptt; }, std::chrono::seconds(5)));
    const auto unkeyed = std::chrono::steady_clock::now();
    EXPECT_LT(unkeyed - killed, std::chrono::seconds(1));
    EXPECT_EQ(radio.sim.Lines().at(keyedLines), "AL~RW_PTT00");
    EXPECT_TRUE(PumpUntil([&] { return !rec.Calls.empty(); }, std::chrono::seconds(2)));
    ASSERT_FALSE(rec.Calls.empty());
    // Whichever stream of the pair is found failed first: the microphone stops too, and then
    // no transmit block is written any more.
    EXPECT_TRUE(rec.Calls[0].text.starts_with(kTxOutputLostText) ||
                rec.Calls[0].text.starts_with(kTxInputLostText))
        << rec.Calls[0].text;
    EXPECT_FALSE(form.Transmitting);
    // While the server is gone the program waits: a small share of a core, not a spinning one.
    // (Events are run as an event loop would, with pauses, so the test itself spins nothing.)
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         std::chrono::steady_clock::now() < end;) {
        TApplication::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const long spent = CpuMs() - cpuAtKill;
    const long wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - killed)
                          .count();
    EXPECT_LT(spent * 100 / wall, 30) << spent << " ms of CPU in " << wall << " ms";
    EXPECT_TRUE(form.DevicesLost());

    // The server is back: the receiver runs again by itself.
    ASSERT_EQ(server.Start(), "");
    const int lostBlocks = blocks();
    EXPECT_TRUE(PumpUntil([&] { return blocks() >= lostBlocks + 10; }, std::chrono::seconds(10)));
    EXPECT_FALSE(form.DevicesLost());
    EXPECT_EQ(rec.Calls.size(), 1u) << rec.Texts().back();
    form.CloseWaveIn();
    form.CloseWaveOut();
    TApplication::ProcessMessages();
}

TEST(Form1TransmitAlsa, PttInUsbSendsTheMicrophoneAsTheUpperSidebandAndReceptionGoesOnAfter) {
    TestApp();
    TempProgramFolder folder;
    AlsaTestConfig cfg("");
    const std::string mic = cfg.File("mic.raw"), iqOut = cfg.File("iq_out.raw");
    const std::string iqIn = cfg.File("iq_in.raw"), speaker = cfg.File("speaker.raw");
    constexpr int kFixtureBlocks = 400; // longer than the test runs
    WriteBytes(mic, MicTone(1000.0, 2000.0, kFixtureBlocks));
    WriteBytes(iqIn, IqTone(-12000.0 + 1000.0, 4000.0, kFixtureBlocks));
    cfg.Add(FilePcm("rvv_mic", mic, "", "Microphone from a file"));
    cfg.Add(FilePcm("rvv_tx_out", "", iqOut, "I/Q to the radio into a file"));
    cfg.Add(FilePcm("rvv_iq_in", iqIn, "", "I/Q from the radio"));
    cfg.Add(FilePcm("rvv_speaker", "", speaker, "Speaker into a file"));

    PumpedRadio radio;
    ASSERT_TRUE(radio.sim.Ok()) << radio.sim.Error();
    TAlsaWaveService svc;
    TRecordingNotifier rec;
    {
        TForm1 form(nullptr, svc, rec);
        form.TrackBar1->setValue(-120); // the AF gain raised from its silent start
        form.ApplySampleRate();
        const int rxIn = IndexOf(svc, true, "rvv_iq_in"),
                  rxOut = IndexOf(svc, false, "rvv_speaker");
        const int txIn = IndexOf(svc, true, "rvv_mic"), txOut = IndexOf(svc, false, "rvv_tx_out");
        ASSERT_GT(std::min({rxIn, rxOut, txIn, txOut}), 0);
        PcmChoosers choosers(form, rxIn, rxOut, txIn, txOut);
        form.SetDeviceChoosers(&choosers, &choosers);
        ASSERT_TRUE(radio.Connect(form));
        BlockCounter counted(form);
        const int& txBlocks = counted.Tx;
        const int& rxBlocks = counted.Rx;
        form.show();

        form.SpeedButton1->click();
        ASSERT_TRUE(form.Transmitting);
        ASSERT_TRUE(PumpUntil([&] { return txBlocks >= 40; }, std::chrono::seconds(10)));
        form.SpeedButton1->click();
        ASSERT_FALSE(form.Transmitting);
        ASSERT_TRUE(PumpUntil([&] { return rxBlocks >= 40; }, std::chrono::seconds(10)));
        form.CloseWaveIn();
        PumpUntil([] { return false; }, std::chrono::milliseconds(800)); // the queue plays out
        form.CloseWaveOut();
        TApplication::ProcessMessages(); // what the closes posted
        EXPECT_TRUE(rec.Calls.empty());
        radio.AwaitLines(6);
        EXPECT_EQ(radio.sim.Lines(),
                  (std::vector<std::string>{"AL~RW_PWR00", "AL~RW_RXF14200000", "AL~RW_PTT01",
                                            "AL~RW_PTT00", "AL~RW_RFG03", "AL~RW_RXF14212000"}));
    }

    // The transmit output: the tone at the carrier + 1 kHz, the other sideband far below.
    const std::vector<char> out = ReadBytes(iqOut);
    const auto* frames = reinterpret_cast<const std::int16_t*>(out.data());
    const std::size_t n = out.size() / 4;
    ASSERT_GE(n, static_cast<std::size_t>(30 * kFramesPerBlock));
    const std::size_t from = 10 * kFramesPerBlock, to = 30 * kFramesPerBlock;
    const double wanted = ComplexPowerAt(frames, from, to, 13000.0);
    const double image = ComplexPowerAt(frames, from, to, 11000.0);
    const double carrier = ComplexPowerAt(frames, from, to, 12000.0);
    EXPECT_GT(wanted, 1e5);                             // a clear tone
    EXPECT_GT(10.0 * std::log10(wanted / image), 40.0); // the opposite sideband suppressed
    EXPECT_GT(10.0 * std::log10(wanted / carrier), 40.0);

    // After PTT off the speaker plays the received 1 kHz tone again.
    const std::vector<char> played = ReadBytes(speaker);
    const auto* sp = reinterpret_cast<const std::int16_t*>(played.data());
    const std::size_t spFrames = played.size() / 4;
    ASSERT_GE(spFrames, static_cast<std::size_t>(30 * kFramesPerBlock));
    const double tone = RealPowerAt(sp, from, to, 1000.0);
    const double off = RealPowerAt(sp, from, to, 2500.0);
    EXPECT_GT(tone, 1e4);
    EXPECT_GT(tone, 100.0 * off);
}

} // namespace
