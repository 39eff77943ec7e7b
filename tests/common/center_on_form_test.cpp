#include "common/center_on_form.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QDialog>
#include <QShowEvent>

#include <climits>

#include "platform/app/dialog_placement.h"
#include "tests/support/test_application.h"

namespace {

struct Case {
    const char* what;
    TWindowRect owner;
    int width, height;
    TWindowRect desktop;
    TWindowPos expected;
};

TEST(CenterOnForm, CentresThenKeepsTheDialogOnTheDesktop) {
    const TWindowRect hd{0, 0, 1920, 1080};
    // Two screens side by side, the left one at negative coordinates and taller.
    const TWindowRect twoScreens{-1280, -200, 3200, 1280};
    const Case cases[] = {
        {"centred", {100, 50, 660, 600}, 321, 271, hd, {100 + 330 - 160, 50 + 300 - 135}},
        {"odd sizes truncate", {0, 0, 661, 601}, 321, 271, hd, {330 - 160, 300 - 135}},
        {"owner off the top left", {-500, -400, 660, 600}, 321, 271, hd, {0, 0}},
        {"owner off the bottom right", {1800, 1000, 660, 600}, 321, 271, hd, {1599, 809}},
        {"owner on the negative screen",
         {-1200, -100, 660, 600},
         321,
         271,
         twoScreens,
         {-1200 + 330 - 160, -100 + 300 - 135}},
        {"clamped to a negative origin",
         {-1500, -300, 300, 200},
         321,
         271,
         twoScreens,
         {-1280, -200}},
        {"right edge of the second screen",
         {1700, 900, 400, 300},
         321,
         271,
         twoScreens,
         {1920 - 321, 1080 - 271}},
        // Larger than the desktop: top and left are clamped first, then bottom and right win,
        // so the dialog ends flush with the bottom and right edges.
        {"oversized", {0, 0, 800, 600}, 2000, 1200, hd, {1920 - 2000, 1080 - 1200}},
        {"oversized on a negative origin",
         {0, 0, 800, 600},
         4000,
         1500,
         twoScreens,
         {1920 - 4000, 1080 - 1500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenterOnForm(c.owner, c.width, c.height, c.desktop), c.expected) << c.what;
}

// Rectangles from a settings file, brought onto an available area of 1920 x 1040 at (0, 40).
TEST(FitToArea, KeepsAWindowFromTheFileOnTheArea) {
    const TWindowRect area{0, 40, 1920, 1040};
    const struct {
        const char* what;
        TWindowRect window, expected;
    } cases[] = {
        {"inside: unchanged", {100, 100, 660, 600}, {100, 100, 660, 600}},
        {"too large: the area", {0, 0, 30000, 30000}, {0, 40, 1920, 1040}},
        {"the largest int", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 40, 1920, 1040}},
        {"far right and below: moved back", {5000, 2147483647, 660, 600}, {1260, 480, 660, 600}},
        {"far left and above", {INT_MIN, INT_MIN, 660, 600}, {0, 40, 660, 600}},
        {"too small or negative: the least", {10, 50, -5, 0}, {10, 50, 100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitToArea(c.window, area, 100, 100), c.expected) << c.what;
    // An area smaller than the least size wins over it.
    EXPECT_EQ(FitToArea({0, 0, 10, 10}, {0, 0, 50, 60}, 100, 100), (TWindowRect{0, 0, 50, 60}));
}

// A dialog centred by its show handler, as every dialog of the programs is.
class TCentredDialog final : public QDialog {
public:
    explicit TCentredDialog(QWidget& owner) : QDialog(&owner), owner_(owner) {}

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        CenterOnForm(*this, &owner_);
    }

private:
    QWidget& owner_;
};

// Shown for the first time, before the window system has framed it, a dialog still ends centred
// on its owner, frame and all.
TEST(CenterOnForm, ADialogShownForTheFirstTimeEndsCentredOnItsOwner) {
    TestApp();
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    WaitForTheFrame(owner);
    TCentredDialog dialog(owner);
    dialog.resize(300, 200);
    dialog.show();
    WaitForTheFrame(dialog);
    // The frame's arrival is noticed at the watcher's next look: wait for it (bounded).
    const QRect o = OuterGeometry(owner);
    PumpUntil([&] {
        const QRect c = OuterGeometry(dialog);
        return std::abs(c.center().x() - o.center().x()) <= 1 &&
               std::abs(c.center().y() - o.center().y()) <= 1;
    });
    const QRect d = OuterGeometry(dialog);
    EXPECT_NEAR(d.center().x(), o.center().x(), 1) << d.x() << "," << d.y();
    EXPECT_NEAR(d.center().y(), o.center().y(), 1) << d.x() << "," << d.y();
}

} // namespace
