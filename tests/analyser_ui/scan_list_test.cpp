// The scan list: which cell a click or a hover falls on, what a click does to the marks, and
// what a redraw covers. Plain drawing over the core's controls; no window is needed.
#include <gtest/gtest.h>

#include "analyser/ui/result_display.h"
#include "analyser/ui/scan_list.h"

namespace {

using namespace lumet;

// The centre of tone cell n and of code cell n.
int ToneX(int n) {
    return 50 * (n % 5) + 30;
}
int ToneY(int n) {
    return 12 * (n / 5) + 10;
}
int CodeX(int n) {
    return 25 * (n % 10) + 17;
}
int CodeY(int n) {
    return 12 * (n / 10) + 10;
}

struct ScanListTest : ::testing::Test {
    TScanList list;
    TAnalyserControls ctl;
    void Show(bool codes) {
        ctl.ScanListKind = codes;
        RenderScanList(list, ctl, -1, codes);
    }
};

TEST_F(ScanListTest, ClicksFallOnTheCellsOfTheListShown) {
    struct Row {
        const char* name;
        bool codes;
        int x, y;
        TScanClick click;
        int tone; // the tone mark that changes, -1 none
        int code; // the code mark that changes, -1 none
    } rows[] = {
        {"first tone", false, ToneX(0), ToneY(0), TScanClick::Toggled, 0, -1},
        {"tone 49", false, ToneX(49), ToneY(49), TScanClick::Toggled, 49, -1},
        {"grid line x = 4 is column 0", false, 4, ToneY(7), TScanClick::Toggled, 5, -1},
        {"x = 3 is outside", false, 3, ToneY(7), TScanClick::None, -1, -1},
        {"x = 255 is outside", false, 255, ToneY(9), TScanClick::None, -1, -1},
        {"y = 137 is outside", false, 150, 137, TScanClick::None, -1, -1},
        {"tones: row 10 left of the commands", false, 60, 130, TScanClick::None, -1, -1},
        {"codes: the same place is code 102", true, 60, 130, TScanClick::Toggled, -1, 102},
        {"code 103", true, 90, 130, TScanClick::Toggled, -1, 103},
        {"code 57", true, CodeX(57), CodeY(57), TScanClick::Toggled, -1, 57},
        {"code grid line x = 4", true, 4, CodeY(20), TScanClick::Toggled, -1, 20},
        {"RESET", false, 180, 130, TScanClick::Reset, -1, -1},
        {"CLOSE", true, 230, 136, TScanClick::Close, -1, -1},
    };
    for (const Row& row : rows) {
        ctl = TAnalyserControls{};
        Show(row.codes);
        const TScanClick click = ScanListMouseUp(list, ctl, row.x, row.y);
        EXPECT_EQ(click, row.click) << row.name;
        for (int n = 0; n < kCtcssToneCount; ++n)
            EXPECT_EQ(ctl.ToneMarks[n], n == row.tone) << row.name << " tone " << n;
        for (int n = 0; n < kDcsCodeCount; ++n)
            EXPECT_EQ(ctl.CodeMarks[n], n == row.code) << row.name << " code " << n;
        EXPECT_EQ(ctl.ScanListKind, row.codes) << row.name;
    }
}

TEST_F(ScanListTest, ResetClearsOnlyTheListShownAndCloseKeepsTheMarks) {
    Show(false);
    ScanListMouseUp(list, ctl, ToneX(8), ToneY(8));
    ScanListMouseUp(list, ctl, ToneX(8), ToneY(8)); // a second click unmarks
    EXPECT_FALSE(ctl.ToneMarks[8]);
    ScanListMouseUp(list, ctl, ToneX(8), ToneY(8));
    ScanListMouseUp(list, ctl, ToneX(12), ToneY(12));
    // The switch cell shows the codes; mark one.
    EXPECT_EQ(ScanListMouseUp(list, ctl, 130, 130), TScanClick::SwitchList);
    EXPECT_TRUE(ctl.ScanListKind);
    ScanListMouseUp(list, ctl, CodeX(3), CodeY(3));
    EXPECT_EQ(ScanListMouseUp(list, ctl, 180, 130), TScanClick::Reset);
    EXPECT_FALSE(ctl.CodeMarks[3]);
    EXPECT_TRUE(ctl.ToneMarks[8]);
    EXPECT_TRUE(ctl.ToneMarks[12]);
    EXPECT_EQ(ScanListMouseUp(list, ctl, 230, 130), TScanClick::Close);
    EXPECT_TRUE(ctl.ToneMarks[8]);
    // A marked cell is filled lit with dim text.
    Show(false);
    EXPECT_EQ(list.Bitmap.Pixel(ToneX(8) - 20, ToneY(8) - 3), kLitColor);
    EXPECT_EQ(list.Bitmap.Pixel(ToneX(9) - 20, ToneY(9) - 3), kDimColor);
}

TEST_F(ScanListTest, IndexZeroRedrawsTheWholeListAndAnyOtherIndexOneCell) {
    Show(false);
    const auto stain = [&] {
        list.Bitmap.FillRect(ToneX(30) - 5, ToneY(30) - 2, ToneX(30), ToneY(30), 0);
    };
    stain();
    ctl.ToneMarks[1] = true;
    RenderScanList(list, ctl, 1, false);
    EXPECT_EQ(list.Bitmap.Pixel(ToneX(30) - 3, ToneY(30) - 1), 0u); // cell 30 untouched
    EXPECT_EQ(list.Bitmap.Pixel(ToneX(1) - 20, ToneY(1) - 3), kLitColor);
    ctl.ToneMarks[0] = true;
    RenderScanList(list, ctl, 0, false); // marking tone 0 redraws everything
    EXPECT_NE(list.Bitmap.Pixel(ToneX(30) - 3, ToneY(30) - 1), 0u);
    EXPECT_EQ(list.Bitmap.Pixel(ToneX(0) - 20, ToneY(0) - 3), kLitColor);
}

TEST_F(ScanListTest, HoverFrameFollowsTheMouseCellByCell) {
    Show(false);
    const int frameX = 50 * 2 + 5; // left edge of tone cell 2
    EXPECT_TRUE(HoverScanList(list, false, ToneX(2), ToneY(2)));
    EXPECT_EQ(list.HoverCell, 2);
    EXPECT_EQ(list.HoverKind, kHoverTone);
    EXPECT_EQ(list.Bitmap.Pixel(frameX, ToneY(2)), kLitColor);
    EXPECT_FALSE(HoverScanList(list, false, ToneX(2) + 5, ToneY(2))); // same cell: nothing
    EXPECT_TRUE(HoverScanList(list, false, 230, 130));                // "CLOSE"
    EXPECT_EQ(list.HoverCell, kCellClose);
    EXPECT_EQ(list.HoverKind, kHoverCommand);
    EXPECT_EQ(list.Bitmap.Pixel(frameX, ToneY(2)), kDimColor); // old frame erased
    EXPECT_EQ(list.Bitmap.Pixel(205, 130), kLitColor);
    // Below the grid's last row (y = 137 and down) the frame stays where it is.
    EXPECT_FALSE(HoverScanList(list, false, 230, 137));
    EXPECT_EQ(list.HoverCell, kCellClose);
    EXPECT_EQ(list.Bitmap.Pixel(205, 130), kLitColor);
    // The empty part of row 10 of the tone list frames nothing.
    EXPECT_TRUE(HoverScanList(list, false, 20, 130));
    EXPECT_EQ(list.HoverCell, -1);
    EXPECT_EQ(list.Bitmap.Pixel(205, 130), kDimColor);
    EXPECT_FALSE(HoverScanList(list, false, 300, 130)); // outside
    // Codes: the 25-pixel cells.
    Show(true);
    EXPECT_EQ(list.HoverCell, -1);
    EXPECT_TRUE(HoverScanList(list, true, CodeX(45), CodeY(45)));
    EXPECT_EQ(list.HoverCell, 45);
    EXPECT_EQ(list.HoverKind, kHoverCode);
    EXPECT_EQ(list.Bitmap.Pixel(25 * 5 + 5, CodeY(45)), kLitColor);
    EraseHoverFrame(list);
    EXPECT_EQ(list.Bitmap.Pixel(25 * 5 + 5, CodeY(45)), kDimColor);
}

} // namespace
