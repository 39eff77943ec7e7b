// The seam through which the main window reaches its dialogs and the memory-list window: the
// window holds a non-owning IDialogs that the program sets where it creates the forms.
#pragma once

// Shows the dialogs the menus, the memory-list button and the IF picture open, and reports and
// closes the memory-list window for the window's close.
class IDialogs {
public:
    virtual ~IDialogs() = default;
    virtual void ShowGainDialog() = 0;     // "Gain settings", modal
    virtual void ShowDisplayDialog() = 0;  // "Display settings", modal
    virtual void ShowMiscDialog() = 0;     // "Misc settings", modal
    virtual void ShowIfFilterDialog() = 0; // "IF user filter settings", modal
    virtual void ShowVersionDialog() = 0;  // "Version information", modal
    virtual void ShowMemoryList() = 0;     // "Memory list", modeless
    // The memory-list window is showing now.
    virtual bool MemoryListShowing() const = 0;
    // Closes the memory-list window (its column widths are recorded); the rows stay.
    virtual void CloseMemoryList() = 0;
    // Writes the memory list when it changed, once, from the window's close; a failure shows its
    // box (the file and the reason) and the close goes on.
    virtual void SaveMemoryListAtClose() = 0;
};
