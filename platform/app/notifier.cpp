#include "platform/app/notifier.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "platform/app/quit_signals.h"

namespace {

// Shows the box and returns the button chosen. Once the program has been asked to end, the text
// goes to stderr and `safe` (OK, or No for a question) comes back at once; a box open when the
// request comes is dismissed and returns `safe` too.
int ShowBox(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton def, QMessageBox::StandardButton safe) {
    if (QuitRequested()) {
        std::fprintf(stderr, "%s: %s\n", QApplication::applicationName().toLocal8Bit().constData(),
                     text.c_str());
        return safe;
    }
    QApplication::beep();
    QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    box.setDefaultButton(def);
    box.setWindowModality(Qt::ApplicationModal);
    const int chosen = box.exec();
    return QuitRequested() ? safe : chosen;
}

} // namespace

void INotifier::Beep() {
    QApplication::beep();
}

void TQtNotifier::Error(const std::string& text) {
    ShowBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtNotifier::Information(const std::string& text) {
    ShowBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

bool TQtNotifier::Question(const std::string& text) {
    return ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes, QMessageBox::No) == QMessageBox::Yes;
}

INotifier& DefaultNotifier() {
    static TQtNotifier notifier;
    return notifier;
}
