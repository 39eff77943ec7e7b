#include "radio/radio_commands.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<const char*, kModeCount> kModeCodes = {
    "04", // AM
    "05", // FM
    "02", // CW
    "01", // LSB
    "00", // USB
};

std::string WithDigits(std::string_view prefix, int value, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", width, value);
    return std::string(prefix) + digits + "\r\n";
}

} // namespace

std::optional<std::string> DialFreqLine(int hz) {
    if (hz < kFreqVeskMin || hz > kFreqVeskMax || hz % 10 != 0)
        return std::nullopt;
    return WithDigits(kDialPrefix, hz, 8);
}

std::optional<std::string> RfGainLine(int gain) {
    if (gain < 0 || gain >= kRfGainCount)
        return std::nullopt;
    return WithDigits(kRfGainPrefix, gain, 1);
}

std::optional<std::string> TxPowerLine(int power) {
    if (power < 0 || power >= kTxPwrCount)
        return std::nullopt;
    return WithDigits(kTxPowerPrefix, power, 1);
}

const char* RadioModeCode(int radioMode) {
    if (radioMode < 0 || radioMode >= kModeCount)
        return kModeCodes[MODE_AM];
    return kModeCodes[static_cast<std::size_t>(radioMode)];
}

std::string ModeLine(int radioMode) {
    return std::string(kModePrefix) + RadioModeCode(radioMode) + "\r\n";
}

namespace {

constexpr const char* kDialTask = "dial";

// The pending dial: the dial the window holds when the link is free, held while transmitting.
bool SendPendingDial(MainWindowState& s, TSerialLink& link) {
    if (s.Transmitting)
        return false;
    if (const auto dial = DialFreqLine(s.FreqVesk); dial && SendCommand(s, link, *dial))
        s.RadioTold.Dial = s.FreqVesk;
    return true;
}

} // namespace

bool RadioHeld(const MainWindowState& s) {
    return s.RawPlayFile != nullptr;
}

bool DialPending(const TSerialLink& link) {
    return link.WhenFree.Run && link.WhenFree.Tag == kDialTask;
}

bool SendDialFreq(MainWindowState& s, TSharedState& shared, TSerialLink& link, int hz) {
    if (hz < kFreqVeskMin || hz > kFreqVeskMax)
        return false;
    const int n = hz - hz % 10;
    const int rest = hz - n;
    if (s.Transmitting)
        shared.TxCarrierOffset = kTxCarrierHz + rest;
    else
        s.FreqIQ += rest;
    if (RadioHeld(s)) {
        if (!s.Transmitting)
            s.FreqVesk = n;
        return true;
    }
    const bool busy = s.ComBusy;
    const bool sent = SendCommand(s, link, *DialFreqLine(n));
    if (sent)
        s.RadioTold.Dial = n;
    if (sent && DialPending(link))
        link.WhenFree = {}; // the newer dial went out itself
    if (!s.Transmitting) {
        s.FreqVesk = n;
        if (!sent && busy && s.ComOpen)
            link.WhenFree = {kDialTask, [&s, &link] { return SendPendingDial(s, link); }};
    }
    return true;
}

bool SendRfGain(MainWindowState& s, TSerialLink& link, int gain) {
    if (s.Transmitting || RadioHeld(s))
        return false;
    const auto line = RfGainLine(gain);
    if (!line)
        return false;
    // Recorded only when sent; after the callers' wait only a closed port refuses: it forgot all.
    if (SendCommand(s, link, *line))
        s.RadioTold.RfGain = gain;
    return true;
}

bool SendMode(MainWindowState& s, TSerialLink& link) {
    if (RadioHeld(s))
        return true;
    WaitComIdle(s, link);
    if (RadioHeld(s))
        return true; // a file started inside the wait
    // The mode is read after the wait: a handler that ran inside it may have changed the mode
    // and sent it already, and the radio must end in the mode the window shows.
    // Recorded only when sent; after the wait only a closed port refuses, which forgot all.
    if (SendCommand(s, link, ModeLine(s.RadioMode)))
        s.RadioTold.Mode = s.RadioMode;
    return true;
}

bool SendTxPower(MainWindowState& s, TSerialLink& link, int power) {
    const auto line = TxPowerLine(power);
    return line && !RadioHeld(s) && SendCommand(s, link, *line);
}

bool SendPtt(MainWindowState& s, TSerialLink& link, bool on) {
    return SendCommand(s, link, on ? kPttOnLine : kPttOffLine);
}

bool SendTune(MainWindowState& s, TSerialLink& link) {
    if (!SendCommand(s, link, kTuneLine))
        return false;
    link.ReplyWait = kTunerReplyPreset;
    return true;
}

void SendRadioState(MainWindowState& s, TSharedState& shared, TSerialLink& link) {
    // Each step waits for the link first; a program that is ending leaves the rest out. Nothing
    // inside the waits of a transmit or tune sequence.
    if (link.Host->WaitsAbandoned() || s.RadioSequence)
        return;
    TFlagScope sequence(s.RadioSequence);
    // A radio on this port may still transmit: a run that crashed, was killed or lost its
    // power while keyed never unkeyed it. The window shows receive, so the radio is unkeyed
    // before anything else. The line carries nothing of a playing file's, so it goes out while
    // one plays too; the rest then waits for the playback's stop.
    WaitComIdle(s, link);
    SendPtt(s, link, false);
    if (link.Host->WaitsAbandoned() || RadioHeld(s))
        return;
    WaitComIdle(s, link);
    SendDialFreq(s, shared, link, s.FreqVesk);
    if (link.Host->WaitsAbandoned())
        return;
    WaitComIdle(s, link);
    SendRfGain(s, link, s.RF_GAIN);
    if (link.Host->WaitsAbandoned())
        return;
    SendMode(s, link);
}

void SendChangedRadioState(MainWindowState& s, TSharedState& shared, TSerialLink& link) {
    // Each value is compared again after its wait: a handler that ran inside it may have sent
    // it already, or started another file, whose values the radio must never get.
    if (s.RadioSequence)
        return; // inside the waits of a transmit or tune sequence, which ends on receive itself
    TFlagScope sequence(s.RadioSequence);
    const auto mayWait = [&] { return s.ComOpen && !s.Transmitting && s.RawPlayFile == nullptr; };
    const auto ready = [&](auto differs) {
        if (!mayWait() || !differs() || link.Host->WaitsAbandoned())
            return false;
        WaitComIdle(s, link);
        return mayWait() && differs();
    };
    if (ready([&] { return s.RadioTold.Dial != s.FreqVesk; }))
        SendDialFreq(s, shared, link, s.FreqVesk);
    if (ready([&] { return s.RadioTold.RfGain != s.RF_GAIN; }))
        SendRfGain(s, link, s.RF_GAIN);
    if (ready([&] { return s.RadioTold.Mode != s.RadioMode; }))
        SendMode(s, link);
}
