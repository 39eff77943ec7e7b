// The transceiver's settings dialogs and its memory-list window, made once at start-up after
// the device dialog in their fixed order (gain, display, misc, IF user filter, memory list,
// version), and the IDialogs seam through which the main window shows them.
#pragma once

#include <QObject>

#include <memory>

#include "dialogs/display_dialog.h"
#include "dialogs/gain_dialog.h"
#include "dialogs/if_filter_dialog.h"
#include "dialogs/memory_list_window.h"
#include "dialogs/misc_dialog.h"
#include "dialogs/version_dialog.h"
#include "mainwindow/dialog_seams.h"

class TForm1;

class TDialogSet : public QObject, public IDialogs {
public:
    // Makes the forms and hands the seam to the main window; chooser picks the display
    // dialog's colours (the system's colour dialog when null).
    explicit TDialogSet(TForm1& owner, IColorChooser* chooser = nullptr);
    ~TDialogSet() override;

    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm4> Form4;
    std::unique_ptr<TForm6> Form6;
    std::unique_ptr<TForm7> Form7;
    std::unique_ptr<TForm8> Form8;
    std::unique_ptr<TForm9> Form9;

    // IDialogs.
    void ShowGainDialog() override { Form3->exec(); }
    void ShowDisplayDialog() override { Form4->exec(); }
    void ShowMiscDialog() override { Form6->exec(); }
    void ShowIfFilterDialog() override { Form7->exec(); }
    void ShowVersionDialog() override { Form9->exec(); }
    void ShowMemoryList() override;
    bool MemoryListShowing() const override { return Form8->isVisible(); }
    void CloseMemoryList() override { Form8->close(); }
    void SaveMemoryListAtClose() override { Form8->SaveChangedList(); }

private:
    TForm1& form_;
};
