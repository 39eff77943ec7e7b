// TForm9, "Version information": the program's picture, name, version and build, its one-line
// description and the rights notice, with an OK button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TForm1;

inline constexpr const char* kVersionText = "RV-Vesk 1.0.0";
inline constexpr const char* kBuildText = "build 001";
inline constexpr const char* kDescriptionText = "Software defined radio transceiver";

class TForm9 : public QDialog {
public:
    explicit TForm9(TForm1& owner);

    QLabel* Image1; // the program's 32 x 32 picture
    QLabel* Label1; // name and version
    QLabel* Label2; // description
    QLabel* Label3; // build
    QLabel* Label4; // rights notice, two lines
    QLabel* Label5;
    QPushButton* Button1; // "OK"

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TForm1& form_;
};
