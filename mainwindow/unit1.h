// TForm1: the transceiver's main window. It owns the program's central state: the option
// members (MainWindowState), the shared working values (TSharedState) and the sound devices
// with their block loop (TSoundDevices).
#pragma once

#include <QMainWindow>

#include "common/main_window_state.h"
#include "engine/audio/sound_devices.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"
#include "platform/wave/wave_service.h"

class TForm1 : public QMainWindow, public MainWindowState, public TSoundDevices {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr, WaveService& service = SystemWaveService(),
                    Notifier& notifier = DefaultNotifier());
    ~TForm1() override;

    TSharedState Shared;

    // The window's message map: the sound messages go to their handlers.
    void Dispatch(TMessage& msg);
    // Releases the sound devices (the window's destroy step).
    void FormDestroy();

    // Called by the sound service threads: queues the message for Dispatch.
    void PostWaveMessage(unsigned msg, std::uint32_t generation) override;

protected:
    bool event(QEvent* e) override;
};
