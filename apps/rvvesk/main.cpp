#include <QApplication>

#include "mainwindow/unit1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("RV-Vesk");
    TForm1 form1;
    form1.show();
    return QApplication::exec();
}
