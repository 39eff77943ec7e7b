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
#include "radio/serial_link.h"

#include <array>
#include <string>

class TForm1 : public QMainWindow, public MainWindowState, public TSoundDevices {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr, WaveService& service = SystemWaveService(),
                    Notifier& notifier = DefaultNotifier());
    ~TForm1() override;

    TSharedState Shared;
    TSerialLink Link;

    // Status-bar panels 0..4 and their texts.
    void SetStatusText(int panel, const std::string& text);
    std::string StatusText(int panel) const;

    // The window's message map: the sound messages go to their handlers.
    void Dispatch(TMessage& msg);
    // Releases the sound devices (the window's destroy step).
    void FormDestroy();

    // Called by the sound service threads: queues the message for Dispatch.
    void PostWaveMessage(unsigned msg, std::uint32_t generation) override;

protected:
    std::array<std::string, 5> statusTexts_;
    bool event(QEvent* e) override;
};
