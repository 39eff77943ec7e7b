// The transceiver in a forked child, started as rvvesk's main() starts it, for the cases that
// take clicks: its boxes go to its stderr as lines, none waits.
#pragma once

#include <QObject>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "dialogs/device_dialog.h"
#include "mainwindow/main_window.h"
#include "platform/app/application.h"
#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"
#include "platform/app/program_lock.h"
#include "platform/app/quit_signals.h"

// The boxes of the forked transceiver, as lines on its stderr for the test to read; none waits.
class TStderrNotifier : public INotifier {
public:
    void Error(const std::string& text) override { Say(text); }
    void Information(const std::string& text) override { Say(text); }
    bool Question(const std::string& text) override {
        Say(text);
        return false;
    }
    void Beep() override {}

private:
    static void Say(const std::string& text) {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        std::fflush(stderr);
    }
};

// The child: rvvesk's start as its main() makes it (the write signals ignored first, the
// settings folder claimed, the main window and the device dialog on the system's sound service
// and the saved port), then `started` 200 ms after the window shows (the user's clicks); it ends
// the normal way at a termination signal. Never returns.
[[noreturn]] inline void RunStartedTransceiver(const std::function<void(TForm1&)>& started) {
    IgnoreWriteSignals();
    int argc = 1;
    char name[] = "rvvesk";
    char* argv[] = {name, nullptr};
    TApplication app(argc, argv, "RV-Vesk");
    TStderrNotifier notifier;
    TForm1* mainForm = nullptr;
    TQuitSignals quit([&] {
        if (mainForm != nullptr)
            mainForm->close();
    });
    TProgramLock lock;
    if (!ClaimSettingsFolder(lock, ProgramFolders(kVeskProgram), kVeskProgram, "RV-Vesk", notifier))
        _exit(1);
    {
        TForm1 form(nullptr, SystemWaveService(), notifier);
        mainForm = &form;
        QObject::connect(&form, &TForm1::WindowClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        TForm2 dialog(form);
        form.SetDialog(TDialogKind::Device, &dialog, &dialog);
        form.show();
        QTimer::singleShot(200, &form, [&] { started(form); });
        TApplication::exec();
        mainForm = nullptr;
    }
    std::fflush(stderr);
    _exit(0);
}
