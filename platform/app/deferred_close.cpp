#include "platform/app/deferred_close.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

TDeferredClose::TNestedWait::TNestedWait(TDeferredClose& owner) : owner_(owner) {
    ++owner_.NestedWaits;
}

TDeferredClose::TNestedWait::~TNestedWait() {
    if (--owner_.NestedWaits > 0 || !owner_.CloseDeferred)
        return;
    owner_.CloseDeferred = false;
    // Carried out from the event loop, once the sequence that waited has returned.
    QWidget* w = &owner_.window_;
    QTimer::singleShot(0, w, [w] { w->close(); });
}

bool TDeferredClose::AdmitClose(QCloseEvent* e, bool closeRunning, bool closed) {
    if (closeRunning || closed) {
        // A second request while closing (from a pump inside the close) changes nothing.
        if (closed)
            e->accept();
        else
            e->ignore();
        return false;
    }
    if (NestedWaits > 0) {
        CloseDeferred = true;
        e->ignore();
        return false;
    }
    return true;
}
