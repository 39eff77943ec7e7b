/*
 * Builds the main window from its option, shared-state and sound-device bases. Sound messages
 * posted by service threads go through the Qt event loop to DispatchWave. The window also keeps
 * five status-panel texts.
 */
#include "mainwindow/unit1.h"

TForm1::TForm1(QWidget* parent, WaveService& service, Notifier& notifier)
    : QMainWindow(parent), TSoundDevices(service, notifier, *this, Shared) {
    setWindowTitle("RV-Vesk");
    // MainWidth and MainHeight are the MainWindowState base's values at construction.
    resize(MainWidth, MainHeight);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::FormDestroy() {
    CloseWaveIn();
    CloseWaveOut();
}

// Posting instead of calling makes the handlers run on the GUI thread; generation travels with the
// message.
void TForm1::PostWaveMessage(unsigned msg, std::uint32_t generation) {
    PostMessage(this, msg, generation);
}

bool TForm1::event(QEvent* e) {
    // Only the custom message event is consumed here; every other event goes to QMainWindow.
    if (e->type() == TMessageEvent::Type()) {
        Dispatch(static_cast<TMessageEvent*>(e)->Message);
        return true;
    }
    return QMainWindow::event(e);
}

void TForm1::Dispatch(TMessage& msg) {
    if (DispatchWave(msg))
        return;
    // Other messages have no handler of their own.
}

void TForm1::SetStatusText(int panel, const std::string& text) {
    // Out-of-range panels are ignored, and StatusText returns empty text for them.
    if (panel >= 0 && panel < static_cast<int>(statusTexts_.size()))
        statusTexts_[static_cast<std::size_t>(panel)] = text;
}

std::string TForm1::StatusText(int panel) const {
    if (panel >= 0 && panel < static_cast<int>(statusTexts_.size()))
        return statusTexts_[static_cast<std::size_t>(panel)];
    return {};
}
