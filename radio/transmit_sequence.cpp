#include "radio/transmit_sequence.h"

#include <array>
#include <utility>

#include "radio/radio_commands.h"

namespace {

// The controls a sequence disables, in the order it disables them; the tuner run adds the key.
constexpr std::array<TSequenceControl, 6> kSequenceControls = {
    TSequenceControl::Ptt,  TSequenceControl::RawRecord, TSequenceControl::RawPlay,
    TSequenceControl::Tune, TSequenceControl::Recentre,  TSequenceControl::SpeakerReset,
};

// One block of stereo silence, queued ahead of the first transmit block.
const std::array<std::int16_t, kBlockSamples> kSilentBlock{};

} // namespace

TTransmitSequence::TTransmitSequence(MainWindowState& state, TSharedState& shared,
                                     TSerialLink& link, TSoundDevices& devices, ITransmitHost& host)
    : state_(state), shared_(shared), link_(link), devices_(devices), host_(host) {}

template <class F> void TTransmitSequence::Guarded(F&& sequence) {
    // Nothing keys or tunes inside the waits of another run of radio lines (a sync of the radio
    // after a file played, say): the radio always transmits in the mode the window shows.
    if (running_ || state_.RadioSequence || host_.ProgramClosing())
        return;
    TFlagScope running(running_);
    TFlagScope radio(state_.RadioSequence);
    try {
        sequence();
    } catch (...) {
        EmergencyReceive();
        throw;
    }
}

bool TTransmitSequence::TxOutputMissing() {
    if (devices_.DevicesLost()) {
        host_.ShowError(kSoundDevicesLostText);
        return true;
    }
    IDeviceChoosers* choosers = host_.Choosers();
    const std::string missing = choosers != nullptr ? choosers->MissingTxOutput() : std::string();
    if (missing.empty())
        return false;
    host_.ShowError(kTxOutputMissingText + missing);
    return true;
}

void TTransmitSequence::TogglePtt() {
    Guarded([this] {
        if (!state_.Transmitting && TxOutputMissing())
            return;
        state_.Transmitting = !state_.Transmitting;
        if (state_.Transmitting)
            TxOn();
        else
            TxOff();
    });
}

void TTransmitSequence::StartTuneClick() {
    if (state_.Transmitting)
        return;
    Guarded([this] {
        if (!TxOutputMissing())
            StartTune();
    });
}

void TTransmitSequence::SetLook(const TPttLook& look) {
    host_.SetPttFont(look.FontColour, look.FontSize);
    host_.SetPttGlyph(look.Glyph);
}

void TTransmitSequence::SetControls(bool enabled, bool withKey) {
    for (TSequenceControl c : kSequenceControls)
        host_.SetControlEnabled(c, enabled);
    if (withKey)
        host_.SetControlEnabled(TSequenceControl::CwKey, enabled);
}

void TTransmitSequence::WaitLink() {
    WaitComIdle(state_, link_);
}

void TTransmitSequence::ClearSpecHistory() {
    for (auto& trace : shared_.SpecHistory)
        trace.fill(0.0);
}

void TTransmitSequence::SwitchAudioToTx(bool tune) {
    // The speaker stops, and both receive devices close.
    devices_.PauseWaveOut();
    host_.ProcessMessages();
    ClearSpecHistory();
    devices_.CloseWaveOut();
    devices_.CloseWaveIn();
    host_.ProcessMessages();
    // A tuner run sends a steady carrier.
    if (tune) {
        state_.RadioMode = MODE_CW;
        state_.KeyLevel = kCwKeyDownLevel;
    }
    // The transmit output opens first and plays silence before the microphone starts.
    IDeviceChoosers* choosers = host_.Choosers();
    if (choosers != nullptr)
        choosers->ChooseTxOutput(true);
    if (devices_.WaveOut.IsOpen()) {
        for (int i = 0; i < kTxSilenceBlocks; ++i)
            devices_.WriteOutBuffer(kSilentBlock.data());
    }
    choosers = host_.Choosers(); // the dialog may have gone inside a box the chooser showed
    if (choosers != nullptr)
        choosers->ChooseTxInput(true);
}

bool TTransmitSequence::TransmitPairOpen() const {
    return devices_.WaveOut.IsOpen() && devices_.WaveIn.IsOpen();
}

void TTransmitSequence::SwitchAudioToRx() {
    devices_.CloseWaveOut();
    devices_.CloseWaveIn();
    host_.ProcessMessages();
    IDeviceChoosers* choosers = host_.Choosers();
    if (choosers != nullptr)
        choosers->ChooseRxOutput(true);
    // The receive chain leads its first audio with a block of silence.
    shared_.SpeakerWasOpen = false;
    choosers = host_.Choosers();
    if (choosers != nullptr)
        choosers->ChooseRxInput(true);
}

void TTransmitSequence::TxOn() {
    state_.KeyLevel = 0.0;
    shared_.TuneLock = true;
    SetLook(kPttSwitching);
    SetControls(false, false);

    // Audio first: the transmit output plays silence into the radio before it is keyed.
    SwitchAudioToTx(false);
    state_.DragTune = false;
    // Until the first radio line below, going back to receive sends the radio nothing.
    if (!TransmitPairOpen()) {
        // A transmit device did not open (its box has been shown): no keying without it. The
        // receive devices that do not open now (a sound server that has gone) are lost and come
        // back by themselves, without a box of their own.
        devices_.BeginLoss();
        state_.Transmitting = false;
        TxOff();
        return;
    }
    if (!OutputTakesData()) {
        // The output does not take its silence.
        devices_.BeginLoss();
        state_.Transmitting = false;
        TxOff();
        if (!host_.ProgramClosing())
            ShowOutputFailed(false);
        return;
    }

    // Then the radio: power, the operating frequency as the transmit dial, PTT on. When the
    // program is ending (a close or a termination signal came inside a wait), the radio is not
    // keyed and nothing more is sent before it is put back on receive.
    const auto endingNow = [this] {
        if (!host_.ProgramClosing())
            return false;
        state_.Transmitting = false;
        TxOff();
        return true;
    };
    WaitLink();
    radioTold_ = true;
    SendTxPower(state_, link_, shared_.TX_PWR);
    WaitLink();
    if (endingNow())
        return;
    if (!SendDialFreq(state_, shared_, link_, state_.OperatingFreq())) {
        // The radio would transmit on the receive dial: it is not keyed at all.
        RefusedPtt();
        return;
    }
    WaitLink();
    if (endingNow())
        return;
    if (OutputFailed()) {
        // The output failed after its silence: the radio is not keyed on it.
        devices_.BeginLoss();
        state_.Transmitting = false;
        TxOffWith(TRadioBack::NoRfGain);
        ShowOutputFailed(false);
        return;
    }
    const bool sent = SendPtt(state_, link_, true);
    const std::uint64_t exchange = link_.Exchange;
    WaitComIdle(state_, link_, [this] { return OutputFailed(); });
    if (OutputFailed()) {
        // It failed while the radio was keying: whatever the answer, the radio is unkeyed.
        devices_.BeginLoss();
        state_.Transmitting = false;
        TxOff();
        ShowOutputFailed(true);
        return;
    }
    // Only the answer to this very line counts: a command a nested handler wrote after it has
    // an answer of its own, and then the radio's state is not known.
    const bool keyed = sent && link_.Acknowledged && link_.Exchange == exchange;
    if (!keyed) {
        RefusedPtt();
        return;
    }
    SetLook(kPttTransmitting);
    host_.SetControlEnabled(TSequenceControl::Ptt, true);
    shared_.MeterPeak = 0;
    shared_.MeterPeakAge = 0;
    if (state_.RadioMode == MODE_CW)
        host_.SetKeyImage(kKeyUpImage);
    shared_.TxIndicator = true;
}

void TTransmitSequence::RefusedPtt() {
    // The radio did not take the keying: it is unkeyed and gets its receive dial back, but no
    // RF gain (it never left receive).
    state_.Transmitting = false;
    TxOffWith(TRadioBack::NoRfGain);
    host_.ShowError(kTxOutOfRangeText);
}

bool TTransmitSequence::OutputFailed() const {
    return devices_.WaveOut.Status().WriteError != MMSYSERR_NOERROR;
}

bool TTransmitSequence::OutputTakesData() {
    ISerialHost& host = *link_.Host;
    const std::int64_t end = host.NowMs() + kTxOutputTakeMs;
    for (;;) {
        const TWaveOutStatus status = devices_.WaveOut.Status();
        if (status.WriteError != MMSYSERR_NOERROR || !devices_.WaveOut.IsOpen())
            return false;
        if (status.BytesTaken >= static_cast<std::uint64_t>(kTxSilenceBlocks) * kBlockBytes)
            return true;
        if (host_.ProgramClosing() || host.NowMs() >= end)
            return false;
        host.ProcessMessages();
        host.Idle(1);
    }
}

void TTransmitSequence::ShowOutputFailed(bool whileKeyed) {
    const std::string name = state_.TxOutput.empty() ? kDefaultOutputText : state_.TxOutput;
    host_.ShowError((whileKeyed ? kTxOutputLostText : kTxOutputFailedText) + name +
                    std::exchange(inputLostNote_, {}));
}

void TTransmitSequence::CheckOutputWhileTransmitting() {
    if (!state_.Transmitting || running_ || host_.ProgramClosing())
        return;
    const bool output = OutputFailed();
    if (!output && !devices_.InputFailed())
        return;
    bool back = false;
    Guarded([this, &back] {
        // The receive devices that do not open now are lost too, and come back by themselves.
        devices_.BeginLoss();
        if (devices_.InputFailed())
            inputLostNote_ = host_.InputLost();
        state_.Transmitting = false;
        TxOff();
        back = true;
    });
    // Said once the sequence has ended, so that lost receive devices are opened again while
    // the box shows.
    if (!back)
        return;
    if (output)
        ShowOutputFailed(true);
    else
        ShowInputLost();
}

void TTransmitSequence::ShowInputLost() {
    host_.ShowError(kTxInputLostText +
                    (state_.TxInput.empty() ? kDefaultInputText : state_.TxInput) +
                    std::exchange(inputLostNote_, {}));
}

void TTransmitSequence::TxOff() {
    TxOffWith(TRadioBack::Full);
}

void TTransmitSequence::TxOffWith(TRadioBack back) {
    // The carrier and the transmit audio end at once, without a call to a device.
    state_.KeyLevel = 0.0;
    devices_.HoldOutput();
    SetLook(kPttSwitching);
    host_.SetControlEnabled(TSequenceControl::Ptt, false);
    ClearSpecHistory();

    // Radio first, before any command to a sound device (one that does not answer may hold
    // each command for a while): unkeyed; nothing to a radio that was told nothing of this
    // transmission.
    const bool told = radioTold_;
    radioTold_ = false;
    if (told) {
        WaitLink();
        SendPtt(state_, link_, false);
    }
    devices_.PauseWaveOut();
    host_.ProcessMessages();
    // Then its RF gain and the receive dial back.
    if (told) {
        if (back == TRadioBack::Full) {
            WaitLink();
            SendRfGain(state_, link_, state_.RF_GAIN);
        }
        WaitLink();
        SendDialFreq(state_, shared_, link_, state_.FreqVesk);
    }

    // Then the receive devices.
    SwitchAudioToRx();
    SetLook(kPttReceiving);
    SetControls(true, false);
    shared_.MeterPeak = 0;
    shared_.MeterPeakAge = 0;
    shared_.TuneLock = false;
    if (state_.RadioMode == MODE_CW)
        host_.SetKeyImage(kKeyIdleImage);
    shared_.TxIndicator = false;
    // A loss that began in this sequence is over once every receive device opened.
    devices_.SettleLoss();
}

void TTransmitSequence::StartTune() {
    TFlagScope tuning(tuning_);
    shared_.TuneLock = true;
    host_.SetControlEnabled(TSequenceControl::Ptt, false);
    host_.SetControlEnabled(TSequenceControl::Tune, false);
    host_.SetControlEnabled(TSequenceControl::Recentre, false);
    host_.SetControlEnabled(TSequenceControl::SpeakerReset, false);
    host_.SetControlEnabled(TSequenceControl::CwKey, false);
    host_.SetControlEnabled(TSequenceControl::RawRecord, false);
    host_.SetControlEnabled(TSequenceControl::RawPlay, false);

    // A steady carrier on the transmit pair; the radio goes to CW on the operating frequency.
    // Until the mode line below, going back to receive sends the radio nothing.
    SwitchAudioToTx(true);
    // Each failure of a transmit device below begins a loss before the receive devices come
    // back, so that those that do not open now are lost too, without a box of their own: the
    // one box, with the reason, comes once the window is back on receive.
    if (!TransmitPairOpen()) {
        devices_.BeginLoss();
        EndTune();
        return;
    }
    if (!OutputTakesData()) {
        // The output does not take its silence.
        devices_.BeginLoss();
        EndTune();
        if (!host_.ProgramClosing())
            ShowOutputFailed(false);
        return;
    }
    state_.DragTune = false;
    state_.Transmitting = true;
    shared_.TxIndicator = true;
    radioTold_ = true;
    SendMode(state_, link_);
    WaitLink();
    // The program is ending (a close or a signal came inside the wait for the mode line): no
    // tuner dial and no tuner run; the carrier stops at once.
    if (host_.ProgramClosing()) {
        EndTune();
        return;
    }
    if (!SendDialFreq(state_, shared_, link_, state_.OperatingFreq())) {
        // No tuner run on the receive dial.
        EndTune();
        host_.ShowError(kTxOutOfRangeText);
        return;
    }
    WaitLink();
    if (host_.ProgramClosing()) {
        // The program is ending: no tuner run is started.
        EndTune();
        return;
    }
    if (OutputFailed()) {
        // The output failed after its silence: no tuner run on it.
        devices_.BeginLoss();
        EndTune();
        ShowOutputFailed(false);
        return;
    }
    SendTune(state_, link_); // the exchange may take 601 polls; a quit ends the wait early
    // The reply is not looked at; a transmit device that fails ends the wait at once.
    WaitComIdle(state_, link_, [this] { return OutputFailed() || devices_.InputFailed(); });
    const bool outputFailed = OutputFailed();
    const bool inputFailed = !outputFailed && devices_.InputFailed();
    if (devices_.InputFailed())
        inputLostNote_ = host_.InputLost();
    if (outputFailed || inputFailed)
        devices_.BeginLoss();
    EndTune();
    if (outputFailed)
        ShowOutputFailed(true);
    else if (inputFailed)
        ShowInputLost();
}

void TTransmitSequence::EndTune() {
    // The carrier ends first, before anything waits, without a call to a device.
    state_.KeyLevel = 0.0;
    state_.Transmitting = false;
    devices_.HoldOutput();
    // The radio goes back to the mode the receiver shows, which may have been chosen during
    // the run, before any command to a sound device; nothing to a radio that was told nothing
    // of the run.
    state_.RadioMode = state_.Mode;
    const bool told = radioTold_;
    radioTold_ = false;
    if (told)
        SendMode(state_, link_);
    devices_.PauseWaveOut();
    host_.ProcessMessages();
    if (told) {
        WaitLink();
        SendRfGain(state_, link_, state_.RF_GAIN);
        WaitLink();
        SendDialFreq(state_, shared_, link_, state_.FreqVesk);
    }
    ClearSpecHistory();
    SwitchAudioToRx();
    host_.SetControlEnabled(TSequenceControl::Ptt, true);
    host_.SetControlEnabled(TSequenceControl::Tune, true);
    host_.SetControlEnabled(TSequenceControl::Recentre, true);
    host_.SetControlEnabled(TSequenceControl::SpeakerReset, true);
    host_.SetControlEnabled(TSequenceControl::RawRecord, true);
    host_.SetControlEnabled(TSequenceControl::RawPlay, true);
    shared_.MeterPeak = 0;
    shared_.MeterPeakAge = 0;
    shared_.TuneLock = false;
    shared_.TxIndicator = false;
    host_.SetControlEnabled(TSequenceControl::CwKey, true);
    devices_.SettleLoss();
}

void TTransmitSequence::EmergencyReceive() {
    // No carrier and no transmit audio from here on, whatever else fails.
    state_.KeyLevel = 0.0;
    keyHeld_ = false;
    radioTold_ = false;
    state_.Transmitting = false;
    shared_.TxIndicator = false;
    if (tuning_)
        state_.RadioMode = state_.Mode;
    devices_.HoldOutput();
    // The radio unkeyed first, and the last line it gets. Should the wait itself fail, the
    // exchange it waited for is given up, as the wait's own time-out would.
    try {
        WaitLink();
    } catch (...) {
        state_.ComBusy = false;
        link_.ReplyWait = 0;
    }
    SendPtt(state_, link_, false);
    devices_.PauseWaveOut();
    devices_.CloseWaveOut();
    devices_.CloseWaveIn();
    try {
        SwitchAudioToRx();
        SetLook(kPttReceiving);
        SetControls(true, true);
    } catch (...) {
        // The first fault goes on to the caller; this one changes nothing more.
    }
    shared_.MeterPeak = 0;
    shared_.MeterPeakAge = 0;
    shared_.TuneLock = false;
}

void TTransmitSequence::Image6MouseDown() {
    if (state_.Transmitting && state_.RadioMode == MODE_CW) {
        state_.KeyLevel = kCwKeyDownLevel;
        keyHeld_ = true;
        host_.SetKeyImage(kKeyDownImage);
    }
}

void TTransmitSequence::Image6MouseUp() {
    if (state_.Transmitting && state_.RadioMode == MODE_CW)
        host_.SetKeyImage(kKeyUpImage);
    state_.KeyLevel = 0.0;
    keyHeld_ = false;
}

void TTransmitSequence::Panel3MouseDown() {
    if (state_.Transmitting) {
        state_.KeyLevel = kCwKeyDownLevel;
        keyHeld_ = true;
        host_.SetKeyPanelFont(kKeyPanelPressed);
    }
}

void TTransmitSequence::Panel3MouseUp() {
    if (state_.Transmitting)
        host_.SetKeyPanelFont(kKeyPanelReleased);
    state_.KeyLevel = 0.0;
    keyHeld_ = false;
}

void TTransmitSequence::KeyLost() {
    // A tuner run keeps its carrier; only a held key is let go.
    if (!keyHeld_)
        return;
    keyHeld_ = false;
    state_.KeyLevel = 0.0;
    if (state_.Transmitting && state_.RadioMode == MODE_CW)
        host_.SetKeyImage(kKeyUpImage);
    host_.SetKeyPanelFont(kKeyPanelReleased);
}

void TTransmitSequence::CheckLinkWhileTransmitting() {
    if (!state_.Transmitting || running_ || state_.ComOpen || host_.ProgramClosing())
        return;
    Guarded([this] {
        state_.Transmitting = false;
        TxOff();
    });
}
