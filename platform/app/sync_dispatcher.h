// The main-thread receiver of TThread::Synchronize calls. TApplication owns the one instance;
// while none exists, Synchronize from a worker thread does nothing and returns false.
#pragma once

#include <QObject>

class TSyncDispatcher : public QObject {
public:
    TSyncDispatcher(); // create in the main thread
    ~TSyncDispatcher() override;
    bool event(QEvent* e) override;
};
