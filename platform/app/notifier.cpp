#include "platform/app/notifier.h"

#include <QApplication>
#include <QMessageBox>

namespace {

int ShowBox(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton def) {
    QApplication::beep();
    QMessageBox box(icon, QApplication::applicationDisplayName(), QString::fromStdString(text),
                    buttons, QApplication::activeWindow());
    box.setDefaultButton(def);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void TQtNotifier::Error(const std::string& text) {
    ShowBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtNotifier::Information(const std::string& text) {
    ShowBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool TQtNotifier::Question(const std::string& text) {
    return ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

INotifier& DefaultNotifier() {
    static TQtNotifier notifier;
    return notifier;
}
