/*
 * Checks the IF and AF passband pictures and the dragging of their edges. DrawIfBwDisplay and
 * DrawAfDisplay paint the bitmaps and store the edge columns in the display's passband state. The
 * passband mouse handlers read those columns to grab an edge and turn later pointer columns back
 * into a bandwidth in 100 Hz units. They write that bandwidth to the form and call the host to
 * redesign the filter and update its controls. Labels are compared as the set of OnColor pixels
 * against the same texts drawn alone.
 */
#include "displays/passband_display.h"

#include <gtest/gtest.h>

#include "common/seven_segment.h"
#include "display_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// The label pixels (OnColor, rows 21..29) of a picture, and those of the given texts drawn
// alone at row 22.
std::vector<std::pair<int, int>> LabelPixels(const Bitmap24& b, TColor on) {
    // Starts at row 21, just below the baseline on row 20, so the trapezoid never enters the
    // comparison.
    return PixelsOf(b, on, 0, 21, b.Width(), b.Height());
}
std::vector<std::pair<int, int>>
TextPixels(std::initializer_list<std::pair<const char*, int>> texts, TColor on) {
    // 120 x 30 is the pictures' size, the same bounds the leaving-the-image test steps past.
    Bitmap24 ref(120, 30);
    for (const auto& [text, x] : texts)
        DrawSmallText(x, 22, ref, text, on, UNIT_KHZ);
    return PixelsOf(ref, on, 0, 21, 120, 30);
}

TEST(IfBwDisplay, CornersAndLabels) {
    struct TRow {
        const char* Name;
        int Mode, IfBw;
        int Left, Right; // lower corners
        const char* Label;
        int LabelX;
    };
    // Lower corners sit on row 20, upper ones three columns inward on row 5. USB spreads right of
    // the carrier at 60, LSB left of it, and AM and CW both ways; LSB 10 reaches column 4, the
    // left end of the baseline.
    const TRow rows[] = {
        {"USB 2.7", MODE_USB, 1, 60, 79, " 2.7", 52}, {"LSB 2.7", MODE_LSB, 1, 41, 60, " 2.7", 33},
        {"AM 6.0", MODE_AM, 2, 39, 81, " 6.0", 43},   {"LSB 10", MODE_LSB, 3, 4, 60, "10.0", 15},
        {"AM 12", MODE_AM, 3, 24, 96, "12.0", 43},    {"CW 0.5", MODE_CW, 0, 53, 67, " 0.5", 43},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TDisplayFixture fx;
        fx.Form.Mode = r.Mode;
        fx.Form.IF_BW = r.IfBw;
        DrawIfBwDisplay(fx.Ctx);
        const TPassbandState& p = fx.Display.Passband;
        EXPECT_EQ(p.IfEdgeLeftX, r.Left);
        EXPECT_EQ(p.IfEdgeRightX, r.Right);
        const Bitmap24& b = fx.IfBwBitmap;
        const TColor on = fx.Form.OnColor;
        for (auto [x, y] :
             {std::pair{r.Left + 3, 5}, {r.Left, 20}, {r.Right, 20}, {r.Right - 3, 5}})
            EXPECT_EQ(b.Pixel(x, y), on) << x << "," << y;
        // One column outward of each upper corner must be off, which pins the slope of the sides.
        EXPECT_NE(b.Pixel(r.Left + 2, 5), on);
        EXPECT_NE(b.Pixel(r.Right - 2, 5), on);
        const int middle = (r.Right - r.Left) / 2 + r.Left;
        // One column right of the middle, because in AM the middle is the carrier column 60. Row
        // 12 there is inside the trapezoid and shows the fill colour.
        EXPECT_EQ(b.Pixel(middle + 1, 12), fx.Form.FillColor);
        EXPECT_EQ(LabelPixels(b, on), TextPixels({{r.Label, r.LabelX}}, on));
        EXPECT_EQ(fx.Host.Shown[IMAGE_IF_BW], 1);
    }
}

TEST(IfBwDisplay, GridAndCarrier) {
    TDisplayFixture fx;
    DrawIfBwDisplay(fx.Ctx);
    const Bitmap24& b = fx.IfBwBitmap;
    // Default settings: grid columns on row 6 in the off colour, the carrier at 60, and the
    // baseline from 4 to 116. Column 6 beside a grid line and column 117 past the baseline keep
    // the background.
    for (int x : {45, 32, 20, 7, 100, 113})
        EXPECT_EQ(b.Pixel(x, 6), fx.Form.OffColor) << x;
    EXPECT_EQ(b.Pixel(7, 17), fx.Form.OffColor);
    EXPECT_EQ(b.Pixel(6, 17), fx.Form.BackColor);
    EXPECT_EQ(b.Pixel(60, 6), fx.Form.OnColor); // carrier
    EXPECT_EQ(b.Pixel(4, 20), fx.Form.OnColor); // baseline c - 56 .. c + 56
    EXPECT_EQ(b.Pixel(116, 20), fx.Form.OnColor);
    EXPECT_EQ(b.Pixel(117, 20), fx.Form.BackColor);
}

TEST(AfDisplay, CornersAndLabels) {
    struct TRow {
        const char* Name;
        int AfFil, UserLow, UserHigh;
        int Low, High;
        const char *HighLabel, *LowLabel;
        int HighX, LowX;
    };
    // Low edges land at 6 plus UserAFL and high edges at 12 plus UserAFH, one column per 100 Hz:
    // 0.3 kHz at 9, 3.0 at 42, 6.0 at 72 and 10.0 at 112. AF_FIL 0 and 1 are the 3 and 6 kHz
    // presets with a 0.3 kHz low edge, and 2 reads the user edges.
    const TRow rows[] = {
        {"3 kHz", 0, 3, 60, 9, 42, "3.0", "0.3", 32, 0},
        {"6 kHz", 1, 3, 60, 9, 72, "6.0", "0.3", 62, 0},
        {"User 1.0 to 10.0", 2, 10, 100, 16, 112, "10.0", "1.0", 86, 6},
        {"User 2.0 to 2.5", 2, 20, 25, 26, 37, "2.5", "2.0", 46, 16},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TDisplayFixture fx;
        fx.Form.AF_FIL = r.AfFil;
        fx.Form.UserAFL = r.UserLow;
        fx.Form.UserAFH = r.UserHigh;
        DrawAfDisplay(fx.Ctx);
        const TPassbandState& p = fx.Display.Passband;
        EXPECT_EQ(p.AfEdgeLowX, r.Low);
        EXPECT_EQ(p.AfEdgeHighX, r.High);
        const TColor on = fx.Form.OnColor;
        for (auto [x, y] : {std::pair{r.Low + 3, 5}, {r.Low, 20}, {r.High, 20}, {r.High - 3, 5}})
            EXPECT_EQ(fx.AfBitmap.Pixel(x, y), on) << x << "," << y;
        EXPECT_EQ(LabelPixels(fx.AfBitmap, on),
                  TextPixels({{r.HighLabel, r.HighX}, {r.LowLabel, r.LowX}}, on));
    }
}

// A picture with its edges drawn, ready for the mouse.
struct TPassbandDrag : TDisplayFixture {
    // Draws both pictures so the passband state holds edge columns to grab, then clears the host
    // calls so a test sees only those the mouse causes.
    TPassbandDrag(int mode, int ifBw, int userIfBw = 30) {
        Form.Mode = mode;
        Form.IF_BW = ifBw;
        Form.USerIFBW = userIfBw;
        DrawIfBwDisplay(Ctx);
        DrawAfDisplay(Ctx);
        Host.Calls.clear();
    }
    // Hover, press and move the IF edge at x0 to each of xs.
    void DragIf(int x0, std::initializer_list<int> xs) {
        // The pointer arrives before the press, as it would for a real click.
        IfPassbandMouseMove(Ctx, x0, 10);
        IfPassbandMouseDown(Ctx, x0);
        for (int x : xs)
            IfPassbandMouseMove(Ctx, x, 10);
    }
    void DragAf(int x0, std::initializer_list<int> xs) {
        AfPassbandMouseMove(Ctx, x0, 10);
        AfPassbandMouseDown(Ctx, x0);
        for (int x : xs)
            AfPassbandMouseMove(Ctx, x, 10);
    }
};

TEST(IfBwDisplay, AUserBandwidthBeyondTheSidebandLimitShowsTheFilterInForce) {
    // USB with User 15.2 kHz runs a 10 kHz filter: the picture shows 10.0 and its edge can be
    // dragged.
    TPassbandDrag fx(MODE_USB, 4, 152);
    const TPassbandState& p = fx.Display.Passband;
    EXPECT_EQ(p.IfEdgeLeftX, 60);
    EXPECT_EQ(p.IfEdgeRightX, 116);
    const TColor on = fx.Form.OnColor;
    EXPECT_EQ(LabelPixels(fx.IfBwBitmap, on), TextPixels({{"10.0", 71}}, on));
    // Two columns in from 116 gives 9.6 kHz.
    fx.DragIf(116, {114});
    EXPECT_TRUE(fx.Host.SizeCursor[IMAGE_IF_BW]);
    EXPECT_EQ(fx.Form.USerIFBW, 96);
    EXPECT_EQ(p.IfEdgeRightX, 114);
}

TEST(IfBwDrag, OnePixelRequantisesAndSwitchesToUser) {
    TPassbandDrag fx(MODE_AM, 1); // 2.7 kHz: right edge at 72
    fx.Form.USerIFBW = 30;
    fx.DragIf(72, {});
    EXPECT_TRUE(fx.Host.SizeCursor[IMAGE_IF_BW]);
    EXPECT_TRUE(fx.Display.Passband.IfDragging);
    EXPECT_TRUE(fx.Host.Calls.empty()); // a press alone changes nothing
    // The first move off the edge sets IF_BW to the user setting 4 and IfBwHz to 100 times
    // USerIFBW. The filter is redesigned before the controls are updated.
    IfPassbandMouseMove(fx.Ctx, 73, 10);
    EXPECT_EQ(fx.Form.USerIFBW, 28); // 4 x 7: 2.8 kHz, not 2.7 + 0.4
    EXPECT_EQ(fx.Form.IfBwHz, 2800);
    EXPECT_EQ(fx.Form.IF_BW, 4);
    EXPECT_EQ(fx.Host.Calls, (Calls{"RedesignIfFilter", "UpdateIfBwControls"}));
    EXPECT_EQ(fx.Display.Passband.IfEdgeRightX, 73);
    IfPassbandMouseMove(fx.Ctx, 74, 12);
    EXPECT_EQ(fx.Form.USerIFBW, 32);
    EXPECT_EQ(fx.Host.Calls.back(), "RedesignIfFilter");
    // A move to the same bandwidth redesigns nothing.
    fx.Host.Calls.clear();
    IfPassbandMouseMove(fx.Ctx, 74, 15);
    EXPECT_TRUE(fx.Host.Calls.empty());
    // After the release, moves no longer change the bandwidth.
    IfPassbandMouseUp(fx.Ctx);
    IfPassbandMouseMove(fx.Ctx, 90, 10);
    EXPECT_EQ(fx.Form.USerIFBW, 32);
}

TEST(IfBwDrag, Limits) {
    struct TRow {
        const char* Name;
        int Mode, Edge, To, Bw;
    };
    // Drags stop at the ends: 20.0 kHz for AM, 10.0 kHz for USB and LSB, and 0.2 kHz in each of
    // these modes. The left AM edge widens just as the right one does.
    const TRow rows[] = {
        {"AM wide", MODE_AM, 72, 119, 200},    {"AM narrow", MODE_AM, 72, 61, 2},
        {"AM left edge", MODE_AM, 48, 0, 200}, {"USB wide", MODE_USB, 79, 119, 100},
        {"LSB wide", MODE_LSB, 41, 0, 100},    {"LSB narrow", MODE_LSB, 41, 58, 2},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TPassbandDrag fx(r.Mode, 1);
        fx.DragIf(r.Edge, {r.To});
        EXPECT_EQ(fx.Form.USerIFBW, r.Bw);
        EXPECT_EQ(fx.Form.IfBwHz, r.Bw * 100);
        EXPECT_EQ(fx.Form.IF_BW, 4);
    }
}

TEST(IfBwDrag, EdgeAtTheCarrierNeverDraggable) {
    for (int mode : {MODE_USB, MODE_LSB}) {
        TPassbandDrag fx(mode, 1);
        // In the sidebands one edge sits on the carrier column 60. Within two columns of it no
        // pointer shows the size cursor, and a press there grabs nothing.
        for (int x = 58; x <= 62; ++x) {
            IfPassbandMouseMove(fx.Ctx, x, 10);
            EXPECT_FALSE(fx.Host.SizeCursor[IMAGE_IF_BW]) << mode << " " << x;
        }
        IfPassbandMouseDown(fx.Ctx, 60);
        IfPassbandMouseMove(fx.Ctx, 50, 10);
        EXPECT_FALSE(fx.Display.Passband.IfDragging);
        EXPECT_EQ(fx.Form.IF_BW, 1);
    }
    // Off the trapezoid's rows, or more than 2 pixels away, no edge is grabbed.
    TPassbandDrag fx(MODE_AM, 1);
    // The trapezoid spans rows 5..20, and an edge is grabbed within two columns. Rows 4 and 21,
    // and columns 69 and 75 (three from the edge at 72), all miss; 74 on row 20 hits.
    for (auto [x, y] : {std::pair{72, 4}, {72, 21}, {75, 10}, {69, 10}}) {
        IfPassbandMouseMove(fx.Ctx, x, y);
        EXPECT_FALSE(fx.Display.Passband.IfEdgeHover) << x << "," << y;
    }
    IfPassbandMouseMove(fx.Ctx, 74, 20);
    EXPECT_TRUE(fx.Display.Passband.IfEdgeHover);
}

TEST(IfBwDrag, LeavingTheImageEndsTheDrag) {
    // Each point lies one step past a side of the 120 x 30 picture.
    for (auto [x, y] : {std::pair{120, 10}, {-1, 10}, {80, 30}, {80, -1}}) {
        TPassbandDrag fx(MODE_AM, 1);
        fx.DragIf(72, {80});
        IfPassbandMouseMove(fx.Ctx, x, y);
        EXPECT_FALSE(fx.Display.Passband.IfDragging) << x << "," << y;
        const int bw = fx.Form.USerIFBW;
        // The drag stays ended, so coming back with the button down needs a new press.
        IfPassbandMouseMove(fx.Ctx, 90, 10); // back inside with the button still down
        EXPECT_EQ(fx.Form.USerIFBW, bw);
    }
    TPassbandDrag fx(MODE_AM, 1);
    fx.DragIf(72, {});
    IfPassbandMouseEnterLeave(fx.Ctx);
    EXPECT_FALSE(fx.Display.Passband.IfDragging);
    EXPECT_FALSE(fx.Display.Passband.IfEdgeHover);
}

TEST(AfDrag, HighEdgeOfThe6kPresetSwitchesToUser) {
    TPassbandDrag fx(MODE_USB, 1);
    fx.Form.AF_FIL = 1;
    fx.Form.UserAFL = 10;
    DrawAfDisplay(fx.Ctx); // high edge at 72
    // Column 73 gives 73 - 12 = 61. The low edge takes the preset's 0.3 kHz although UserAFL held
    // 1.0, and the controls are updated before the filter is redesigned.
    fx.DragAf(72, {73});
    EXPECT_EQ(fx.Form.AF_FIL, 2);
    EXPECT_EQ(fx.Form.UserAFL, 3); // the preset's low edge, 0.3 kHz
    EXPECT_EQ(fx.Form.UserAFH, 61);
    EXPECT_EQ(fx.Host.Calls, (Calls{"UpdateAfFilControls", "RedesignAfFilter"}));
    EXPECT_EQ(fx.Display.Passband.AfEdgeHighX, 73);
    AfPassbandMouseMove(fx.Ctx, 200, 10); // off the image: the drag ends
    EXPECT_FALSE(fx.Display.Passband.AfDragging);
    EXPECT_EQ(fx.Form.UserAFH, 61);
}

TEST(AfDrag, LowEdgeOfThe3kPresetStopsBelowTheHighEdge) {
    TPassbandDrag fx(MODE_AM, 1); // low edge at 9
    // Column 50 would give 44, but the low edge stays below the 3.0 kHz high edge and stops at 29.
    // Column 0 would give -6 and stops at 1.
    fx.DragAf(9, {50});
    EXPECT_EQ(fx.Form.AF_FIL, 2);
    EXPECT_EQ(fx.Form.UserAFH, 30);
    EXPECT_EQ(fx.Form.UserAFL, 29);
    AfPassbandMouseMove(fx.Ctx, 10, 10); // one pixel is 100 Hz
    EXPECT_EQ(fx.Form.UserAFL, 4);
    AfPassbandMouseMove(fx.Ctx, 0, 10);
    EXPECT_EQ(fx.Form.UserAFL, 1);
}

TEST(AfDrag, EdgesStayInsideTheRange) {
    struct TRow {
        const char* Name;
        int Low, High;
        bool DragHigh;
        int To;
        int WantLow, WantHigh;
    };
    // Edges stay within 1..100, with the low edge below the high one: 119 would give 107 and stops
    // at 100, and column 0 stops at 21 against a low edge of 20. When no value fits, the edges
    // stay and the host is not called.
    const TRow rows[] = {
        {"high edge to the right end", 3, 60, true, 119, 3, 100},
        {"high edge below the low one", 20, 60, true, 0, 20, 21},
        // Edges left crossed by an outside source: a move that would need 0 or 101 is refused.
        {"low edge against a high edge at 0.1 kHz", 50, 1, false, 0, 50, 1},
        {"high edge against a low edge at 10.0 kHz", 100, 50, true, 119, 100, 50},
        {"low edge to the left end", 30, 60, false, 0, 1, 60},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TPassbandDrag fx(MODE_USB, 1);
        fx.Form.AF_FIL = 2;
        fx.Form.UserAFL = r.Low;
        fx.Form.UserAFH = r.High;
        DrawAfDisplay(fx.Ctx);
        fx.Host.Calls.clear();
        const int edge =
            r.DragHigh ? fx.Display.Passband.AfEdgeHighX : fx.Display.Passband.AfEdgeLowX;
        fx.DragAf(edge, {r.To});
        EXPECT_EQ(fx.Form.UserAFL, r.WantLow);
        EXPECT_EQ(fx.Form.UserAFH, r.WantHigh);
        // AF_FIL is already the user setting, so only the filter is redesigned and the controls
        // are not updated.
        if (r.WantLow < r.WantHigh)
            EXPECT_EQ(fx.Host.Calls, Calls{"RedesignAfFilter"});
        else
            EXPECT_TRUE(fx.Host.Calls.empty());
    }
}

TEST(AfDrag, BothEdgesDraggableInEveryMode) {
    for (int mode = MODE_AM; mode <= MODE_USB; ++mode) {
        TPassbandDrag fx(mode, 1);
        // The 3 kHz preset's edges at 9 and 42 are grabbed from up to two columns either side;
        // column 25, between them, grabs neither.
        for (int x : {7, 9, 11, 40, 42, 44}) {
            AfPassbandMouseMove(fx.Ctx, x, 10);
            EXPECT_TRUE(fx.Host.SizeCursor[IMAGE_AF]) << mode << " " << x;
        }
        AfPassbandMouseMove(fx.Ctx, 25, 10);
        EXPECT_FALSE(fx.Host.SizeCursor[IMAGE_AF]);
    }
}

} // namespace
