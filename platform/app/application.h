// Folder platform/app: the application object, the event pump, posting to a window, threads with
// a synchronised call, message boxes and the beep, bitmaps and colours, the ini codec, program
// folders and the one-copy lock, dialog placement, termination signals. Uses Qt and the C++ library
// only.
//
// The application object: Qt's QApplication with the services the program expects of it.
#pragma once

#include <QApplication>

#include <filesystem>
#include <memory>
#include <string>

class INotifier;
class TSyncDispatcher;

class TApplication : public QApplication {
public:
    // `title` is the program's name: the caption of its message boxes.
    TApplication(int& argc, char** argv, const char* title);
    ~TApplication() override;

    // Runs every pending event once (posted messages, synchronised calls, input, paints).
    static void ProcessMessages();
    // The running program's file, and the folder it lies in.
    static std::filesystem::path ExeName();
    static std::filesystem::path ExeDir();

    // An exception that escapes an event handler is shown in an error box (through the notifier)
    // and the event loop goes on.
    bool notify(QObject* receiver, QEvent* e) override;
    void ShowException(const std::string& what);

    // Where exception boxes go; DefaultNotifier() unless a test sets another.
    void SetNotifier(INotifier* n) { notifier_ = n; }

private:
    INotifier* notifier_;
    std::unique_ptr<TSyncDispatcher> dispatcher_;
};
