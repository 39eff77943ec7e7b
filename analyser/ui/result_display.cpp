/*
 * Paints the analyser window's result bitmap in three greys. ShowResult redraws the dot-matrix
 * panel, the result text and the label of its kind, and does nothing when it is given the text and
 * kind it drew last. DrawStatusStrip paints the labels and the segmented level bar below the
 * panel. DrawAnalysisView repaints the panel's area with the graphs of the core's current tab,
 * covering whatever ShowResult left there.
 */
#include "analyser/ui/result_display.h"

#include <array>
#include <charconv>
#include <cmath>

#include "analyser/core/ctcss_analyser.h"
#include "analyser/core/dcs_code.h"
#include "analyser/ui/glyph_font.h"

namespace lumet {

namespace {

// The dot panel: (5, 5) to (179, 47), a matrix of 29 x 7 dots.
constexpr int kPanelLeft = 5;
constexpr int kPanelTop = 5;
constexpr int kPanelRight = 179;
constexpr int kPanelBottom = 47;
constexpr int kDotPitch = 6;
constexpr int kDotColumns = 29;
constexpr int kDotRows = 7;
constexpr int kResultScale = 6;
constexpr int kResultGap = 1;
constexpr int kResultChars = 5;

// Analysis view, tab 0: the DCS waveform on the left, the CTCSS spectrum on the right at seven
// bins per column.
constexpr int kWaveRight = 96;
constexpr int kSpectrumLeft = 100;
// Bins 0 to 552 at seven per column fill columns x = 100 to 178.
constexpr int kBinsPerColumn = 7;
constexpr int kSpectrumLastBin = 552;
constexpr std::array<int, 3> kSearchMarkX = {102, 119, 174}; // bins 20, 135 and 523
constexpr int kCodeTextX = 155;
constexpr int kToneTextX = 5;
constexpr int kViewTopLine = 4;
constexpr int kViewBottomLine = 46;
constexpr int kDtmfBins = 64;

} // namespace

// Each missing character moves the text 18 pixels right of x = 5: length 5 gives 5, length 4 gives
// 23, length 3 gives 41.
int ResultTextX(int length) {
    return 18 * (kResultChars - length) + kPanelLeft;
}

void TResultDisplay::ShowResult(std::string_view text, int kind) {
    // Skipping an unchanged pair keeps Drawings counting real redraws only; the stored pair starts
    // as one blank with kind 1, which differs from a blank result of kind 0.
    if (text == LastResultText && kind == LastResultKind) {
        return;
    }
    ++Drawings;
    // Filling the whole bitmap blanks the status strip as well, not only the panel.
    Bitmap.Fill(kPanelColor);
    Bitmap.FillRect(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kDimColor);
    // The grid turns the panel into dots.
    for (int i = 1; i <= kDotColumns; ++i) {
        const int x = kDotPitch * i + 4;
        Bitmap.Line(x, kPanelTop, x, kPanelBottom, kPanelColor);
    }
    for (int j = 1; j <= kDotRows; ++j) {
        const int y = kDotPitch * j + 4;
        Bitmap.Line(kPanelLeft, y, kPanelRight, y, kPanelColor);
    }
    if (!text.empty()) {
        const int length = static_cast<int>(text.size());
        DrawFontText(text, ResultTextX(length), kResultTextY, Bitmap, kLitColor, kResultScale,
                     kResultGap);
    }
    const TLabel label = ResultKindLabel(kind);
    if (!label.empty()) {
        // Kind 0 draws its label dim, every other kind lit.
        DrawLabelText(label, kResultLabelX, kStripY, Bitmap, kind == 0 ? kDimColor : kLitColor);
    }
    // Stored only after drawing, so the next call with the same pair returns at once.
    LastResultText.assign(text);
    LastResultKind = kind;
}

void TResultDisplay::ForceNextDrawing() {
    LastResultText = "TST";
    LastResultKind = 5;
}

void DrawStatusStrip(Bitmap24& bitmap, bool squelchOpen, bool toneMatch,
                     const TInputLevelReading& level) {
    DrawLabelText(SquelchOpenLabel(), kOpenLabelX, kStripY, bitmap,
                  squelchOpen ? kLitColor : kDimColor);
    DrawLabelText(ToneMatchLabel(), kMatchLabelX, kStripY, bitmap,
                  toneMatch && squelchOpen ? kLitColor : kDimColor);
    bitmap.FillRect(kLevelBarLeft, kLevelBarTop, kLevelBarLeft + kLevelBarWidth, kLevelBarBottom,
                    kDimColor);
    // Level is truncated to whole pixels and used as the lit width: 0 lights nothing, 50 fills the
    // bar.
    const int lit = static_cast<int>(level.Level);
    bitmap.FillRect(kLevelBarLeft, kLevelBarTop, kLevelBarLeft + lit, kLevelBarBottom, kLitColor);
    // Background lines at x = 128, 130, ... 176 split the bar into one-pixel segments on the odd
    // columns, lit or dim alike.
    for (int x = kLevelBarLeft; x <= kLevelBarLeft + kLevelBarWidth - 2; x += 2) {
        bitmap.Line(x, kLevelBarTop, x, kLevelBarBottom, kPanelColor);
    }
    DrawLabelText(InputOverLabel(), kOverLabelX, kStripY, bitmap,
                  level.Over ? kLitColor : kDimColor);
}

std::string ShortestToneText(double hz) {
    std::array<char, 32> buf{};
    // to_chars on a double with no format writes the shortest text that reads back as the same
    // value, so 88.5 gives "88.5" and 100.0 gives "100"; the text is not terminated and ends at
    // r.ptr.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), hz);
    return std::string(buf.data(), r.ptr);
}

void DrawAnalysisView(Bitmap24& bitmap, TAnalyserCore& core) {
    // The panel's area is cleared first, so a tab matching neither case below leaves it blank.
    bitmap.FillRect(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kPanelColor);
    std::array<double, kToneFftMax / 2> levels{};
    const TAnalyserShared& sh = core.Shared;
    switch (sh.Controls.Tab) {
    case kTabCtcssDcs: {
        bitmap.FillRect(kPanelLeft, kPanelTop, kWaveRight, kPanelBottom, kDimColor);
        bitmap.FillRect(kSpectrumLeft, kPanelTop, kPanelRight, kPanelBottom, kDimColor);
        core.AnalysisLevels(levels);
        // Bin n lands on column 100 + n / 7 (bin 140 on x = 120); every line rises from the
        // bottom, so each column shows the tallest of its seven bins.
        for (int n = 0; n <= kSpectrumLastBin; ++n) {
            const int x = kSpectrumLeft + n / kBinsPerColumn;
            const int h = static_cast<int>(levels[static_cast<std::size_t>(n)]);
            bitmap.Line(x, kPanelBottom - h, x, kPanelBottom, kLitColor);
        }
        for (int x : kSearchMarkX) {
            bitmap.DashedLine(x, kPanelTop, x, kPanelBottom, kLitColor, 1, 1);
        }
        // The peak uses the same bin-to-column mapping as the spectrum.
        const int peakX = kSpectrumLeft + core.Ctcss.CtcssPeakBin / kBinsPerColumn;
        bitmap.Line(peakX, kPanelTop, peakX, kPanelBottom, kLitColor);
        DrawDcsWave(core.Dcs, bitmap, kLitColor);
        // After the graphs, rows 4 and 46 are repainted in the background colour across the full
        // width, clearing whatever the spectrum, marks or waveform put there; the texts come
        // after, so they are not cut.
        bitmap.Line(0, kViewTopLine, kResultWidth, kViewTopLine, kPanelColor);
        bitmap.Line(0, kViewBottomLine, kResultWidth, kViewBottomLine, kPanelColor);
        // A name is drawn only when the shared state reports a find and the index is in range, so
        // -1 or a stale index draws nothing.
        if (sh.DcsFound && core.Dcs.DcsCodeIndex >= 0 && core.Dcs.DcsCodeIndex < kDcsCodeCount) {
            DrawFontText(DcsCodes[static_cast<std::size_t>(core.Dcs.DcsCodeIndex)], kCodeTextX,
                         kPanelTop, bitmap, kLitColor, 1, 0);
        }
        const int tone = core.Ctcss.CtcssToneIndex;
        if (sh.CtcssFound && tone >= 0 && tone < kCtcssToneCount) {
            DrawFontText(ShortestToneText(CtcssTones[static_cast<std::size_t>(tone)]), kToneTextX,
                         kPanelTop, bitmap, kLitColor, 1, 0);
        }
        break;
    }
    case kTabDtmf: {
        bitmap.FillRect(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kDimColor);
        core.AnalysisLevels(levels);
        // Sixty-three segments join bin r - 1 to bin r, two pixels apart: r = 1 runs from x = 5 to
        // 7, r = 63 from 129 to 131.
        for (int r = 1; r < kDtmfBins; ++r) {
            const int y0 = kPanelBottom - static_cast<int>(levels[static_cast<std::size_t>(r - 1)]);
            const int y1 = kPanelBottom - static_cast<int>(levels[static_cast<std::size_t>(r)]);
            bitmap.Line(2 * r + 3, y0, 2 * r + 5, y1, kLitColor);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace lumet
