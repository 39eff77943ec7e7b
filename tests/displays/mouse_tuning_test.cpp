/*
 * Checks how the display's mouse handlers turn a pointer column into a tuning offset and what a
 * press, move, enter or leave does to the form, the shared state, the display and the host.
 * XToFreqIQ is called directly through Offset. The other tests drive TuneMouseDown, TuneMouseMove,
 * TuneMouseEnter and TuneMouseLeave on a TDisplayFixture. They read back FreqIQ, DragTune, the
 * hover state, the readout text and the host's recorded calls and shown images.
 */
#include "displays/mouse_tuning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display_fixture.h"

namespace {

// Sets only the two inputs XToFreqIQ reads here: the narrow flag, and bins per pixel chosen so
// that 1024 bins always cover the width (4 bins a pixel at 256 columns).
int Offset(int width, bool narrow, int x) {
    MainWindowState f;
    f.TuneArea = narrow;
    TSharedState sh;
    sh.BinsPerPixel = 1024.0 / width;
    return XToFreqIQ(f, sh, width, x);
}

TEST(XToFreqIQ, ColumnsOfTheFullAndTheNarrowArea) {
    struct TRow {
        int Width;
        bool Narrow;
        int X, Offset;
    };
    // Full span is -24000 + 48000 x / width, truncated, so column 1023 of 1024 gives 23953 from
    // 23953.125. The narrow area covers only -24000 .. 0, and its last columns land one column
    // short of the line: 1023 gives -46, where the line would give about -23.
    const TRow rows[] = {
        {1024, false, 0, -24000},
        {1024, false, 256, -12000},
        {1024, false, 512, 0},
        {1024, false, 1023, 23953},
        {1024, true, 0, -24000},
        {1024, true, 512, -12000},
        {1024, true, 1023, -46},
        {700, false, 0, -24000},
        {700, false, 350, 0},
        {700, false, 699, 23931},
        {700, true, 699, -68},
        {700, true, 350, -12000},
        // Beyond the image (a drag grabbed there): the nearer end column.
        {1024, false, -50, -24000},
        {1024, false, 5000, 23953},
        {700, false, 2147483647, 23931},
        {700, true, -2147483647 - 1, -24000},
    };
    for (const TRow& r : rows)
        EXPECT_EQ(Offset(r.Width, r.Narrow, r.X), r.Offset)
            << r.Width << (r.Narrow ? " narrow " : " full ") << r.X;
}

TEST(XToFreqIQ, MonotonicAndNearTheLinearIdeal) {
    for (int width : {1024, 700}) {
        for (bool narrow : {false, true}) {
            SCOPED_TRACE(testing::Message() << width << (narrow ? " narrow" : " full"));
            const double span = narrow ? 24000.0 : 48000.0;
            // Truncation keeps the full span within 1 Hz of the line. The narrow area may lag by
            // one column's width, 24000 / width Hz, plus that 1 Hz.
            const double tolerance = narrow ? 24000.0 / width + 1.0 : 1.0;
            // Starting from column 0 makes the first monotonic check compare that column with
            // itself.
            int last = Offset(width, narrow, 0);
            for (int x = 0; x < width; ++x) {
                const int v = Offset(width, narrow, x);
                ASSERT_GE(v, last) << x;
                ASSERT_LE(std::abs(v - (-24000.0 + span * x / width)), tolerance) << x;
                last = v;
            }
        }
    }
}

TEST(MouseTuning, LeftClickTunesAndShowsTheFrequency) {
    for (TTuneImage image : {TUNE_SPECTRUM, TUNE_WATERFALL}) {
        TDisplayFixture fx(1024);
        // DragTune is set beforehand so the test shows that a left click ends following the mouse.
        fx.Form.DragTune = true;
        TuneMouseDown(fx.Ctx, image, BUTTON_LEFT, 256);
        EXPECT_EQ(fx.Form.FreqIQ, -12000);
        EXPECT_FALSE(fx.Form.DragTune);
        // The readout is the dial plus the offset: 12000 Hz below the 14.212.000 that offset 0
        // shows further down.
        EXPECT_EQ(fx.Display.ReadoutText, "  14.200.000");
        EXPECT_EQ(fx.Host.Shown[IMAGE_METER], 1);
    }
}

TEST(MouseTuning, TuneLockBlocksEveryClick) {
    for (TMouseButton button : {BUTTON_LEFT, BUTTON_RIGHT}) {
        TDisplayFixture fx(1024);
        fx.Shared.TuneLock = true;
        TuneMouseDown(fx.Ctx, TUNE_SPECTRUM, button, 900);
        // -12000 is the fixture's starting offset. Column 900 would tune elsewhere, so an
        // unchanged value means the click was ignored.
        EXPECT_EQ(fx.Form.FreqIQ, -12000);
        EXPECT_FALSE(fx.Form.DragTune);
        EXPECT_TRUE(fx.Host.Shown.empty());
    }
}

TEST(MouseTuning, RightClickSwitchesFollowTheMouse) {
    TDisplayFixture fx(1024);
    fx.Display.WaterHover.HoverLabel = true;
    // On: tunes at once, shows nothing until the pointer moves, hides the hover label.
    TuneMouseDown(fx.Ctx, TUNE_WATERFALL, BUTTON_RIGHT, 768);
    EXPECT_TRUE(fx.Form.DragTune);
    // Column 768 of 1024 is three quarters across: -24000 + 36000 = 12000.
    EXPECT_EQ(fx.Form.FreqIQ, 12000);
    EXPECT_TRUE(fx.Host.Shown.empty());
    EXPECT_FALSE(fx.Display.WaterHover.HoverLabel);
    // The receiver follows the pointer and the keyboard entry ends.
    fx.Shared.KeyEntry = "14.2";
    TuneMouseMove(fx.Ctx, TUNE_WATERFALL, 512, 30);
    EXPECT_EQ(fx.Form.FreqIQ, 0);
    EXPECT_EQ(fx.Display.ReadoutText, "  14.212.000");
    EXPECT_TRUE(fx.Shared.KeyEntry.empty());
    // Ending the keyboard entry is the only host call the move makes.
    EXPECT_EQ(fx.Host.Calls, std::vector<std::string>{"EndKeyEntry"});
    // Off again: the frequency stays, the label is wanted again.
    TuneMouseDown(fx.Ctx, TUNE_WATERFALL, BUTTON_RIGHT, 100);
    EXPECT_FALSE(fx.Form.DragTune);
    EXPECT_EQ(fx.Form.FreqIQ, 0);
    EXPECT_TRUE(fx.Display.WaterHover.HoverLabel);
    // Other buttons do nothing.
    TuneMouseDown(fx.Ctx, TUNE_WATERFALL, BUTTON_OTHER, 100);
    EXPECT_FALSE(fx.Form.DragTune);
    EXPECT_EQ(fx.Form.FreqIQ, 0);
}

TEST(MouseTuning, HoverNotesTheOffsetAndKeepsItsAgeOnARepeatedMove) {
    TDisplayFixture fx(1024);
    TuneMouseEnter(fx.Ctx, TUNE_SPECTRUM);
    EXPECT_TRUE(fx.Display.SpecHover.HoverLabel);
    EXPECT_FALSE(fx.Display.WaterHover.HoverLabel);
    TuneMouseMove(fx.Ctx, TUNE_SPECTRUM, 256, 20);
    EXPECT_EQ(fx.Display.SpecHover.HoverFreq, -12000);
    EXPECT_EQ(fx.Form.FreqIQ, -12000 + 0); // hovering does not tune
    fx.Display.SpecHover.HoverAge = 40;
    // The age of 40 must survive a move to the same position, so only a real change of position
    // restarts the label's count.
    TuneMouseMove(fx.Ctx, TUNE_SPECTRUM, 256, 20); // repeated by the platform
    EXPECT_EQ(fx.Display.SpecHover.HoverAge, 40);
    TuneMouseMove(fx.Ctx, TUNE_SPECTRUM, 256, 21);
    EXPECT_EQ(fx.Display.SpecHover.HoverAge, 0);
    EXPECT_EQ(fx.Display.SpecHover.HoverPosY, 21);
    TuneMouseLeave(fx.Ctx, TUNE_SPECTRUM);
    EXPECT_FALSE(fx.Display.SpecHover.HoverLabel);
    // While following the mouse, entering wants no label.
    fx.Form.DragTune = true;
    TuneMouseEnter(fx.Ctx, TUNE_SPECTRUM);
    EXPECT_FALSE(fx.Display.SpecHover.HoverLabel);
}

TEST(MouseTuning, TunesFreelyOutsideTheTuningArea) {
    TDisplayFixture fx(1024);
    fx.Form.TuneArea = false;
    fx.Form.FreqVesk = 14212000;
    TuneMouseDown(fx.Ctx, TUNE_SPECTRUM, BUTTON_LEFT, 1000);
    EXPECT_EQ(fx.Form.FreqVesk, 14212000); // never the dial
    // Column 1000 of 1024 on the full span gives -24000 + 46875 = 22875, and only the offset
    // changes.
    EXPECT_EQ(fx.Form.FreqIQ, 22875);
}

} // namespace
