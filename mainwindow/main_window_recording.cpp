// The main window's side of recording and playback: the window as the recorders' host, the
// settings bar's three recorder buttons, and the hooks the block loop calls.
#include <QFileDialog>

#include "common/freq_text.h"
#include "engine/dsp/dsp_setup.h"
#include "engine/dsp/receive_chain.h"
#include "mainwindow/main_window.h"
#include "platform/app/data_folder.h"
#include "radio/radio_commands.h"
#include "radio/tuning_model.h"

namespace {

// The tuning model's clamp of FreqIQ into the narrow tuning area.
void ClampIqToTuneArea(MainWindowState& s) {
    ClampToTuneArea(s);
}

// The window as the recorders and the player see it.
class TWindowRecordingHost final : public IRecordingHost {
public:
    explicit TWindowRecordingHost(TForm1& form) : form_(form) {}

    std::chrono::system_clock::time_point Now() override { return form_.ClockNow(); }
    std::filesystem::path DataFolder() override { return ProgramFolders(kVeskProgram).Data; }
    INotifier& Notifier() override { return *form_.Notify; }
    void SetRecordingStatus(const std::string& text) override {
        form_.SetStatusText(kStatusFilePanel, text);
    }
    void ShowRecorderButtons() override { form_.ShowRecorderButtons(); }
    void StopCapture() override { form_.StopWaveIn(); }
    void StartCapture() override { form_.StartWaveIn(); }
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
    void ProcessPlayBlock() override { ProcessRxBlock(form_.Dsp); }
    void DropPendingDial() override {
        if (DialPending(form_.Link))
            form_.Link.WhenFree = {};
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
    TForm1& form_;
};

} // namespace

void TForm1::InitRecording() {
    RecordingHost = std::make_unique<TWindowRecordingHost>(*this);
    RawRecorder = std::make_unique<TRawRecorder>(*this, *RecordingHost);
    RawPlayer = std::make_unique<TRawPlayer>(*this, Shared, *RecordingHost);
    WavRecorder = std::make_unique<TWavRecorder>(*this, Shared, *RecordingHost);
}

void TForm1::RecordRawBlock() {
    RawRecorder->WriteRawBlock(Shared.BlockData);
}

void TForm1::PlayRawStep() {
    RawPlayer->PlayRawBlock();
}

void TForm1::RecordAudioBlock(bool transmit) {
    WavRecorder->RecordAudioBlock(!transmit);
}

void TForm1::CloseRecordings() {
    RawPlayer->CloseForExit();
    RawRecorder->StopRawRecord();
    WavRecorder->StopWavRecord();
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
