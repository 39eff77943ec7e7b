// The main window's side of sound devices that stop working while the program runs: found,
// closed and said while receiving, and opened again until they work.
#include <QTimer>

#include "mainwindow/main_window.h"
#include "radio/radio_commands.h"

void TForm1::WatchSoundDevices() {
    // Not inside a transmit sequence, a device switch or a wait of one (they open and close
    // the devices themselves), and not while transmitting: the transmit sequence then takes a
    // failed device back to receive with its own box.
    if (watchingDevices_ || Closed || closing_ || Transmitting || Transmit.Running() ||
        RadioSequence || QuitRequested())
        return;
    // A speaker closed by any path (an open that failed on the way back from a transmission,
    // say) is opened again with the lost devices once it has stayed closed for a period.
    if (!OutputToReopen())
        SpeakerClosedSinceMs = -1;
    else if (SpeakerClosedSinceMs < 0)
        SpeakerClosedSinceMs = NowMs();
    const bool speakerToReopen =
        SpeakerClosedSinceMs >= 0 && NowMs() - SpeakerClosedSinceMs >= kReopenPeriodMs;
    std::string lostNames;  // the devices of a loss to say in a box
    std::string recordings; // the box's line of recordings stopped at the loss
    bool said = false;      // the loss is news (said with its box)
    {
        TFlagScope watching(watchingDevices_);
        bool reopened = false;
        const bool wasLost = DevicesLost();
        const TDeviceDirections failed = CloseFailedDevices(&reopened);
        if (failed.Any()) {
            NextReopenMs = NowMs() + kReopenPeriodMs;
            // Said once: not again for a device that failed again right after it came back, nor
            // while a loss is already being said.
            said = !wasLost && !reopened;
            // A recording never joins the pieces before and after a lost input.
            if (failed.In)
                recordings = StopRecordingsAtLoss();
            for (bool capture : {true, false}) {
                if (!(capture ? failed.In : failed.Out))
                    continue;
                RefreshDeviceStatus(capture);
                if (said || !recordings.empty())
                    lostNames +=
                        (lostNames.empty() ? "" : ", ") + DeviceStatusNames[capture ? 0 : 1];
            }
        } else if ((DevicesLost() || speakerToReopen) && NowMs() >= NextReopenMs) {
            NextReopenMs = NowMs() + kReopenPeriodMs;
            // Capture stays stopped while a raw file plays; it is opened once the file has ended.
            const TDeviceDirections opened =
                ReopenLostDevices(RawPlayFile == nullptr, speakerToReopen);
            if (opened.Out) {
                Shared.SpeakerWasOpen = false; // the first audio is led by a block of silence
                RefreshDeviceStatus(false);
            }
            if (opened.In)
                RefreshDeviceStatus(true);
        }
    }
    // Shown from the event loop, not inside the block that found the loss: the blocks of the
    // devices opened again run while the box shows.
    if (!lostNames.empty())
        QTimer::singleShot(0, this,
                           [this, text = (said ? kDeviceLostText : kDeviceLostAgainText) +
                                         lostNames + recordings] {
                               if (!Closed && !closing_)
                                   ShowError(text);
                           });
}
