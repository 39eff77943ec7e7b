// TForm1: the transceiver's main window. It owns the program's central state: the option
// members (MainWindowState) and the shared working values (TSharedState).
#pragma once

#include <QMainWindow>

#include "common/main_window_state.h"

class TForm1 : public QMainWindow, public MainWindowState {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TSharedState Shared;
};
