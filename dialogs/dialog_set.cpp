/*
 * Creates the six dialogs with the main window as their parent, then hands itself to the main
 * window through SetDialogs. The destructor hands back nulls, clearing what it handed over before
 * the set goes away.
 */
#include "dialogs/dialog_set.h"

#include "mainwindow/main_window.h"

TDialogSet::TDialogSet(TForm1& owner, IColorChooser* chooser) : form_(owner) {
    Form3 = std::make_unique<TForm3>(owner);
    Form4 = std::make_unique<TForm4>(owner, chooser);
    Form6 = std::make_unique<TForm6>(owner);
    Form7 = std::make_unique<TForm7>(owner);
    Form8 = std::make_unique<TForm8>(owner);
    Form9 = std::make_unique<TForm9>(owner);
    form_.SetDialogs(this, this);
}

TDialogSet::~TDialogSet() {
    form_.SetDialogs(nullptr, nullptr);
}

void TDialogSet::ShowMemoryList() {
    Form8->show();
    Form8->raise();
    Form8->activateWindow();
}
