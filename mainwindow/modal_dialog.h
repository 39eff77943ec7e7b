// The seam through which the main window opens a dialog modally (the Settings and Help menus):
// the dialogs implement IModalDialog and are handed to the window where the forms are created,
// so the window never depends on them.
#pragma once

// The dialogs the Settings and Help menus open.
enum class TDialogKind : int { Device, Gain, Display, Misc, Version };
inline constexpr int kDialogKinds = 5;

class IModalDialog {
public:
    virtual ~IModalDialog() = default;
    // Shows the dialog and returns once it is closed; the result is not used.
    virtual void ShowModal() = 0;
};
