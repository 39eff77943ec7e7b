#include <QObject>

#include "mainwindow/unit1.h"
#include "platform/app/application.h"
#include "platform/app/quit_signals.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv, "RV-Vesk");
    // The termination signals close the main window the normal way.
    TForm1* mainForm = nullptr;
    TQuitSignals quit([&] {
        if (mainForm != nullptr)
            mainForm->close();
    });
    TForm1 form1;
    mainForm = &form1;
    QObject::connect(&form1, &TForm1::WindowClosed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Until the device dialog takes this over: sample rate and formats, then the default
    // speaker and I/Q capture devices. A failure shows its box; the program goes on without
    // the device.
    form1.ApplySampleRate();
    form1.OpenWaveOut(0);
    form1.OpenWaveIn(0);
    form1.show();
    const int result = TApplication::exec();
    mainForm = nullptr;
    return result;
}
