// Where the main window comes up: its whole frame (title bar and borders) on the screens'
// available area whatever the settings file holds, a window that fits exactly where it was
// left, and the settings file's rectangle kept while the user does not move the window. The
// cases run on the offscreen platform and once more under a real window manager, there also at
// a scale of 1.5 (tests/mainwindow/CMakeLists.txt).
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>

#include <chrono>
#include <string>

#include "common/center_on_form.h"
#include "platform/app/dialog_placement.h"
#include "platform/app/ini_file.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/support/test_application.h"

namespace {

using namespace std::chrono_literals;

struct Form1Place : ::testing::Test {
    TempProgramFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    void SetUp() override { TestApp(); }

    // Shows the window and waits (bounded, generously: the machine may be busy) until its frame
    // is known and placed; false when it never is.
    [[nodiscard]] static bool ShowPlaced(TForm1& form) {
        form.show();
        WaitForTheFrame(form);
        return PumpUntil([&] { return FrameKnown(form) && !PlacementPending(form); }, 15s);
    }
    TWindowRect Saved() const {
        TIniFile ini;
        EXPECT_TRUE(ini.Load(folder.Ini()));
        return {ini.ReadInteger("Form", "MainLeft", -1), ini.ReadInteger("Form", "MainTop", -1),
                ini.ReadInteger("Form", "MainWidth", -1),
                ini.ReadInteger("Form", "MainHeight", -1)};
    }
    void WriteRect(const TWindowRect& r) const {
        folder.WriteIni("[Form]\r\nMainTop=" + std::to_string(r.Top) + "\r\nMainLeft=" +
                        std::to_string(r.Left) + "\r\nMainWidth=" + std::to_string(r.Width) +
                        "\r\nMainHeight=" + std::to_string(r.Height) + "\r\n");
    }
};

std::string Where(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// A corner beyond each edge of the screen, and a size larger than it: the whole frame comes up
// inside the available area, and as the user did not move the window, the file keeps what it
// held (a run at another scale or on a smaller screen rewrites nothing).
TEST_F(Form1Place, ASavedRectangleOffTheScreenComesUpWithItsWholeFrameOnIt) {
    const struct {
        const char* what;
        TWindowRect saved;
    } rows[] = {
        {"beyond the left edge", {-3000, 200, 660, 600}},
        {"beyond the top edge", {200, -3000, 660, 600}},
        {"beyond the right edge", {5000, 200, 660, 600}},
        {"beyond the bottom edge", {200, 5000, 660, 600}},
        {"beyond the bottom right corner", {5000, 5000, 660, 600}},
        {"left and below", {-3000, 5000, 660, 600}},
        {"larger than the screen", {300, 300, 5000, 5000}},
        {"the default size low on the screen", {300, 300, 660, 600}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteRect(row.saved);
        {
            TForm1 form(nullptr, svc, rec);
            ASSERT_TRUE(ShowPlaced(form));
            const QRect area = AvailableDesktopRect();
            const QRect frame = OuterGeometry(form);
            EXPECT_TRUE(area.contains(frame)) << Where(frame) << " on " << Where(area);
            // The status bar, the window's lowest part, shows.
            const QRect bar(form.StatusBar1->mapToGlobal(QPoint(0, 0)), form.StatusBar1->size());
            EXPECT_TRUE(area.contains(bar)) << Where(bar);
            form.close();
        }
        EXPECT_EQ(Saved(), row.saved);
    }
}

// A window that fits stays exactly where it was left, start after start, even flush with the
// bottom right corner of the area where the room kept for a frame not yet known would not fit.
TEST_F(Form1Place, AWindowThatFitsDoesNotMoveOverThreeStarts) {
    // The window manager's frame, learnt from a first start in the middle.
    WriteRect({60, 50, 660, 420});
    QMargins m;
    {
        TForm1 form(nullptr, svc, rec);
        ASSERT_TRUE(ShowPlaced(form));
        m = FrameMargins(form);
        form.close();
    }
    const QRect area = AvailableDesktopRect();
    const TWindowRect flush{area.right() + 1 - 660 - m.left() - m.right(),
                            area.bottom() + 1 - 420 - m.top() - m.bottom(), 660, 420};
    for (const TWindowRect& left : {TWindowRect{60, 50, 660, 420}, flush}) {
        WriteRect(left);
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(std::to_string(left.Left) + "," + std::to_string(left.Top) + " start " +
                         std::to_string(start));
            {
                TForm1 form(nullptr, svc, rec);
                ASSERT_TRUE(ShowPlaced(form));
                EXPECT_EQ(form.pos(), QPoint(left.Left, left.Top));
                EXPECT_EQ(form.size(), QSize(left.Width, left.Height));
                EXPECT_TRUE(area.contains(OuterGeometry(form))) << Where(OuterGeometry(form));
                form.close();
            }
            EXPECT_EQ(Saved(), left);
        }
    }
}

// A window the user moves is saved where the user left it, although it came up somewhere else
// than the file said.
TEST_F(Form1Place, AWindowMovedByTheUserIsSavedWhereItWasLeft) {
    WriteRect({5000, 5000, 660, 500});
    {
        TForm1 form(nullptr, svc, rec);
        ASSERT_TRUE(ShowPlaced(form));
        form.move(40, 30);
        EXPECT_TRUE(PumpUntil([&] { return form.pos() == QPoint(40, 30); }, 10s));
        form.close();
    }
    EXPECT_EQ(Saved(), (TWindowRect{40, 30, 660, 500}));
}

// The port panel always shows its whole text, while the recording panel shows the longest
// text a recording or playback gives it and after that text has gone; the recording's text is
// whole as well, the device panels giving up width for it.
TEST_F(Form1Place, ThePortPanelShowsItsWholeTextWhateverTheRecorderShows) {
    TForm1 form(nullptr, svc, rec);
    form.show();
    QLabel* com = nullptr;
    QLabel* file = nullptr;
    form.SetComStatus("@port@");
    form.SetStatusText(kStatusFilePanel, "@file@");
    for (QLabel* l : form.StatusBar1->findChildren<QLabel*>()) {
        if (l->text() == "@port@")
            com = l;
        if (l->text() == "@file@")
            file = l;
    }
    ASSERT_NE(com, nullptr);
    ASSERT_NE(file, nullptr);
    // Whether a panel shows all of its text: the room a framed label leaves after its indent
    // (half a letter x) holds the text's advance and its ink.
    const auto whole = [](const QLabel& l) {
        const QFontMetrics fm = l.fontMetrics();
        const int room = l.contentsRect().width() - fm.horizontalAdvance(QLatin1Char('x')) / 2;
        return room >= fm.horizontalAdvance(l.text()) &&
               room >= fm.boundingRect(l.text()).right() + 1;
    };
    const struct {
        const char* port;
        const char* recorder;
    } rows[] = {
        {"/dev/ttyUSB0", "I/Q Rec : 00:00:02"},
        {"/dev/ttyUSB1", "I/Q Play : 23:59:59"},
        {"/dev/ttyUSB0", ""},
        {"/dev/serial/by-id/usb-FTDI", "I/Q Play : 23:59:59"},
        {"/dev/serial/by-id/usb-FTDI", ""},
        {"COM FAIL", "I/Q Rec : 00:00:02"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.port) + " | " + row.recorder);
        form.SetComStatus(row.port);
        form.SetStatusText(kStatusFilePanel, row.recorder);
        // The layout follows at the next events.
        PumpUntil([] { return false; }, 50ms);
        EXPECT_TRUE(whole(*com)) << com->width() << " px";
        // At the window's least width too, the device panels leave the recording's time whole.
        EXPECT_TRUE(whole(*file)) << file->width() << " px";
        EXPECT_TRUE(form.StatusBar1->rect().contains(com->geometry()));
        EXPECT_TRUE(form.StatusBar1->rect().contains(file->geometry()));
    }
}

} // namespace
