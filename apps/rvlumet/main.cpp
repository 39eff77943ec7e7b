#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("RV-Lumet");
    QMainWindow form1;
    form1.setWindowTitle("RV-Lumet");
    form1.show();
    return QApplication::exec();
}
