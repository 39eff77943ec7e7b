#include "mainwindow/unit1.h"

TForm1::TForm1(QWidget* parent, WaveService& service, Notifier& notifier)
    : QMainWindow(parent), TSoundDevices(service, notifier, *this, Shared) {
    setWindowTitle("RV-Vesk");
    resize(MainWidth, MainHeight);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::FormDestroy() {
    CloseWaveIn();
    CloseWaveOut();
}

void TForm1::PostWaveMessage(unsigned msg, std::uint32_t generation) {
    PostMessage(this, msg, generation);
}

bool TForm1::event(QEvent* e) {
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
