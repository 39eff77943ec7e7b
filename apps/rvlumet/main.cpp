#include <QObject>

#include <exception>

#include "analyser/ui/analyser_window.h"
#include "analyser/ui/restart_notice.h"
#include "analyser/ui/settings_dialog.h"
#include "platform/app/application.h"
#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"
#include "platform/app/program_lock.h"
#include "platform/app/quit_signals.h"

int main(int argc, char** argv) {
    // A write into a pipe whose reader has gone, or past a file-size limit, fails and is
    // handled where it is made (the radio unkeyed, the box shown) instead of ending the
    // program; set before anything starts a thread or opens a file.
    IgnoreWriteSignals();
    TApplication app(argc, argv, "RV-Lumet");
    // The termination signals close the analyser window the normal way, so its settings are
    // saved.
    lumet::TForm1* mainForm = nullptr;
    TQuitSignals quit([&] {
        if (mainForm != nullptr)
            mainForm->close();
    });
    // One copy per settings folder: a second one ends here, before any sound device.
    TProgramLock lock;
    if (!ClaimSettingsFolder(lock, ProgramFolders(lumet::kLumetProgram), lumet::kLumetProgram,
                             "RV-Lumet", DefaultNotifier()))
        return 1;
    // A termination signal during the box of a lock that could not be taken: nothing is open
    // and nothing of this run needs saving.
    if (QuitRequested())
        return 0;
    try {
        // The forms, in their fixed order: the analyser window first (settings read, filters
        // designed, monitor output opened), then the settings dialog, whose constructor opens
        // the capture device, then the restart notice.
        lumet::TForm1 form1;
        mainForm = &form1;
        if (QuitRequested()) {
            // A termination signal came while a start box of the analyser window showed: the
            // close runs the normal way (it saves only settings it could read), and the capture
            // device is never opened.
            form1.close();
            mainForm = nullptr;
            return 0;
        }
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
