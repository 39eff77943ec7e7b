/*
 * Draws and handles the clickable scan list bitmap. Two grids share the image: one of 50-pixel
 * cells in 5 columns, which holds the tones and, in row 10, the command cells 52 to 54; and one of
 * 25-pixel cells in 10 columns for the codes. Both use the same 12-pixel rows, so hit-tests work
 * out both cell numbers from one row. RenderScanList paints all of the list or one cell and then
 * resets the hover record. HoverScanList and EraseHoverFrame keep one outline on the cell under
 * the mouse. ScanListMouseUp changes the marks in the controls, redraws, and then calls
 * HoverScanList so the outline comes back.
 */
#include "analyser/ui/scan_list.h"

#include <array>
#include <string_view>

#include "analyser/core/ctcss_analyser.h"
#include "analyser/core/dcs_code.h"
#include "analyser/ui/glyph_font.h"
#include "analyser/ui/result_display.h"

namespace lumet {

namespace {

// Geometry: rows of 12 pixels from y = 5; tone cells 50 pixels wide, code cells 25, from x = 5.
constexpr int kRowPitch = 12;
constexpr int kOrigin = 5;
constexpr int kToneColumns = 5;
constexpr int kToneCellPitch = 50;
constexpr int kCodeColumns = 10;
constexpr int kCodeCellPitch = 25;
constexpr int kCellHeight = 11;
constexpr int kGridRows = 12;
constexpr int kGridRight = 254;
constexpr int kGridBottom = 137;
constexpr int kCommandRowTop = 125;
constexpr int kCommandRow = 10;
constexpr int kTextRowOffset = 7;

// The command cells of row 10: left edge, text and where the text starts.
struct TCommandCell {
    int Left;
    std::string_view Text;
    int TextX;
};
// The show-codes and show-tones cells share x = 105; only the one naming the other list is drawn.
constexpr TCommandCell kShowCodesCell{105, "DCS", 119};
constexpr TCommandCell kShowTonesCell{105, "CTCSS", 113};
constexpr TCommandCell kResetCell{155, "RESET", 163};
constexpr TCommandCell kCloseCell{205, "CLOSE", 213};
// Grid lines of the code list besides those of the 50-pixel grid: full height, and down to
// the command row.
constexpr std::array<int, 2> kCodeLinesFull = {29, 79};
// The full-height lines at 29 and 79 also split row 10, where codes 100 to 103 sit between x = 5
// and 104; the others stop at y = 125 so they do not cut through the command cells.
constexpr std::array<int, 3> kCodeLinesShort = {129, 179, 229};

// The area that reacts to the mouse: 3 < x < 255, 3 < y < 137.
bool Inside(int x, int y) {
    return x > 3 && x < 255 && y > 3 && y < 137;
}

struct TCellRect {
    int Left, Top, Right, Bottom; // right and bottom excluded
};

// Index 7 lies in row 1, column 2: left 105, top 17, right 154 and bottom 28, both excluded, which
// leaves the grid lines at x = 154 and y = 28 outside the cell.
TCellRect ToneCellRect(int index) {
    const int row = index / kToneColumns;
    const int col = index % kToneColumns;
    const int x0 = kToneCellPitch * col + kOrigin;
    const int y0 = kRowPitch * row + kOrigin;
    return {x0, y0, x0 + kToneCellPitch - 1, y0 + kCellHeight};
}

// Index 13 lies in row 1, column 3: left 80, top 17, right 104 excluded.
TCellRect CodeCellRect(int index) {
    const int row = index / kCodeColumns;
    const int col = index % kCodeColumns;
    const int x0 = kCodeCellPitch * col + kOrigin;
    const int y0 = kRowPitch * row + kOrigin;
    return {x0, y0, x0 + kCodeCellPitch - 1, y0 + kCellHeight};
}

void DrawToneCell(Bitmap24& b, const TAnalyserControls& ctl, int index) {
    // A marked cell swaps the two greys between cell and text.
    const bool marked = ctl.ToneMarks[static_cast<std::size_t>(index)];
    const TCellRect r = ToneCellRect(index);
    b.Rectangle(r.Left, r.Top, r.Right, r.Bottom, kDimColor, marked ? kLitColor : kDimColor);
    char text[16];
    const int length =
        FormatCtcssTone(CtcssTones[static_cast<std::size_t>(index)], text, sizeof text);
    const int col = index % kToneColumns;
    const int row = index / kToneColumns;
    // Text starts at 50 * col + 13 plus 3 per character short of five: in column 1 a 4-character
    // tone starts at x = 66 and a 5-character one at 63; y sits 2 pixels below the cell top.
    DrawFontText(std::string_view(text, static_cast<std::size_t>(length)),
                 kToneCellPitch * col + 13 + 3 * (5 - length), kRowPitch * row + kTextRowOffset, b,
                 marked ? kDimColor : kLitColor, 1, 0);
}

void DrawCodeCell(Bitmap24& b, const TAnalyserControls& ctl, int index) {
    const bool marked = ctl.CodeMarks[static_cast<std::size_t>(index)];
    const TCellRect r = CodeCellRect(index);
    b.Rectangle(r.Left, r.Top, r.Right, r.Bottom, kDimColor, marked ? kLitColor : kDimColor);
    const int col = index % kCodeColumns;
    const int row = index / kCodeColumns;
    // Codes start 3 pixels inside their 25-pixel cell, at the same height as tone text.
    DrawFontText(DcsCodes[static_cast<std::size_t>(index)], kCodeCellPitch * col + 8,
                 kRowPitch * row + kTextRowOffset, b, marked ? kDimColor : kLitColor, 1, 0);
}

void DrawCommandCell(Bitmap24& b, const TCommandCell& cell) {
    // Command cells span the 50-pixel width from the top of row 10, with their text 2 pixels
    // lower.
    b.FillRect(cell.Left, kCommandRowTop, cell.Left + kToneCellPitch - 1, kGridBottom - 1,
               kDimColor);
    DrawFontText(cell.Text, cell.TextX, kCommandRowTop + 2, b, kLitColor, 1, 0);
}

// The outline of cell `cell` of the 50-pixel grid (a tone or a command cell) or of a code cell.
void FrameCell(Bitmap24& b, int cell, bool wide, TColor colour) {
    // The wide geometry also serves cells 52 to 54, which come out at row 10, x = 105, 155 and
    // 205, on the command cells.
    const TCellRect r = wide ? ToneCellRect(cell) : CodeCellRect(cell);
    b.FrameRect(r.Left, r.Top, r.Right, r.Bottom, colour);
}

} // namespace

void RenderScanList(TScanList& list, const TAnalyserControls& controls, int index, bool codes) {
    Bitmap24& b = list.Bitmap;
    // Index 0 also takes this full path, so toggling the first tone or code redraws the whole
    // list.
    if (index <= 0) {
        b.Fill(kPanelColor);
        for (int r = 0; r < kGridRows; ++r) {
            const int y = kRowPitch * r + 4;
            b.Line(kOrigin, y, kGridRight, y, kLitColor);
        }
        for (int c = 0; c <= kToneColumns; ++c) {
            const int x = kToneCellPitch * c + 4;
            b.Line(x, 4, x, kGridBottom, kLitColor);
        }
        if (codes) {
            for (int x : kCodeLinesFull) {
                b.Line(x, 4, x, kGridBottom, kLitColor);
            }
            for (int x : kCodeLinesShort) {
                b.Line(x, 4, x, kCommandRowTop, kLitColor);
            }
            for (int n = 0; n < kDcsCodeCount; ++n) {
                DrawCodeCell(b, controls, n);
            }
        } else {
            for (int n = 0; n < kCtcssToneCount; ++n) {
                DrawToneCell(b, controls, n);
            }
        }
    } else if (codes) {
        if (index < kDcsCodeCount) {
            DrawCodeCell(b, controls, index);
        }
    } else if (index < kCtcssToneCount) {
        DrawToneCell(b, controls, index);
    }
    // The command cells: the list switch names the other list.
    DrawCommandCell(b, codes ? kShowTonesCell : kShowCodesCell);
    DrawCommandCell(b, kResetCell);
    DrawCommandCell(b, kCloseCell);
    // Clearing the record makes a following HoverScanList draw the frame again, even on the same
    // cell, after the redraw may have painted over it.
    list.HoverCell = -1;
}

void EraseHoverFrame(TScanList& list) {
    if (list.HoverCell < 0) {
        return;
    }
    // A kind above kHoverCode means a tone or command cell, both of which use the 50-pixel
    // geometry.
    FrameCell(list.Bitmap, list.HoverCell, list.HoverKind > kHoverCode, kDimColor);
}

bool HoverScanList(TScanList& list, bool codes, int x, int y) {
    if (!Inside(x, y)) {
        return false;
    }
    // An x or y of 4 gives -1 here, which integer division truncates to 0, so it counts as the
    // first row or column; (170, 130) gives row 10, column 3, cell 53 (RESET).
    const int row = (y - kOrigin) / kRowPitch;
    const int c50 = (x - kOrigin) / kToneCellPitch;
    const int cell = kToneColumns * row + c50;
    // The new frame is drawn before the old one is erased.
    if (cell >= kCellSwitchList) {
        if (cell == list.HoverCell) {
            return false;
        }
        FrameCell(list.Bitmap, cell, true, kLitColor);
        EraseHoverFrame(list);
        list.HoverKind = kHoverCommand;
        list.HoverCell = cell;
        return true;
    }
    // In the tone list, cells 50 and 51 hold nothing, so the frame is removed instead of moved.
    if (!codes && cell >= kCtcssToneCount) {
        if (cell == list.HoverCell) {
            return false;
        }
        EraseHoverFrame(list);
        list.HoverCell = -1;
        return true;
    }
    if (!codes) {
        if (cell == list.HoverCell) {
            return false;
        }
        FrameCell(list.Bitmap, cell, true, kLitColor);
        EraseHoverFrame(list);
        list.HoverKind = kHoverTone;
        list.HoverCell = cell;
        return true;
    }
    // The column is worked out again on the 25-pixel grid; in row 10, x below 105 yields codes 100
    // to 103 only.
    const int code = kCodeColumns * row + (x - kOrigin) / kCodeCellPitch;
    if (code == list.HoverCell) {
        return false;
    }
    FrameCell(list.Bitmap, code, false, kLitColor);
    EraseHoverFrame(list);
    list.HoverKind = kHoverCode;
    list.HoverCell = code;
    return true;
}

TScanClick ScanListMouseUp(TScanList& list, TAnalyserControls& controls, int x, int y) {
    if (!Inside(x, y)) {
        return TScanClick::None;
    }
    const int row = (y - kOrigin) / kRowPitch;
    const int c50 = (x - kOrigin) / kToneCellPitch;
    const int cell = kToneColumns * row + c50;
    switch (cell) {
    case kCellSwitchList:
        controls.ScanListKind = !controls.ScanListKind;
        // -1 asks for the full redraw of the newly chosen list; HoverScanList then frames the
        // switch cell again, since the redraw cleared HoverCell.
        RenderScanList(list, controls, -1, controls.ScanListKind);
        HoverScanList(list, controls.ScanListKind, x, y);
        return TScanClick::SwitchList;
    case kCellReset:
        // Only the marks of the list on show are cleared.
        if (controls.ScanListKind) {
            controls.CodeMarks.fill(false);
        } else {
            controls.ToneMarks.fill(false);
        }
        RenderScanList(list, controls, -1, controls.ScanListKind);
        HoverScanList(list, controls.ScanListKind, x, y);
        return TScanClick::Reset;
    case kCellClose:
        // No redraw happens here: the marks and the hover record stay as they are.
        return TScanClick::Close;
    default:
        break;
    }
    if (controls.ScanListKind) {
        const int code = kCodeColumns * row + (x - kOrigin) / kCodeCellPitch;
        if (code < kDcsCodeCount) {
            auto& mark = controls.CodeMarks[static_cast<std::size_t>(code)];
            mark = !mark;
            // Only the toggled cell is redrawn, except code 0, which redraws the whole list.
            RenderScanList(list, controls, code, true);
            HoverScanList(list, true, x, y);
            return TScanClick::Toggled;
        }
    } else if (cell < kCtcssToneCount) {
        auto& mark = controls.ToneMarks[static_cast<std::size_t>(cell)];
        mark = !mark;
        RenderScanList(list, controls, cell, false);
        HoverScanList(list, false, x, y);
        return TScanClick::Toggled;
    }
    // Reached for cells 50 and 51 of the tone list.
    return TScanClick::None;
}

} // namespace lumet
