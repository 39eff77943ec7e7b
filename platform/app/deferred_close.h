// The close of a main window whose handlers wait while pumping events (for the radio, for a
// device switch): a close requested inside such a wait is put off until the outermost wait has
// ended, and a request while the close itself runs changes nothing. Both programs' main windows
// derive from it.
#pragma once

class QCloseEvent;
class QWidget;

class TDeferredClose {
public:
    explicit TDeferredClose(QWidget& window) : window_(window) {}

    int NestedWaits = 0;        // waits in progress
    bool CloseDeferred = false; // a close came inside one; carried out when the count is back at 0

    // Around one wait that pumps events.
    class TNestedWait {
    public:
        explicit TNestedWait(TDeferredClose& owner);
        ~TNestedWait();
        TNestedWait(const TNestedWait&) = delete;
        TNestedWait& operator=(const TNestedWait&) = delete;

    private:
        TDeferredClose& owner_;
    };

    // For closeEvent: true when the close is to run now. Otherwise the event has been accepted
    // (the window has closed already), ignored (the close runs, or a wait puts it off).
    bool AdmitClose(QCloseEvent* e, bool closeRunning, bool closed);

private:
    QWidget& window_;
};
