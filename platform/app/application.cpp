/*
 * Wraps QApplication. The constructor installs the default notifier and a synchronised-call
 * dispatcher. notify catches exceptions thrown by event handlers and shows them through the
 * notifier. The destructor removes the dispatcher before waiting for threads. The executable's
 * location comes from /proc/self/exe, with Qt's path as the fallback.
 */
#include "platform/app/application.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>
#include <system_error>

#include "platform/app/notifier.h"
#include "platform/app/sync_dispatcher.h"
#include "platform/app/tthread.h"

TApplication::TApplication(int& argc, char** argv, const char* title)
    : QApplication(argc, argv), notifier_(&DefaultNotifier()),
      dispatcher_(std::make_unique<TSyncDispatcher>()) {
    // Only the name: a display name would be appended to every window's caption.
    setApplicationName(title);
}

TApplication::~TApplication() {
    // Release threads still waiting for a synchronised call, then let them end.
    dispatcher_.reset();
    TThread::WaitForAll(std::chrono::seconds(2));
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::filesystem::path TApplication::ExeName() {
    std::error_code ec;
    // When the link cannot be read, ec is set and Qt's application path is used instead.
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        p = QCoreApplication::applicationFilePath().toStdString();
    return p;
}

std::filesystem::path TApplication::ExeDir() {
    return ExeName().parent_path();
}

bool TApplication::notify(QObject* receiver, QEvent* e) {
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
        ShowException(ex.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
    // Reached only after an exception; returning true treats the event as handled, so the loop
    // goes on.
    return true;
}

void TApplication::ShowException(const std::string& what) {
    // A null notifier, which SetNotifier allows, drops the message without showing it.
    if (notifier_ != nullptr)
        notifier_->Error(what);
}
