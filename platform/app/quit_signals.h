// The termination signals (SIGTERM, SIGINT, SIGHUP) as an orderly request to quit: the signal
// handler only writes one byte to a pipe; a socket notifier on the pipe's other end runs the
// program's quit action in the main thread, from the event loop (so a main window closes the
// normal way: radio unkeyed, files closed, settings saved).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The program has been asked to end (a termination signal). From then on no box waits for the
// user: the notifier reports on stderr instead, and every box or dialog already open is dismissed.
bool QuitRequested();
// Marks the request and dismisses every open modal box and dialog (each returns as if
// cancelled), so the waits behind them return and the normal close can run.
void RequestQuit();
// Back to a program that has not been asked to end (tests).
void ClearQuitRequest();

// Ignores SIGPIPE (a write into a pipe whose reader has gone, such as a sound device that is a
// pipe) and SIGXFSZ (a write past the file-size limit of a shell's `ulimit -f` or a service's
// LimitFSIZE) for the whole process. Such a write then fails with EPIPE or EFBIG, and the code
// that made it handles the failure as it handles a full disk: the recording stops with its box,
// a failing transmit output puts the radio back on receive, a save removes its temporary file.
// Left at their default, either signal would end the program on the spot, a keyed radio left
// transmitting. Each program calls this first in main(), before any thread or file exists.
void IgnoreWriteSignals();

class TQuitSignals : public QObject {
public:
    // Installs the handlers; each signal received calls RequestQuit, then `onQuit`. One object
    // at a time.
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
