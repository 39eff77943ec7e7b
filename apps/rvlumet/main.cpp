#include <QObject>

#include <exception>

#include "analyser/ui/analyser_window.h"
#include "analyser/ui/restart_notice.h"
#include "analyser/ui/settings_dialog.h"
#include "platform/app/application.h"
#include "platform/app/quit_signals.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv, "RV-Lumet");
    // The termination signals close the analyser window the normal way, so its settings are
    // saved.
    lumet::TForm1* mainForm = nullptr;
    TQuitSignals quit([&] {
        if (mainForm != nullptr)
            mainForm->close();
    });
    try {
        // The forms, in their fixed order: the analyser window first (settings read, filters
        // designed, monitor output opened), then the settings dialog, whose constructor opens
        // the capture device, then the restart notice.
        lumet::TForm1 form1;
        mainForm = &form1;
        QObject::connect(&form1, &lumet::TForm1::WindowClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        lumet::TForm8 form8(form1);
        form1.SetSettingsDialog(&form8);
        lumet::TForm9 form9(form8);
        form8.SetNotice(&form9);
        if (!form1.Closed) // a termination signal may have come while a start-up box showed
            form1.show();
        TApplication::exec();
        mainForm = nullptr;
    } catch (const std::exception& e) {
        // Exceptions of the event handlers are shown where they happen and the loop goes on;
        // one that escapes the start-up is shown here, and the program ends.
        mainForm = nullptr;
        app.ShowException(e.what());
    }
    return 0;
}
