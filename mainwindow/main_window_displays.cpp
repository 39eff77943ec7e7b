// The main window's displays: the display context over the window's bitmaps, the window as the
// displays' host (showing bitmaps, cursors, the filter redesigns a drag sets off), the panes'
// resizes and the mouse handlers of the spectrum, the waterfall and the passband pictures.
// The drawing and the mouse arithmetic are displays/'s; these handlers only pass events on.
#include "mainwindow/main_window.h"

#include <algorithm>
#include <array>
#include <span>

#include "common/freq_text.h"
#include "displays/displays.h"
#include "engine/dsp/dsp_setup.h"

namespace {

// Qt's middle and extra buttons all become BUTTON_OTHER, so the tune handlers tell apart only left
// and right.
TMouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return BUTTON_LEFT;
    case Qt::RightButton:
        return BUTTON_RIGHT;
    default:
        return BUTTON_OTHER;
    }
}

} // namespace

// Until this runs, Displays is empty and every handler below that tests it returns at once. The
// context is built over the bitmaps, so they must already exist. The window is passed twice, once
// as itself and once as the host that shows bitmaps and sets cursors.
void TForm1::StartDisplays() {
    Displays.emplace(TDisplayContext{*this, Shared, Display, *SpecBitmap, *WaterBitmap,
                                     *WaterWorkBitmap, *MeterBitmap, *IfBwBitmap, *AfBitmap,
                                     *this});

    // The images' events. A pane's image follows the pane's size, so its resize is the pane's.
    connect(Image1, &TImage::Resized, this, [this] { Panel1Resize(); });
    // Each connection forwards to the matching TForm1 handler, so the handlers can also be called
    // directly.
    connect(Image2, &TImage::Resized, this, [this] { Panel2Resize(); });
    connect(Image1, &TImage::MouseDown, this,
            [this](Qt::MouseButton b, int x, int y) { Image1MouseDown(b, x, y); });
    connect(Image1, &TImage::MouseMove, this, [this](int x, int y) { Image1MouseMove(x, y); });
    connect(Image1, &TImage::MouseEnter, this, [this] { Image1MouseEnter(); });
    connect(Image1, &TImage::MouseLeave, this, [this] { Image1MouseLeave(); });
    connect(Image2, &TImage::MouseDown, this,
            [this](Qt::MouseButton b, int x, int y) { Image2MouseDown(b, x, y); });
    connect(Image2, &TImage::MouseMove, this, [this](int x, int y) { Image2MouseMove(x, y); });
    connect(Image2, &TImage::MouseEnter, this, [this] { Image2MouseEnter(); });
    connect(Image2, &TImage::MouseLeave, this, [this] { Image2MouseLeave(); });
    // A press on either passband picture passes on only x: every button starts the same drag, and
    // y is not used.
    connect(Image4, &TImage::MouseDown, this,
            [this](Qt::MouseButton, int x, int) { Image4MouseDown(x); });
    connect(Image4, &TImage::MouseMove, this, [this](int x, int y) { Image4MouseMove(x, y); });
    connect(Image4, &TImage::MouseUp, this, [this] { Image4MouseUp(); });
    connect(Image4, &TImage::MouseEnter, this, [this] { Image4MouseEnter(); });
    connect(Image4, &TImage::MouseLeave, this, [this] { Image4MouseLeave(); });
    connect(Image4, &TImage::DoubleClick, this, [this] { Image4DblClick(); });
    connect(Image5, &TImage::MouseDown, this,
            [this](Qt::MouseButton, int x, int) { Image5MouseDown(x); });
    connect(Image5, &TImage::MouseMove, this, [this](int x, int y) { Image5MouseMove(x, y); });
    connect(Image5, &TImage::MouseUp, this, [this] { Image5MouseUp(); });
    connect(Image5, &TImage::MouseEnter, this, [this] { Image5MouseEnter(); });
    connect(Image5, &TImage::MouseLeave, this, [this] { Image5MouseLeave(); });

    // The first drawings: the readout shows the operating frequency from the first frame; the
    // passband pictures show the filters chosen.
    DrawFreqText(*Displays, FreqToText(OperatingFreq()));
    // Both passband pictures are drawn from the filters already chosen, before any mouse event can
    // reach them.
    DrawIfBwDisplay(*Displays);
    DrawAfDisplay(*Displays);
}

// Callable before StartDisplays: with no context there is nothing to draw, so it does nothing.
void TForm1::RedrawPassbands() {
    if (!Displays)
        return;
    DrawIfBwDisplay(*Displays);
    DrawAfDisplay(*Displays);
}

void TForm1::ShowImage(TDisplayImage image) {
    switch (image) {
    case IMAGE_WATERFALL: {
        // The waterfall moved down a row: the image takes over only what changed. The change
        // is used once; showing the same drawing again converts it whole.
        TWaterfallChange& change = Display.WaterChange;
        // With Whole set, or no partial change recorded since the last show, the work bitmap is
        // copied in full.
        if (change.Whole) {
            Image1->Assign(*WaterWorkBitmap);
            break;
        }
        // Every one of the kMaxRects slots is converted, used or not. An empty slot becomes a null
        // QRect. Right and Bottom are exclusive, so Left 0 and Right 648 give a width of 648.
        std::array<QRect, TWaterfallChange::kMaxRects> rects;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const TPixelRect& r = change.Changed[i];
            rects[i] =
                r.Empty() ? QRect() : QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        }
        Image1->AssignMovedDown(*WaterWorkBitmap, rects);
        // Resetting Whole consumes the change. A second show of the same drawing then copies the
        // whole bitmap instead of shifting the image down a second time.
        change.Whole = true;
        break;
    }
    case IMAGE_SPECTRUM:
        Image2->Assign(*SpecBitmap);
        break;
    case IMAGE_METER:
        Image3->Assign(*MeterBitmap);
        break;
    case IMAGE_IF_BW:
        Image4->Assign(*IfBwBitmap);
        break;
    case IMAGE_AF:
        Image5->Assign(*AfBitmap);
        break;
    }
}

void TForm1::SetSizeCursor(TDisplayImage image, bool sizeWE) {
    // Only the two passband pictures take the horizontal size cursor; a request for any other
    // image is ignored.
    TImage* control = image == IMAGE_IF_BW ? Image4 : image == IMAGE_AF ? Image5 : nullptr;
    if (control == nullptr)
        return;
    if (sizeWE)
        control->setCursor(Qt::SizeHorCursor);
    else
        control->unsetCursor();
}

// A host callback for the displays: the IF filter is redesigned on Dsp once a passband edit needs
// it.
void TForm1::RedesignIfFilter() {
    DesignRxIfFilter(Dsp);
}

// The AF counterpart, applied to Dsp in the same way.
void TForm1::RedesignAfFilter() {
    ApplyAfFilter(Dsp);
}

void TForm1::Panel1Resize() {
    // The waterfall is sized from the image rather than the pane, because the image follows the
    // pane's size.
    if (Displays)
        ResizeWaterfall(*Displays, Image1->width(), Image1->height());
}

void TForm1::Panel2Resize() {
    if (Displays)
        ResizeSpectrum(*Displays, Image2->width(), Image2->height());
}

// The waterfall and the spectrum share the tune handlers and differ only in the TUNE_ tag. A press
// passes on x alone.
void TForm1::Image1MouseDown(Qt::MouseButton button, int x, int) {
    if (Displays)
        TuneMouseDown(*Displays, TUNE_WATERFALL, ButtonOf(button), x);
}

void TForm1::Image1MouseMove(int x, int y) {
    if (Displays)
        TuneMouseMove(*Displays, TUNE_WATERFALL, x, y);
}

void TForm1::Image1MouseEnter() {
    if (Displays)
        TuneMouseEnter(*Displays, TUNE_WATERFALL);
}

void TForm1::Image1MouseLeave() {
    if (Displays)
        TuneMouseLeave(*Displays, TUNE_WATERFALL);
}

void TForm1::Image2MouseDown(Qt::MouseButton button, int x, int) {
    if (Displays)
        TuneMouseDown(*Displays, TUNE_SPECTRUM, ButtonOf(button), x);
}

void TForm1::Image2MouseMove(int x, int y) {
    if (Displays)
        TuneMouseMove(*Displays, TUNE_SPECTRUM, x, y);
}

void TForm1::Image2MouseEnter() {
    if (Displays)
        TuneMouseEnter(*Displays, TUNE_SPECTRUM);
}

void TForm1::Image2MouseLeave() {
    if (Displays)
        TuneMouseLeave(*Displays, TUNE_SPECTRUM);
}

// The IF passband handlers forward press, move and release so the displays can carry a drag across
// them.
void TForm1::Image4MouseDown(int x) {
    if (Displays)
        IfPassbandMouseDown(*Displays, x);
}

void TForm1::Image4MouseMove(int x, int y) {
    if (Displays)
        IfPassbandMouseMove(*Displays, x, y);
}

void TForm1::Image4MouseUp() {
    if (Displays)
        IfPassbandMouseUp(*Displays);
}

// Entering and leaving make the same call, so the displays must work out the new state themselves.
void TForm1::Image4MouseEnter() {
    if (Displays)
        IfPassbandMouseEnterLeave(*Displays);
}

void TForm1::Image4MouseLeave() {
    if (Displays)
        IfPassbandMouseEnterLeave(*Displays);
}

// The dialog opens whether or not Displays exists, because this handler does not test it.
void TForm1::Image4DblClick() {
    ShowIfUserFilterDialog();
}

// The AF passband handlers mirror the IF ones.
void TForm1::Image5MouseDown(int x) {
    if (Displays)
        AfPassbandMouseDown(*Displays, x);
}

void TForm1::Image5MouseMove(int x, int y) {
    if (Displays)
        AfPassbandMouseMove(*Displays, x, y);
}

void TForm1::Image5MouseUp() {
    if (Displays)
        AfPassbandMouseUp(*Displays);
}

void TForm1::Image5MouseEnter() {
    if (Displays)
        AfPassbandMouseEnterLeave(*Displays);
}

// Leaving makes the same call as entering.
void TForm1::Image5MouseLeave() {
    if (Displays)
        AfPassbandMouseEnterLeave(*Displays);
}
