#include "mainwindow/unit1.h"
#include "platform/app/application.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv, "RV-Vesk");
    TForm1 form1;
    form1.show();
    // Until the device dialog takes this over: sample rate and formats, then the default
    // speaker and I/Q capture devices. A failure shows its box; the program goes on without
    // the device.
    form1.ApplySampleRate();
    form1.OpenWaveOut(0);
    form1.OpenWaveIn(0);
    return TApplication::exec();
}
