#include "common/center_on_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <QDialog>
#include <QShowEvent>

#include <climits>

#include "platform/app/dialog_placement.h"
#include "tests/support/machine_pace.h"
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

// Rectangles from a settings file, brought onto an available area of 1920 x 1040 at (0, 40)
// (no frame known yet).
TEST(FitFrameToArea, KeepsAWindowFromTheFileOnTheArea) {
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
        EXPECT_EQ(FitFrameToArea(c.window, {}, area, 100, 100), c.expected) << c.what;
    // An area smaller than the least size wins over it.
    EXPECT_EQ(FitFrameToArea({0, 0, 10, 10}, {}, {0, 0, 50, 60}, 100, 100),
              (TWindowRect{0, 0, 50, 60}));
}

// What the settings keep for a window placed at `placed` from the file's rectangle (fitted to a
// smaller screen): the file's corner and size for what the user left alone, the window's own for
// what the user moved or resized, each edge and each side counted.
TEST(RectToSave, KeepsTheFilesCornerAndSizeUntilTheUserChangesThem) {
    const TWindowRect fromFile{2500, 1400, 1600, 1200};
    const TWindowRect placed{1000, 300, 900, 700};
    const struct {
        const char* what;
        TWindowRect now, expected;
    } cases[] = {
        {"not moved", placed, fromFile},
        {"moved sideways", {1010, 300, 900, 700}, {1010, 300, 1600, 1200}},
        {"moved straight down", {1000, 310, 900, 700}, {1000, 310, 1600, 1200}},
        {"made wider", {1000, 300, 910, 700}, {2500, 1400, 910, 700}},
        {"made taller", {1000, 300, 900, 710}, {2500, 1400, 900, 710}},
        {"moved and resized", {20, 30, 640, 480}, {20, 30, 640, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RectToSave(fromFile, placed, c.now), c.expected) << c.what;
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

// How long a test waits for the frame watcher to end: twice its life of 500 looks 10 ms apart,
// since its looks come late, stretched to the build and the machine's load (TPacedDeadline).
constexpr std::chrono::milliseconds kWatcherWait{10000};

// Whether the dialog's frame is centred on the owner's, within a pixel.
bool CentredOn(const QWidget& dialog, const QWidget& owner) {
    const QRect c = OuterGeometry(dialog);
    const QRect o = OuterGeometry(owner);
    return std::abs(c.center().x() - o.center().x()) <= 1 &&
           std::abs(c.center().y() - o.center().y()) <= 1;
}

// Shown for the first time, before the window system has framed it, a dialog still ends centred
// on its owner, frame and all, and not by a frame the window system reports before the real one
// (then the dialog would end off by its title bar, or with its corner on the owner's centre).
// Several dialogs, each shown for the first time, so that such an early frame shows up.
TEST(CenterOnForm, ADialogShownForTheFirstTimeEndsCentredOnItsOwner) {
    TestApp();
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    WaitForTheFrame(owner);
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        TCentredDialog dialog(owner);
        dialog.resize(300 + 10 * n, 200 - 10 * n);
        dialog.show();
        WaitForTheFrame(dialog);
        // The frame's arrival is noticed at the watcher's next look; it places the dialog again
        // until the frame stays the same: wait for that (kWatcherWait).
        EXPECT_TRUE(PumpUntil([&] { return !PlacementPending(dialog); },
                              TPacedDeadline(kWatcherWait).Bound()));
        const QRect d = OuterGeometry(dialog);
        const QRect g = dialog.geometry();
        EXPECT_TRUE(FrameKnown(dialog))
            << d.x() << "," << d.y() << " " << d.width() << "x" << d.height() << " client " << g.x()
            << "," << g.y() << " " << g.width() << "x" << g.height();
        EXPECT_TRUE(CentredOn(dialog, owner))
            << d.x() << "," << d.y() << " " << d.width() << "x" << d.height();
    }
}

// A frameless dialog never gets a frame: the placement stops waiting for one within its bound,
// and the dialog stays centred by its client rectangle.
TEST(CenterOnForm, TheWaitForAFrameThatNeverComesEnds) {
    TestApp();
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    WaitForTheFrame(owner);
    TCentredDialog dialog(owner);
    dialog.setWindowFlag(Qt::FramelessWindowHint);
    dialog.resize(300, 200);
    dialog.show();
    EXPECT_TRUE(PlacementPending(dialog));
    EXPECT_TRUE(
        PumpUntil([&] { return !PlacementPending(dialog); }, TPacedDeadline(kWatcherWait).Bound()));
    EXPECT_FALSE(FrameKnown(dialog));
    EXPECT_TRUE(CentredOn(dialog, owner));
}

// A window whose rectangle comes from a settings file, kept on the screens at each show, as the
// programs' windows are.
class TPlacedWindow final : public QWidget {
public:
    TPlacedWindow() : Place(*this, 100, 100) {}
    TScreenPlace Place;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Show)
            Place.KeepOnScreen();
        return QWidget::event(e);
    }
};

// A rectangle from the file that fits the area exactly by the real frame (flush with the
// bottom right corner), though not by the frame kept free before there is one: at its first
// show the window ends at the file's corner, and the file's rectangle is what is saved. Another
// on-screen check while the frame is still awaited (the window system's own show event, as it
// maps the window) changes nothing of that. Where the window system frames a window at once
// (offscreen), no frame is awaited and only the end is checked.
TEST(FrameWatch, ACheckWhileTheFrameIsAwaitedKeepsTheFirstShowsFit) {
    TestApp();
    QWidget probe;
    probe.resize(200, 100);
    probe.show();
    WaitForTheFrame(probe);
    if (!FrameKnown(probe))
        GTEST_SKIP() << "no window gets a frame here";
    const QMargins m = FrameMargins(probe);
    probe.hide();
    const QRect area = AvailableDesktopRect();
    const TWindowRect flush{area.right() + 1 - 400 - m.left() - m.right(),
                            area.bottom() + 1 - 200 - m.top() - m.bottom(), 400, 200};
    TPlacedWindow window;
    window.Place.Place(flush);
    window.show();
    if (PlacementPending(window))
        window.Place.KeepOnScreen();
    EXPECT_TRUE(PumpUntil([&] { return !PlacementPending(window); }, std::chrono::seconds(15)));
    EXPECT_EQ(OuterGeometry(window).topLeft(), QPoint(flush.Left, flush.Top));
    EXPECT_EQ(window.Place.ToSave(), flush);
}

} // namespace
