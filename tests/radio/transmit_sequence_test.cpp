// The transmit and tune sequences over the simulated radio on a pseudo-terminal and the scripted
// wave service: the exact order of device steps and radio lines, the refusals, the tuner's
// bounded wait, the CW key and the exits that must leave the radio unkeyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "radio/radio_commands.h"
#include "radio/transmit_sequence.h"
#include "tests/radio/sequence_bench.h"

namespace {

using Events = std::vector<std::string>;

#define OPEN_SEQUENCE_BENCH(b)                                                                     \
    SequenceBench b;                                                                               \
    ASSERT_TRUE(b.sim.Ok()) << b.sim.Error();                                                      \
    ASSERT_TRUE(b.state.ComOpen)

// What TxOn does before its radio lines, in order: switching look, controls disabled, the
// receive pair closed, the transmit output opened with 200 ms of silence, then the microphone.
const Events kTxOnAudio = {
    "font 10",      "glyph 2",          "off Ptt",   "off RawRecord", "off RawPlay", "off Tune",
    "off Recentre", "off SpeakerReset", "out pause", "pump",          "out close",   "in close",
    "pump",         "out open 1",       "out write", "out write",     "out write",   "out write",
    "in open 1",
};

Events Concat(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What TxOff does from its first step: the radio unkeyed before any device command, the
// output paused, the RF gain and the receive dial back, then the receive pair, the receiving
// look and the controls.
Events TxOffEvents(const std::string& dialLine) {
    return {"font 10",        "glyph 2",        "off Ptt",        "TX:AL~RW_PTT00", "out pause",
            "pump",           "TX:AL~RW_RFG03", "TX:" + dialLine, "out close",      "in close",
            "pump",           "out open 0",     "in open 0",      "font 12",        "glyph 0",
            "on Ptt",         "on RawRecord",   "on RawPlay",     "on Tune",        "on Recentre",
            "on SpeakerReset"};
}

// The two runs that key the transmitter, started as their buttons start them.
struct TStart {
    const char* name;
    void (TTransmitSequence::*start)();
};
constexpr TStart kStarts[] = {{"PTT", &TTransmitSequence::TogglePtt},
                              {"TUNE", &TTransmitSequence::StartTuneClick}};

TEST(TransmitSequence, AnAcknowledgedPttKeysAfterTheAudioAndASecondClickUnkeysBeforeIt) {
    OPEN_SEQUENCE_BENCH(b);
    b.seq.TogglePtt();
    EXPECT_TRUE(b.state.Transmitting);
    EXPECT_TRUE(b.shared.TxIndicator);
    EXPECT_TRUE(b.shared.TuneLock);
    const Events on = Concat(kTxOnAudio, {"TX:AL~RW_PWR00", "TX:AL~RW_RXF14200000",
                                          "TX:AL~RW_PTT01", "font 12", "glyph 1", "on Ptt"});
    EXPECT_EQ(b.events, on);
    EXPECT_TRUE(b.sim.Model().ptt);
    EXPECT_EQ(b.sim.Model().power, 0);
    // Only PTT is usable while transmitting.
    for (int c = 1; c < kSequenceControlCount - 1; ++c)
        EXPECT_FALSE(b.enabled[static_cast<std::size_t>(c)]) << c;

    b.events.clear();
    b.shared.MeterPeak = 77;
    b.seq.TogglePtt();
    EXPECT_EQ(b.events, TxOffEvents("AL~RW_RXF14212000"));
    EXPECT_FALSE(b.state.Transmitting);
    EXPECT_FALSE(b.shared.TxIndicator);
    EXPECT_FALSE(b.shared.TuneLock);
    EXPECT_FALSE(b.shared.SpeakerWasOpen);
    EXPECT_EQ(b.shared.MeterPeak, 0);
    EXPECT_FALSE(b.sim.Model().ptt);
    EXPECT_EQ(b.sim.Model().dial, 14212000);
    EXPECT_EQ(b.state.FreqVesk, 14212000);
    EXPECT_EQ(b.state.FreqIQ, -12000);
}

// Every end of a transmission or a tuner run tells the radio first: the unkeying line (PTT off,
// or the receive mode after a tuner run) is written before any command to a sound device, so a
// device that does not answer never holds the radio keyed. A lost device is said in one box, the
// last step, with every control back; the receive devices that do not open are lost, without a
// box of their own.
TEST(TransmitSequence, EveryEndUnkeysTheRadioBeforeAnyCommandToASoundDevice) {
    enum class End { Click, CwKeyThenClick, TunerAnswers, OutputFails, MicrophoneFails };
    struct Case {
        const char* name;
        bool tune;
        End end;
        const char* unkey;
        const char* box; // the one box, or null
        bool lost;       // the receive devices are lost (the server stopped)
    } cases[] = {
        {"PTT click", false, End::Click, "AL~RW_PTT00", nullptr, false},
        {"CW key held, PTT click", false, End::CwKeyThenClick, "AL~RW_PTT00", nullptr, false},
        {"tuner answers", true, End::TunerAnswers, "AL~RW_RFM00", nullptr, false},
        {"keyed, the output fails", false, End::OutputFails, "AL~RW_PTT00", kTxOutputLostText,
         false},
        {"keyed, the server's capture stops", false, End::MicrophoneFails, "AL~RW_PTT00",
         kTxInputLostText, true},
        {"tuning, the output fails", true, End::OutputFails, "AL~RW_RFM00", kTxOutputLostText,
         false},
        {"tuning, the server's capture stops", true, End::MicrophoneFails, "AL~RW_RFM00",
         kTxInputLostText, true},
    };
    const auto isDevice = [](const std::string& e) {
        return e.starts_with("out ") || e.starts_with("in ");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_SEQUENCE_BENCH(b);
        b.state.Mode = b.state.RadioMode = c.end == End::CwKeyThenClick ? MODE_CW : MODE_USB;
        std::size_t endsAt = 0; // the first event of the end
        const auto fail = [&] {
            endsAt = b.events.size();
            if (c.end == End::OutputFails)
                b.wave.FailOutWritesAfter[1] = 0;
            else if (c.end == End::MicrophoneFails)
                b.wave.StopServerAfter(0, true, false);
        };
        if (c.tune) {
            b.sim.Script(TSimAction::Reply("OK"));
            b.sim.Script(TSimAction::Reply("OK"));
            b.sim.Script(TSimAction::Reply("OK", c.end == End::TunerAnswers ? 5 : 120));
            b.onPump = [&, armed = true]() mutable {
                if (armed && !b.lines.empty() && b.lines.back() == "AL~RS_TUN") {
                    armed = false;
                    if (c.end == End::TunerAnswers)
                        endsAt = b.events.size();
                    else
                        fail();
                }
            };
            b.seq.StartTuneClick();
        } else {
            b.seq.TogglePtt();
            ASSERT_TRUE(b.state.Transmitting);
            ASSERT_TRUE(b.sim.Model().ptt);
            if (c.end == End::CwKeyThenClick) {
                b.seq.Image6MouseDown();
                ASSERT_EQ(b.state.KeyLevel, kCwKeyDownLevel);
            }
            if (c.end == End::Click || c.end == End::CwKeyThenClick) {
                endsAt = b.events.size();
                b.seq.TogglePtt();
            } else {
                fail();
                for (int i = 0; i < 200 && b.state.Transmitting; ++i) {
                    b.Pump();
                    b.seq.CheckOutputWhileTransmitting();
                }
            }
        }
        ASSERT_GT(endsAt, 0u);
        const Events after(b.events.begin() + static_cast<long>(endsAt), b.events.end());
        const auto unkey = std::find(after.begin(), after.end(), std::string("TX:") + c.unkey);
        const auto device = std::find_if(after.begin(), after.end(), isDevice);
        ASSERT_NE(unkey, after.end());
        ASSERT_NE(device, after.end());
        EXPECT_LT(unkey - after.begin(), device - after.begin()) << *device;
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_EQ(b.state.KeyLevel, 0.0);
        for (int i = 0; i < 20 && b.sim.Model().ptt; ++i)
            b.Pump();
        EXPECT_FALSE(b.sim.Model().ptt);
        // One box at most, and the last step: the window is back on receive behind it.
        Events boxes;
        for (const std::string& e : after)
            if (e.starts_with("box "))
                boxes.push_back(e);
        if (c.box == nullptr) {
            EXPECT_EQ(boxes, Events{});
        } else {
            ASSERT_EQ(boxes.size(), 1u) << boxes.front();
            EXPECT_TRUE(boxes.front().starts_with(std::string("box ") + c.box)) << boxes.front();
            EXPECT_EQ(after.back(), boxes.front());
        }
        for (bool on : b.enabled)
            EXPECT_TRUE(on);
        EXPECT_EQ(b.devices.DevicesLost(), c.lost);
        EXPECT_EQ(b.devices.Lost().In, c.lost);
        EXPECT_FALSE(b.devices.OutputHeld());
    }
}

TEST(TransmitSequence, TheTransmitDialCarriesTheOperatingFrequencyAndTheRestMovesTheCarrier) {
    OPEN_SEQUENCE_BENCH(b);
    b.state.FreqVesk = 7088000;
    b.state.FreqIQ = 12005; // 7100005 Hz
    b.seq.TogglePtt();
    ASSERT_TRUE(b.state.Transmitting);
    EXPECT_EQ(b.lines[1], "AL~RW_RXF07100000");
    EXPECT_DOUBLE_EQ(b.shared.TxCarrierOffset, 12005.0);
    b.seq.TogglePtt();
    EXPECT_EQ(b.lines.back(), "AL~RW_RXF07088000");
    EXPECT_EQ(b.state.FreqIQ, 12005);
}

TEST(TransmitSequence, ARefusedPttGoesBackToReceiveAndShowsTheBoxLast) {
    struct Case {
        const char* name;
        TSimAction pttAnswer;
    } cases[] = {{"NG", TSimAction::Reply("NG")}, {"no answer", TSimAction::Quiet()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_SEQUENCE_BENCH(b);
        b.sim.Script(TSimAction::Reply("OK"));
        b.sim.Script(TSimAction::Reply("OK"));
        b.sim.Script(c.pttAnswer);
        b.seq.TogglePtt();
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_FALSE(b.shared.TxIndicator);
        EXPECT_FALSE(b.shared.TuneLock);
        // PTT off and the receive dial, but no RF gain: the radio never left receive.
        EXPECT_EQ(b.lines, (Events{"AL~RW_PWR00", "AL~RW_RXF14200000", "AL~RW_PTT01", "AL~RW_PTT00",
                                   "AL~RW_RXF14212000"}));
        const Events tail = b.EventsFrom("TX:AL~RW_PTT00");
        ASSERT_FALSE(tail.empty());
        EXPECT_EQ(tail[tail.size() - 2], "on SpeakerReset");
        EXPECT_EQ(tail.back(), std::string("box ") + kTxOutOfRangeText);
        EXPECT_TRUE(b.devices.WaveIn.IsOpen());
        EXPECT_TRUE(b.devices.WaveOut.IsOpen());
        EXPECT_EQ(b.wave.LastIn()->Device, 0u); // the receive pair
    }
}

// Only the answer to the PTT line itself keys: a radio that refused it, then said "OK" to a
// line a nested handler sent during the wait, is not transmitting, and the program goes back to
// receiving.
TEST(TransmitSequence, AnOkToALineSentDuringThePttWaitDoesNotKey) {
    OPEN_SEQUENCE_BENCH(b);
    b.sim.Script(TSimAction::Reply("OK"));
    b.sim.Script(TSimAction::Reply("OK"));
    b.sim.Script(TSimAction::Reply("NG"));
    bool nestedSent = false;
    b.onPump = [&] {
        if (!nestedSent && !b.lines.empty() && b.lines.back() == "AL~RW_PTT01" && !b.state.ComBusy)
            nestedSent = SendTxPower(b.state, b.link, 1); // answered "OK"
    };
    b.seq.TogglePtt();
    ASSERT_TRUE(nestedSent);
    EXPECT_FALSE(b.state.Transmitting);
    EXPECT_FALSE(b.shared.TxIndicator);
    EXPECT_FALSE(b.shared.TuneLock);
    EXPECT_FALSE(b.sim.Model().ptt);
    EXPECT_EQ(b.EventsFrom("TX:AL~RW_PTT00").back(), std::string("box ") + kTxOutOfRangeText);
}

TEST(TransmitSequence, AnOperatingFrequencyOutsideTheRadiosRangeIsNeverKeyed) {
    OPEN_SEQUENCE_BENCH(b);
    b.state.FreqVesk = 34999000;
    b.state.FreqIQ = 12000; // 35011000 Hz
    b.seq.TogglePtt();
    EXPECT_FALSE(b.state.Transmitting);
    EXPECT_EQ(b.lines, (Events{"AL~RW_PWR00", "AL~RW_PTT00", "AL~RW_RXF34999000"}));
    EXPECT_EQ(b.events.back(), std::string("box ") + kTxOutOfRangeText);
    EXPECT_FALSE(b.sim.Model().ptt);
    EXPECT_EQ(b.state.FreqIQ, 12000);
}

TEST(TransmitSequence, WithThePortClosedThePttEndsAtOnceWithTheBox) {
    OPEN_SEQUENCE_BENCH(b);
    CloseSerial(b.state, b.link);
    const auto start = std::chrono::steady_clock::now();
    b.seq.TogglePtt();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(b.state.Transmitting);
    EXPECT_TRUE(b.lines.empty());
    EXPECT_EQ(b.events.back(), std::string("box ") + kTxOutOfRangeText);
    EXPECT_EQ(b.wave.LastIn()->Device, 0u);
}

// A device of the transmit pair that does not open: the radio, told nothing yet, is sent
// nothing; the device's own box says why.
TEST(TransmitSequence, ATransmitDeviceThatDoesNotOpenLeavesTheRadioUnkeyedAndReceiving) {
    const std::string reason = std::string(kReasonLineText) + kOpenRefusedReason;
    const std::string kMicrophoneBox = "Can not open the recoding device" + reason;
    const std::string kOutputBox = "Can not open the play device" + reason;
    // The microphone or the I/Q output fails, or there is no dialog to open anything: no capture
    // device, so no block polls the link; the link's own polls still end every wait.
    enum class Fails { Microphone, Output, NoDialog };
    struct Case {
        const char* name;
        Fails fails;
        bool tune;
        Events boxes;
    } cases[] = {
        {"microphone fails", Fails::Microphone, false, {kMicrophoneBox}},
        {"I/Q output fails", Fails::Output, false, {kOutputBox}},
        {"no dialog", Fails::NoDialog, false, {}},
        {"microphone fails for the tuner", Fails::Microphone, true, {kMicrophoneBox}},
        {"I/Q output fails for the tuner", Fails::Output, true, {kOutputBox}},
        {"no dialog for the tuner", Fails::NoDialog, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_SEQUENCE_BENCH(b);
        if (c.fails == Fails::Microphone)
            b.wave.FailInOpen = {1};
        else if (c.fails == Fails::Output)
            b.wave.FailOutOpen = {1};
        else
            b.haveChoosers = false;
        const auto start = std::chrono::steady_clock::now();
        if (c.tune)
            b.seq.StartTuneClick();
        else
            b.seq.TogglePtt();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_EQ(b.lines, Events{});
        EXPECT_EQ(b.notifier.Texts(), c.boxes);
        EXPECT_FALSE(b.sim.Model().ptt);
        EXPECT_EQ(b.sim.Model().tunerRuns, 0);
        EXPECT_FALSE(b.shared.TuneLock);
        EXPECT_EQ(b.state.RadioMode, b.state.Mode);
        // The receive pair, where a dialog opens it.
        EXPECT_EQ(b.devices.WaveIn.IsOpen(), c.fails != Fails::NoDialog);
        for (bool on : b.enabled)
            EXPECT_TRUE(on);
        // The next click, with the device back, keys and sends the whole sequence.
        b.wave.FailInOpen.clear();
        b.wave.FailOutOpen.clear();
        b.haveChoosers = true;
        b.seq.TogglePtt();
        EXPECT_EQ(b.lines, (Events{"AL~RW_PWR00", "AL~RW_RXF14200000", "AL~RW_PTT01"}));
        b.seq.TogglePtt();
        EXPECT_EQ(b.lines.size(), 6u);
    }
}

TEST(TransmitSequence, APttClickInsideASequenceOrWhileClosingDoesNothing) {
    OPEN_SEQUENCE_BENCH(b);
    int nested = 0;
    b.onPump = [&] {
        if (nested++ == 0) {
            b.seq.TogglePtt();
            b.seq.StartTuneClick();
        }
    };
    b.seq.TogglePtt();
    b.onPump = nullptr;
    EXPECT_TRUE(b.state.Transmitting);
    EXPECT_EQ(b.lines.size(), 3u);
    b.seq.StartTuneClick(); // TUNE while transmitting
    EXPECT_EQ(b.lines.size(), 3u);
    b.closing = true;
    b.seq.TogglePtt();
    EXPECT_TRUE(b.state.Transmitting);
    EXPECT_EQ(b.lines.size(), 3u);
}

TEST(TransmitSequence, ATunerRunInUsbSendsACarrierInCwAndRestoresTheReceiver) {
    OPEN_SEQUENCE_BENCH(b);
    b.state.Mode = b.state.RadioMode = MODE_USB;
    bool carrierDuringRun = false, seen = false;
    b.onPump = [&] {
        if (!seen && !b.lines.empty() && b.lines.back() == "AL~RS_TUN")
            seen = carrierDuringRun = b.state.Transmitting && b.state.RadioMode == MODE_CW &&
                                      b.state.KeyLevel == kCwKeyDownLevel && b.shared.TuneLock &&
                                      b.wave.LastIn()->Device == 1u;
    };
    b.seq.StartTuneClick();
    EXPECT_TRUE(carrierDuringRun);
    EXPECT_EQ(b.lines, (Events{"AL~RW_RFM02", "AL~RW_RXF14200000", "AL~RS_TUN", "AL~RW_RFM00",
                               "AL~RW_RFG03", "AL~RW_RXF14212000"}));
    EXPECT_EQ(b.sim.Model().tunerRuns, 1);
    EXPECT_FALSE(b.state.Transmitting);
    EXPECT_EQ(b.state.RadioMode, MODE_USB);
    EXPECT_EQ(b.state.KeyLevel, 0.0);
    EXPECT_EQ(b.state.FreqIQ, -12000);
    EXPECT_EQ(b.state.FreqVesk, 14212000);
    EXPECT_FALSE(b.shared.TuneLock);
    EXPECT_FALSE(b.shared.TxIndicator);
    for (bool on : b.enabled)
        EXPECT_TRUE(on);
    // The first step disables the key with the rest; the PTT look is never touched.
    EXPECT_EQ(b.events[4], "off CwKey");
    for (const std::string& e : b.events)
        EXPECT_NE(e.rfind("glyph", 0), 0u) << e;
    EXPECT_EQ(b.wave.LastIn()->Device, 0u);
}

// Follow-the-mouse tuning is off while the radio transmits or tunes, so a pointer moved over
// the displays cannot move the receiver under a keyed radio.
TEST(TransmitSequence, TransmitAndTuneBothSwitchFollowTheMouseTuningOff) {
    for (const TStart& s : kStarts) {
        SCOPED_TRACE(s.name);
        OPEN_SEQUENCE_BENCH(b);
        b.state.DragTune = true;
        bool offWhileKeyed = false;
        b.onPump = [&] {
            if (b.sim.Model().ptt || b.sim.Model().tunerRuns > 0)
                offWhileKeyed = !b.state.DragTune;
        };
        (b.seq.*s.start)();
        EXPECT_TRUE(offWhileKeyed);
        EXPECT_FALSE(b.state.DragTune);
        if (b.state.Transmitting)
            b.seq.TogglePtt();
    }
}

TEST(TransmitSequence, TheTunerWaitEndsAtItsAnswerOrAfterSixHundredAndOnePolls) {
    struct Case {
        const char* name;
        TSimAction tuner;
        int minPolls, maxPolls;
    } cases[] = {
        {"answer after 500 polls", TSimAction::Reply("OK", 500), 495, 510},
        {"silence", TSimAction::Quiet(), 601, 601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_SEQUENCE_BENCH(b);
        b.sim.Script(TSimAction::Reply("OK"));
        b.sim.Script(TSimAction::Reply("OK"));
        b.sim.Script(c.tuner);
        int endPoll = -1; // the poll that ended the tuner's exchange
        b.onPump = [&] {
            if (endPoll < 0 && !b.lines.empty() && b.lines.back() == "AL~RS_TUN" &&
                !b.state.ComBusy)
                endPoll = b.polls;
        };
        b.seq.StartTuneClick();
        ASSERT_EQ(b.lines.size(), 6u);
        ASSERT_EQ(b.lines[2], "AL~RS_TUN");
        const int polls = endPoll - b.pollsAtLine[2];
        EXPECT_GE(polls, c.minPolls);
        EXPECT_LE(polls, c.maxPolls);
        EXPECT_EQ(b.lines[3], "AL~RW_RFM00");
    }
}

// A quit (a termination signal or a close of the window) while a sequence waits for a slow
// radio: the waits give up within the quit budget, the lines that put the radio back still go
// out in order, and the carrier stops before any of them.
TEST(TransmitSequence, AQuitWhileASequenceWaitsForASlowRadioEndsItPromptly) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        bool tune;
        std::vector<TSimAction> script; // the radio's answers to the first lines
        std::string quitAfter;          // the line after which the quit comes, one second later
        Events lines;
    } cases[] = {
        {"tuner answering after 20 s",
         true,
         {TSimAction::Reply("OK"), TSimAction::Reply("OK"), TSimAction::Reply("OK", 400)},
         "AL~RS_TUN",
         {"AL~RW_RFM02", "AL~RW_RXF14200000", "AL~RS_TUN", "AL~RW_RFM00", "AL~RW_RFG03",
          "AL~RW_RXF14212000"}},
        {"tuner with a radio answering its mode line after 3 s",
         true,
         {TSimAction::Reply("OK", 60)},
         "AL~RW_RFM02",
         {"AL~RW_RFM02", "AL~RW_RFM00", "AL~RW_RFG03", "AL~RW_RXF14212000"}},
        {"PTT with a radio answering after 3 s",
         false,
         {TSimAction::Reply("OK", 60)},
         "AL~RW_PWR00",
         {"AL~RW_PWR00", "AL~RW_PTT00", "AL~RW_RFG03", "AL~RW_RXF14212000"}},
        // The quit comes while the transmit dial waits: the radio is never keyed.
        {"PTT with a transmit dial answered after 3 s",
         false,
         {TSimAction::Reply("OK"), TSimAction::Reply("OK", 60)},
         "AL~RW_RXF14200000",
         {"AL~RW_PWR00", "AL~RW_RXF14200000", "AL~RW_PTT00", "AL~RW_RFG03", "AL~RW_RXF14212000"}},
        // The quit comes while the tuner's dial waits: no tuner run starts.
        {"tuner run with a dial answered after 3 s",
         true,
         {TSimAction::Reply("OK"), TSimAction::Reply("OK", 60)},
         "AL~RW_RXF14200000",
         {"AL~RW_RFM02", "AL~RW_RXF14200000", "AL~RW_RFM00", "AL~RW_RFG03", "AL~RW_RXF14212000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_SEQUENCE_BENCH(b);
        b.state.Mode = b.state.RadioMode = MODE_USB;
        for (const TSimAction& a : c.script)
            b.sim.Script(a);
        // One block every 50 ms, as the sound card gives them.
        b.serialHost.Rest = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
        b.serialHost.Abandoned = [&] { return b.closing; };
        Clock::time_point quitAt{}, pausedAt{};
        std::size_t eventsAtQuit = 0;
        b.wave.Note = [&](const std::string& e) {
            b.Note(e);
            if (b.closing && e == "out pause" && pausedAt == Clock::time_point{})
                pausedAt = Clock::now();
        };
        bool carrierAfterPause = false;
        b.onPump = [&] {
            if (pausedAt != Clock::time_point{} && b.state.KeyLevel != 0.0)
                carrierAfterPause = true;
            if (!b.closing && !b.lines.empty() && b.lines.back() == c.quitAfter &&
                b.polls - b.pollsAtLine.back() >= 20) {
                b.closing = true;
                quitAt = Clock::now();
                eventsAtQuit = b.events.size();
            }
        };
        if (c.tune)
            b.seq.StartTuneClick();
        else
            b.seq.TogglePtt();
        const auto took = Clock::now() - quitAt;
        ASSERT_TRUE(b.closing);
        EXPECT_LT(took, std::chrono::milliseconds(1500));
        // The carrier stops at once: the answer the quit came inside is not waited for.
        EXPECT_LT(pausedAt - quitAt, std::chrono::milliseconds(300));
        EXPECT_EQ(b.lines, c.lines);
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_EQ(b.state.KeyLevel, 0.0);
        EXPECT_FALSE(carrierAfterPause) << "the carrier outlived the pause of the output";
        EXPECT_FALSE(b.sim.Model().ptt);
        EXPECT_EQ(b.sim.Model().tunerRuns, c.tune && c.quitAfter == "AL~RS_TUN" ? 1 : 0);
        // After the quit: the first line that puts the radio back goes before any command to a
        // device (the output is paused after it), and no transmit block is queued any more.
        const Events after(b.events.begin() + static_cast<long>(eventsAtQuit), b.events.end());
        const auto pause = std::find(after.begin(), after.end(), "out pause");
        const auto firstLine = std::find_if(after.begin(), after.end(), [](const std::string& e) {
            return e.rfind("TX:", 0) == 0;
        });
        EXPECT_TRUE(firstLine < pause);
        const auto rxOpen = std::find(after.begin(), after.end(), "out open 0");
        EXPECT_EQ(std::find(after.begin(), rxOpen, "out write"), rxOpen);
    }
}

TEST(TransmitSequence, ATunerRunOnADialTheRadioCannotTakeSkipsTheTuner) {
    OPEN_SEQUENCE_BENCH(b);
    b.state.FreqVesk = 20000; // a dial below the radio's range: operating frequency 8000 Hz
    b.seq.StartTuneClick();
    EXPECT_EQ(b.lines, (Events{"AL~RW_RFM02", "AL~RW_RFM00", "AL~RW_RFG03"}));
    EXPECT_EQ(b.sim.Model().tunerRuns, 0);
    EXPECT_EQ(b.events.back(), std::string("box ") + kTxOutOfRangeText);
    EXPECT_FALSE(b.state.Transmitting);
    EXPECT_EQ(b.state.RadioMode, MODE_USB);
}

TEST(TransmitSequence, TheCwKeyKeysWhileHeldAndLetsGoOnReleaseOrWhenTheMouseIsLost) {
    OPEN_SEQUENCE_BENCH(b);
    b.state.Mode = b.state.RadioMode = MODE_CW;
    b.seq.TogglePtt();
    ASSERT_TRUE(b.state.Transmitting);
    EXPECT_EQ(b.events.back(), "key 1");
    for (bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "mouse lost" : "released");
        b.events.clear();
        b.seq.Image6MouseDown();
        EXPECT_EQ(b.state.KeyLevel, kCwKeyDownLevel);
        if (lost)
            b.seq.KeyLost();
        else
            b.seq.Image6MouseUp();
        EXPECT_EQ(b.state.KeyLevel, 0.0);
        EXPECT_EQ(b.events,
                  (lost ? Events{"key 2", "key 1", "panel white"} : Events{"key 2", "key 1"}));
    }
    b.state.KeyLevel = kCwKeyDownLevel; // a carrier left on is ended by the unkeying
    b.seq.TogglePtt();
    EXPECT_EQ(b.state.KeyLevel, 0.0);
    EXPECT_EQ(b.events.back(), "key 0");
}

TEST(TransmitSequence, InUsbOnlyTheKeyPanelsBorderSetsTheKeyLevel) {
    OPEN_SEQUENCE_BENCH(b);
    b.seq.TogglePtt();
    ASSERT_TRUE(b.state.Transmitting);
    b.events.clear();
    b.seq.Image6MouseDown();
    EXPECT_EQ(b.state.KeyLevel, 0.0);
    b.seq.Panel3MouseDown();
    EXPECT_EQ(b.state.KeyLevel, kCwKeyDownLevel);
    b.seq.Panel3MouseUp();
    EXPECT_EQ(b.state.KeyLevel, 0.0);
    EXPECT_EQ(b.events, (Events{"panel red", "panel white"}));
    // Receiving, nothing keys at all.
    b.seq.TogglePtt();
    b.seq.Panel3MouseDown();
    b.seq.Image6MouseDown();
    EXPECT_EQ(b.state.KeyLevel, 0.0);
}

TEST(TransmitSequence, AnExceptionInsideASequenceStopsTheAudioAndUnkeysTheRadio) {
    struct Case {
        const char* name;
        bool inTheWait; // thrown by a block inside the wait for the PTT answer
    } cases[] = {{"chooser of the microphone", false}, {"block while keying", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_SEQUENCE_BENCH(b);
        if (c.inTheWait) {
            b.onPump = [&, thrown = false]() mutable {
                if (!thrown && !b.lines.empty() && b.lines.back() == "AL~RW_PTT01" &&
                    b.sim.Model().ptt) {
                    thrown = true;
                    throw std::runtime_error("block");
                }
            };
        } else {
            b.onChoose = [](const char* which) {
                if (std::string(which) == "tx in")
                    throw std::runtime_error("chooser");
            };
        }
        EXPECT_THROW(b.seq.TogglePtt(), std::runtime_error);
        b.onPump = nullptr;
        b.onChoose = nullptr;
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_EQ(b.state.KeyLevel, 0.0);
        EXPECT_FALSE(b.seq.Running());
        EXPECT_FALSE(b.shared.TuneLock);
        ASSERT_FALSE(b.lines.empty());
        EXPECT_EQ(b.lines.back(), "AL~RW_PTT00");
        for (int i = 0; i < 50 && b.sim.Model().ptt; ++i)
            b.Pump();
        EXPECT_FALSE(b.sim.Model().ptt);
        EXPECT_EQ(b.wave.LastIn()->Device, 0u); // receiving again
        EXPECT_EQ(b.wave.LastOut()->Device, 0u);
    }
}

TEST(TransmitSequence, APortThatVanishesWhileTransmittingEndsTheTransmitAudio) {
    OPEN_SEQUENCE_BENCH(b);
    b.seq.TogglePtt();
    ASSERT_TRUE(b.state.Transmitting);
    b.sim.Hangup();
    for (int i = 0; i < 5 && b.state.ComOpen; ++i)
        b.Pump();
    ASSERT_FALSE(b.state.ComOpen);
    b.events.clear();
    b.seq.CheckLinkWhileTransmitting();
    EXPECT_FALSE(b.state.Transmitting);
    EXPECT_EQ(b.wave.LastIn()->Device, 0u);
    EXPECT_EQ(b.wave.LastOut()->Device, 0u);
    EXPECT_EQ(b.EventsFrom("out close").size(), 13u); // closed, reopened, receiving look
    EXPECT_TRUE(b.lines.size() == 3u);                // nothing reaches a vanished port
    b.events.clear();
    b.seq.CheckLinkWhileTransmitting(); // receiving: nothing more
    EXPECT_TRUE(b.events.empty());
}

// A transmit output whose writes fail: from its open (it takes nothing), in the last block of
// its silence (the radio is told nothing before it has taken all of it), after its silence
// (before the keying line), while the keying line waits for a slow radio, or while the radio is
// keyed, for PTT, a tuner run and a held CW key. The radio is never keyed on a failed output and
// never left keyed: it goes back to receive at the first look after the failure (the unkeying
// line within two polls of it), and a box names the device.
TEST(TransmitSequence, ATransmitOutputThatFailsNeverLeavesTheRadioKeyed) {
    enum class Start { Ptt, Tune, CwKey };
    constexpr std::uint64_t kSilence = kTxSilenceBlocks * kFramesPerBlock;
    constexpr std::uint64_t kKeyed = 40 * kFramesPerBlock; // well after the keying
    constexpr std::uint64_t kLastSilentBlock = kSilence - kFramesPerBlock;
    // Inside the wait for the keying line's answer, which comes after 3 s (60 polls).
    constexpr std::uint64_t kKeying = kSilence + 12 * kFramesPerBlock;
    constexpr int kSlowAnswerPolls = 60;
    const Events txPtt = {"AL~RW_PWR00", "AL~RW_RXF14200000"};
    const Events txTune = {"AL~RW_RFM02", "AL~RW_RXF14200000"};
    struct Case {
        const char* name;
        Start start;
        std::uint64_t failAfter; // frames of the output's clock
        Events lines;
        const char* box;
        bool slowPtt = false; // the radio answers the keying line after 3 s
    } cases[] = {
        {"PTT, fails at open", Start::Ptt, 0, {}, kTxOutputFailedText},
        {"PTT, fails in the last block of its silence",
         Start::Ptt,
         kLastSilentBlock,
         {},
         kTxOutputFailedText},
        {"PTT, fails after the silence", Start::Ptt, kSilence,
         Concat(txPtt, {"AL~RW_PTT00", "AL~RW_RXF14212000"}), kTxOutputFailedText},
        {"PTT, fails while the keying line waits for a slow radio", Start::Ptt, kKeying,
         Concat(txPtt, {"AL~RW_PTT01", "AL~RW_PTT00", "AL~RW_RFG03", "AL~RW_RXF14212000"}),
         kTxOutputLostText, true},
        {"PTT, fails while keyed", Start::Ptt, kKeyed,
         Concat(txPtt, {"AL~RW_PTT01", "AL~RW_PTT00", "AL~RW_RFG03", "AL~RW_RXF14212000"}),
         kTxOutputLostText},
        {"TUNE, fails at open", Start::Tune, 0, {}, kTxOutputFailedText},
        {"TUNE, fails in the last block of its silence",
         Start::Tune,
         kLastSilentBlock,
         {},
         kTxOutputFailedText},
        {"TUNE, fails after the silence", Start::Tune, kSilence,
         Concat(txTune, {"AL~RW_RFM00", "AL~RW_RFG03", "AL~RW_RXF14212000"}), kTxOutputFailedText},
        {"TUNE, fails while the tuner runs", Start::Tune, kKeyed,
         Concat(txTune, {"AL~RS_TUN", "AL~RW_RFM00", "AL~RW_RFG03", "AL~RW_RXF14212000"}),
         kTxOutputLostText},
        {"CW key held, fails while keyed", Start::CwKey, kKeyed,
         Concat(txPtt, {"AL~RW_PTT01", "AL~RW_PTT00", "AL~RW_RFG03", "AL~RW_RXF14212000"}),
         kTxOutputLostText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPEN_SEQUENCE_BENCH(b);
        b.state.Mode = b.state.RadioMode = c.start == Start::CwKey ? MODE_CW : MODE_USB;
        b.state.TxOutput = "Fake playback 2";
        b.wave.FailOutWritesAfter[1] = c.failAfter;
        if (c.start == Start::Tune && c.failAfter == kKeyed) {
            b.sim.Script(TSimAction::Reply("OK"));
            b.sim.Script(TSimAction::Reply("OK"));
            b.sim.Script(TSimAction::Reply("OK", 200)); // a tuner far slower than the failure
        }
        if (c.slowPtt) {
            b.sim.Script(TSimAction::Reply("OK"));
            b.sim.Script(TSimAction::Reply("OK"));
            b.sim.Script(TSimAction::Reply("OK", kSlowAnswerPolls));
        }
        int failedAt = -1;  // the poll at which the output's failure first showed
        int stoppedAt = -1; // the first poll after it with no transmission and no carrier
        b.onPump = [&] {
            if (failedAt < 0 && b.devices.WaveOut.Status().WriteError != MMSYSERR_NOERROR)
                failedAt = b.polls;
            if (failedAt >= 0 && stoppedAt < 0 && !b.state.Transmitting && b.state.KeyLevel == 0.0)
                stoppedAt = b.polls;
        };
        if (c.start == Start::Tune) {
            b.seq.StartTuneClick();
        } else {
            b.seq.TogglePtt();
            if (c.start == Start::CwKey && b.state.Transmitting) {
                b.seq.Image6MouseDown();
                ASSERT_EQ(b.state.KeyLevel, kCwKeyDownLevel);
            }
            // The window looks once per block.
            for (int i = 0; i < 100 && b.state.Transmitting; ++i) {
                b.Pump();
                b.seq.CheckOutputWhileTransmitting();
            }
        }
        ASSERT_GE(failedAt, 0);
        if (c.box == kTxOutputLostText) { // the carrier and the keying end at the next look
            EXPECT_LE(stoppedAt - failedAt, 1);
            const auto unkey = std::find(b.lines.begin(), b.lines.end(), "AL~RW_PTT00");
            if (unkey != b.lines.end()) {
                EXPECT_LE(
                    b.pollsAtLine[static_cast<std::size_t>(unkey - b.lines.begin())] - failedAt, 2);
            }
        }
        EXPECT_EQ(b.lines, c.lines);
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_EQ(b.state.KeyLevel, 0.0);
        EXPECT_FALSE(b.sim.Model().ptt);
        EXPECT_EQ(b.state.RadioMode, b.state.Mode);
        EXPECT_FALSE(b.shared.TuneLock);
        EXPECT_FALSE(b.shared.TxIndicator);
        EXPECT_EQ(b.events.back(), std::string("box ") + c.box + "Fake playback 2");
        EXPECT_EQ(b.wave.LastIn()->Device, 0u); // receiving again
        EXPECT_EQ(b.wave.LastOut()->Device, 0u);
        for (bool on : b.enabled)
            EXPECT_TRUE(on);
    }
}

// A quit while the transmit output takes its silence (here it takes nothing: its clock stands):
// the wait for it ends at once, not at its bound, and the radio is told nothing.
TEST(TransmitSequence, AQuitWhileTheOutputTakesItsSilenceEndsTheWaitAtOnce) {
    for (const TStart& s : kStarts) {
        SCOPED_TRACE(s.name);
        OPEN_SEQUENCE_BENCH(b);
        b.onChoose = [&](const char* which) {
            if (std::string(which) == "tx in") {
                b.clockStands = true;
                b.closing = true;
            }
        };
        const auto start = std::chrono::steady_clock::now();
        (b.seq.*s.start)();
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(kTxOutputTakeMs / 2));
        EXPECT_TRUE(b.lines.empty());
        EXPECT_TRUE(b.notifier.Calls.empty());
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_EQ(b.wave.LastOut()->Device, 0u); // receiving again
    }
}

// A sync of the radio with the window (after a file played) waits for a slow radio: a PTT or
// TUNE click inside that wait neither keys nor tunes, and a sync asked for inside a transmit
// sequence's wait sends nothing, so the radio always transmits in the mode the window shows.
TEST(TransmitSequence, NoKeyingOrSyncRunsInsideTheWaitsOfAnother) {
    {
        SCOPED_TRACE("PTT and TUNE inside the sync");
        OPEN_SEQUENCE_BENCH(b);
        b.sim.Script(TSimAction::Reply("OK", 30));
        bool clicked = false;
        b.onPump = [&] {
            if (!clicked && !b.lines.empty()) {
                clicked = true;
                b.seq.TogglePtt();
                b.seq.StartTuneClick();
            }
        };
        SendChangedRadioState(b.state, b.shared, b.link);
        b.DrainLines();
        ASSERT_TRUE(clicked);
        EXPECT_EQ(b.lines, (Events{"AL~RW_RXF14212000", "AL~RW_RFG03", "AL~RW_RFM00"}));
        EXPECT_FALSE(b.state.Transmitting);
        EXPECT_FALSE(b.state.RadioSequence);
        b.onPump = nullptr;
        b.seq.TogglePtt(); // once the sync is done, PTT keys again
        EXPECT_TRUE(b.state.Transmitting);
    }
    {
        SCOPED_TRACE("a sync inside the tuner's switch, before it transmits");
        OPEN_SEQUENCE_BENCH(b);
        b.state.RadioTold = {b.state.FreqVesk, b.state.RF_GAIN, MODE_USB};
        bool synced = false;
        b.onPump = [&] {
            if (!synced && b.seq.Running() && b.state.RadioMode == MODE_CW &&
                !b.state.Transmitting) {
                synced = true;
                SendChangedRadioState(b.state, b.shared, b.link);
            }
        };
        b.seq.StartTuneClick();
        ASSERT_TRUE(synced);
        EXPECT_EQ(b.lines, (Events{"AL~RW_RFM02", "AL~RW_RXF14200000", "AL~RS_TUN", "AL~RW_RFM00",
                                   "AL~RW_RFG03", "AL~RW_RXF14212000"}));
    }
}

} // namespace
