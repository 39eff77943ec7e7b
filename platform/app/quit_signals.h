// The termination signals (SIGTERM, SIGINT, SIGHUP) as an orderly request to quit: the signal
// handler only writes one byte to a pipe; a socket notifier on the pipe's other end runs the
// program's quit action in the main thread, from the event loop (so a main window closes the
// normal way: radio unkeyed, files closed, settings saved).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TQuitSignals : public QObject {
public:
    // Installs the handlers; `onQuit` runs once per signal received. One object at a time.
    explicit TQuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    // Puts the default handlers back.
    ~TQuitSignals() override;
    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;

    bool Installed() const { return notifier_ != nullptr; }

private:
    void Drain();

    std::function<void()> onQuit_;
    QSocketNotifier* notifier_ = nullptr;
};
