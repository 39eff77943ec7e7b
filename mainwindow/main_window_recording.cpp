// The main window's side of recording and playback: the window as the recorders' host, the
// settings bar's three recorder buttons, and the hooks the block loop calls.
#include <QFileDialog>
#include <QTimer>

#include <algorithm>

#include "common/freq_text.h"
#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "mainwindow/main_window.h"
#include "platform/app/data_folder.h"
#include "radio/radio_commands.h"
#include "radio/tuning_model.h"
#include "recording/play_step_clock.h"

namespace {

// The tuning model's clamp of FreqIQ into the narrow tuning area.
void ClampIqToTuneArea(MainWindowState& s) {
    ClampToTuneArea(s);
}

// The window as the recorders and the player see it.
class TWindowRecordingHost final : public IRecordingHost {
public:
    explicit TWindowRecordingHost(TForm1& form) : form_(form) {
        stepTimer_.setSingleShot(true);
        stepTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stepTimer_, &QTimer::timeout, [this] {
            // A timed step, not a returned buffer: it takes nothing from the chain.
            form_.RawPlayer->PlayRawBlock();
            // A step refused because another one was running (inside a pump of it) must not
            // end the chain.
            if (form_.RawPlayFile != nullptr && !form_.PlaybackDeviceOpen())
                ScheduleTimedStep();
        });
    }

    std::chrono::system_clock::time_point Now() override { return form_.ClockNow(); }
    std::filesystem::path DataFolder() override { return ProgramFolders(kVeskProgram).Data; }
    INotifier& Notifier() override { return *form_.Notify; }
    void PostError(const std::string& text) override {
        QTimer::singleShot(0, &form_, [this, text] { form_.Notify->Error(text); });
    }
    void SetRecordingStatus(const std::string& text) override {
        form_.SetStatusText(kStatusFilePanel, text);
    }
    void ShowRecorderButtons() override { form_.ShowRecorderButtons(); }
    // While a file plays the live input is stopped, and each speaker buffer the device returns
    // runs the file's next step, so the returned buffers are posted; otherwise nothing runs on
    // them and they are not, and a receiving program is woken by its capture blocks alone.
    void StopCapture() override {
        form_.StopWaveIn();
        form_.WaveOut.PostReturns(true);
        // The buffers still queued from live reception each run a step when they come back.
        chain_ = form_.WaveOut.Outstanding();
    }
    void StartCapture() override {
        form_.WaveOut.PostReturns(false);
        form_.StartWaveIn();
    }
    void ResetPlayback() override {
        if (form_.PlaybackDeviceOpen())
            form_.ResetWaveOut();
    }
    void ApplyPlaybackOptions() override {
        ApplyIfBandwidth(form_.Dsp);
        ApplyAfFilter(form_.Dsp);
        ApplyAgc(form_.Dsp);
        form_.RedrawPassbands();
        form_.UpdateModeControls();
        form_.ApplyStep();
    }
    void ClampToTuneArea() override { ClampIqToTuneArea(form_); }
    void ShowOperatingFreq() override { form_.ShowFreq(FreqToText(form_.OperatingFreq())); }
    void ProcessPlayBlock() override {
        // A chain of one buffer (a file started on a speaker gate that was open already with
        // nothing queued, a device opened while the clock paced the file, a step lost) would
        // run dry after every block and play the file slower, with a gap after each block:
        // when no buffer of the chain is left, the gate counts as opening again, so the block
        // goes out behind a silence block and two stay queued. Buffers the device has returned
        // but whose steps have not run yet still count, so a late sound thread returning two
        // at once inserts no silence.
        if (!form_.PlaybackDeviceOpen())
            chain_ = 0;
        else if (chain_ == 0)
            form_.Shared.SpeakerWasOpen = false;
        const std::uint64_t written = form_.WaveOut.Written();
        ProcessRxBlock(form_.Dsp);
        chain_ += static_cast<int>(form_.WaveOut.Written() - written);
        // Each step queues one speaker buffer whose return runs the next step. Without a
        // playback device nothing comes back, so the block-rate clock runs the next step; so it
        // does when the chain is empty on an open device (one opened again inside this block,
        // after its speaker gate, or buffers whose steps were refused while another ran).
        if (form_.RawPlayFile != nullptr && (!form_.PlaybackDeviceOpen() || chain_ == 0))
            ScheduleTimedStep();
    }
    void DropPendingDial() override {
        if (DialPending(form_.Link))
            form_.Link.WhenFree = {};
    }
    void SyncRadioAfterPlay() override {
        QTimer::singleShot(0, &form_, [this] {
            if (form_.Closed || form_.Closing())
                return;
            TForm1::TNestedWait wait(form_);
            SendChangedRadioState(form_, form_.Shared, form_.Link);
        });
    }
    // A buffer of the chain has come back; its step runs next.
    void BufferReturned() {
        if (chain_ > 0)
            --chain_;
    }
    // Nothing is left to run the next step of a file playing without a playback device: the
    // device was closed but kept the buffers it had (its sound thread does not answer).
    void KeepPlaying() {
        if (form_.RawPlayFile != nullptr && !form_.PlaybackDeviceOpen())
            ScheduleTimedStep();
    }
    void ClearKeyEntry() override {
        form_.Shared.KeyEntry.clear();
        form_.Shared.KeyEntryDot = false;
    }
    bool ChooseRawFile(const std::filesystem::path& folder, std::string& path) override {
        const QString chosen =
            QFileDialog::getOpenFileName(&form_, {}, QString::fromStdString(folder.string()));
        if (chosen.isEmpty())
            return false;
        path = chosen.toStdString();
        return true;
    }

private:
    // One timed step at a time: steps that run meanwhile (buffers a closed playback device
    // returned) leave the pending one as it is.
    void ScheduleTimedStep() {
        if (stepTimer_.isActive())
            return;
        const auto now = TPlayStepClock::TClock::now();
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(stepClock_.NextDue(now) - now);
        stepTimer_.start(std::max<int>(0, static_cast<int>(wait.count())));
    }

    TForm1& form_;
    TPlayStepClock stepClock_;
    // Buffers queued while a file plays whose return runs a step: the device's and the ones it
    // returned whose steps have not run yet.
    int chain_ = 0;
    QTimer stepTimer_; // the next timed step of a file playing without a playback device
};

} // namespace

void TForm1::InitRecording() {
    WaveOut.PostReturns(false); // until a file plays
    RecordingHost = std::make_unique<TWindowRecordingHost>(*this);
    RawRecorder = std::make_unique<TRawRecorder>(*this, *RecordingHost);
    RawPlayer = std::make_unique<TRawPlayer>(*this, Shared, *RecordingHost);
    WavRecorder = std::make_unique<TWavRecorder>(*this, Shared, *RecordingHost);
}

void TForm1::RecordRawBlock() {
    RawRecorder->WriteRawBlock(Shared.BlockData);
}

void TForm1::PlayRawStep() {
    // A returned speaker buffer (the block loop's step); the host is always the window's own.
    static_cast<TWindowRecordingHost&>(*RecordingHost).BufferReturned();
    RawPlayer->PlayRawBlock();
}

void TForm1::KeepRawPlayGoing() {
    if (RecordingHost)
        static_cast<TWindowRecordingHost&>(*RecordingHost).KeepPlaying();
}

void TForm1::RecordAudioBlock(bool transmit) {
    WavRecorder->RecordAudioBlock(!transmit);
}

void TForm1::CloseRecordings() {
    RawPlayer->CloseForExit();
    RawRecorder->StopRawRecord();
    WavRecorder->StopWavRecord();
}

std::string TForm1::StopRecordingsAtLoss() {
    std::string stopped;
    if (RawRecorder->Recording()) {
        RawRecorder->StopRawRecord();
        stopped = "REC (raw I/Q)";
    }
    if (WavRecorder->Recording()) {
        WavRecorder->StopWavRecord();
        stopped += stopped.empty() ? "WAV" : ", WAV";
    }
    if (stopped.empty())
        return {};
    ShowRecorderButtons();
    SetStatusText(kStatusFilePanel, kRecordingLostPanel);
    return kRecordingLostText + stopped;
}

void TForm1::ToolButton47Click() {
    RawRecorder->ToolButton47Click();
}

void TForm1::ToolButton48Click() {
    RawPlayer->ToolButton48Click();
}

void TForm1::ToolButton50Click() {
    WavRecorder->ToolButton50Click();
}
