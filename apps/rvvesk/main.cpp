#include <QObject>

#include <exception>

#include "dialogs/device_dialog.h"
#include "dialogs/dialog_set.h"
#include "mainwindow/main_window.h"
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
    TApplication app(argc, argv, "RV-Vesk");
    // The termination signals close the main window the normal way: radio unkeyed, files
    // closed, settings saved.
    TForm1* mainForm = nullptr;
    TQuitSignals quit([&] {
        if (mainForm != nullptr)
            mainForm->close();
    });
    // One copy per settings folder: a second one ends here, before any device or port.
    TProgramLock lock;
    if (!ClaimSettingsFolder(lock, ProgramFolders(kVeskProgram), kVeskProgram, "RV-Vesk",
                             DefaultNotifier()))
        return 1;
    // A termination signal during the box of a lock that could not be taken: nothing is open
    // and nothing of this run needs saving.
    if (QuitRequested())
        return 0;
    try {
        // The forms, in their fixed order: the main window first, then the device dialog,
        // whose constructor opens the sound devices and the port and brings the radio in step,
        // then the other dialogs and the memory list.
        TForm1 form1;
        mainForm = &form1;
        if (QuitRequested()) {
            // A termination signal came while the main window's start box showed: the close
            // runs the normal way (it saves only settings it could read), and no device or port
            // is opened.
            form1.close();
            mainForm = nullptr;
            return 0;
        }
        QObject::connect(&form1, &TForm1::WindowClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        TForm2 form2(form1);
        form1.SetDialog(TDialogKind::Device, &form2, &form2);
        TDialogSet dialogs(form1);
        if (!form1.Closed) // a termination signal may have come while the dialog waited
            form1.show();
        TApplication::exec();
        mainForm = nullptr;
    } catch (const std::exception& e) {
        // Exceptions of the event handlers are shown where they happen; one that escapes the
        // start-up is shown here, and the program ends.
        mainForm = nullptr;
        app.ShowException(e.what());
    }
    return 0;
}
