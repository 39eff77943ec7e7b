#include "mainwindow/unit1.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("RV-Vesk");
    resize(MainWidth, MainHeight);
}

TForm1::~TForm1() = default;
