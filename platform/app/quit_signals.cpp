/*
 * Turns termination signals into a quit request run in the main thread. The handler writes one
 * byte to a non-blocking pipe, the socket notifier runs Drain from the event loop, and Drain calls
 * RequestQuit and the quit action once per byte read. The pipe and the quit flag are shared by the
 * whole file, so only one TQuitSignals installs handlers.
 */
#include "platform/app/quit_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};     // read end, write end; written only from the signal handler
bool g_quitRequested = false; // main thread only

extern "C" void OnQuitSignal(int) {
    // The handler only calls write, and it saves and restores errno so the interrupted code sees
    // its own value.
    const int saved = errno;
    const char byte = 'q';
    // A full non-blocking pipe makes write fail at once; the bytes already waiting in it still
    // bring the quit.
    if (g_pipe[1] >= 0) [[maybe_unused]]
        ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool QuitRequested() {
    return g_quitRequested;
}

void RequestQuit() {
    g_quitRequested = true;
    // Each modal dialog's own event loop ends; the code that opened it then goes on.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog != nullptr && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

void ClearQuitRequest() {
    g_quitRequested = false;
}

void IgnoreWriteSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int s : {SIGPIPE, SIGXFSZ})
        sigaction(s, &ignore, nullptr);
}

TQuitSignals::TQuitSignals(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), onQuit_(std::move(onQuit)) {
    // A second object returns here with notifier_ null, so Installed is false and its destructor
    // leaves the handlers alone.
    if (g_pipe[0] >= 0)
        return; // another object holds the signals
    ClearQuitRequest();
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("quit signals: pipe");
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets most system calls cut short by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int s : kQuitSignals)
        sigaction(s, &sa, nullptr);
}

TQuitSignals::~TQuitSignals() {
    if (notifier_ == nullptr)
        return;
    for (int s : kQuitSignals)
        std::signal(s, SIG_DFL);
    delete notifier_;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TQuitSignals::Drain() {
    char buf[64];
    ssize_t n;
    int received = 0;
    while ((n = read(g_pipe[0], buf, sizeof buf)) > 0)
        received += static_cast<int>(n);
    for (int i = 0; i < received; ++i) {
        RequestQuit();
        if (onQuit_)
            onQuit_();
    }
}
