// The main window's displays as wired into the window: receive blocks drawn into the spectrum,
// waterfall and meter and shown by their images, the mouse on the images' widgets tuning and
// dragging the passband edges, and the panes' resizes. The drawing itself is tested in
// tests/displays; these tests check that the window's events and blocks reach it.
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "common/freq_text.h"
#include "displays/displays.h"
#include "engine/audio/block_host.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/support/scripted_block_host.h"
#include "tests/support/test_application.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kToneHz = -10500.0; // inside the USB passband of the start offset -12000 Hz
constexpr TColor kNewestTrace = RgbColor(254, 254, 254);

// The mouse on an image widget, at the middle of pixel (x, y).
void SendMouse(TImage* image, QEvent::Type type, int x, int y, Qt::MouseButton button,
               Qt::MouseButtons held) {
    const QPointF at(x + 0.5, y + 0.5);
    QMouseEvent e(type, at, at, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(image, &e);
}
void Press(TImage* image, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(image, QEvent::MouseButtonPress, x, y, button, button);
}
void Release(TImage* image, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(image, QEvent::MouseButtonRelease, x, y, button, Qt::NoButton);
}
void Move(TImage* image, int x, int y, Qt::MouseButtons held = Qt::NoButton) {
    SendMouse(image, QEvent::MouseMove, x, y, Qt::NoButton, held);
}
void DoubleClick(TImage* image, int x, int y, Qt::MouseButton button) {
    Press(image, x, y, button);
    Release(image, x, y, button);
    SendMouse(image, QEvent::MouseButtonDblClick, x, y, button, button);
    Release(image, x, y, button);
}
void Enter(TImage* image) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(image, &e);
}

// The image shows the bitmap as it is now.
bool Shows(const TImage* image, const Bitmap24& b) {
    return image->Picture() == b.Image().convertToFormat(image->Picture().format());
}

// Pixels of colour c in column x of a bitmap.
int CountInColumn(const Bitmap24& b, int x, TColor c) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        n += b.Pixel(x, y) == c;
    return n;
}

int Brightness(TColor c) {
    return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
}

// The brightest pixel of row y within two columns of x: where a tone lies depends on how the
// bins fall onto the columns.
int BrightestNear(const Bitmap24& b, int x, int y) {
    int best = 0;
    for (int i = x - 2; i <= x + 2; ++i)
        best = std::max(best, Brightness(b.Pixel(i, y)));
    return best;
}

// The most pixels of colour c in a column within two columns of x.
int MostInColumnsNear(const Bitmap24& b, int x, TColor c) {
    int best = 0;
    for (int i = x - 2; i <= x + 2; ++i)
        best = std::max(best, CountInColumn(b, i, c));
    return best;
}

// A window fed by a capture device of the fake service that delivers a complex tone at kToneHz
// (channel 1 real, channel 0 imaginary).
struct Form1Displays : ::testing::Test {
    TempProgramFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    TScriptedBlockHost counting;
    int blocks = 0;
    std::unique_ptr<TForm1> form;

    void SetUp() override {
        TestApp();
        form = std::make_unique<TForm1>(nullptr, svc, rec);
        svc.CaptureSource = [](char* out, std::size_t bytes, std::uint64_t offset) {
            auto* s = reinterpret_cast<std::int16_t*>(out);
            const std::uint64_t first = offset / 4;
            for (std::size_t k = 0; k < bytes / 4; ++k) {
                const double ph =
                    2.0 * std::numbers::pi * kToneHz * static_cast<double>(first + k) / kRate;
                s[2 * k] = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(ph)));
                s[2 * k + 1] = static_cast<std::int16_t>(std::lround(8000.0 * std::cos(ph)));
            }
        };
        counting.Receive = [this] {
            ++blocks;
            form->ReceiveBlock();
        };
        counting.DesignFilters = [this] { form->DesignRateFilters(); };
        form->BlockHost = &counting;
        form->ApplySampleRate();
    }
    void TearDown() override {
        form->CloseWaveIn();
        TApplication::ProcessMessages(); // what the closes posted
    }

    // n more capture blocks, each processed by the window.
    void RunBlocks(int n) {
        if (!form->CaptureDeviceOpen()) {
            ASSERT_TRUE(form->OpenWaveIn(1));
        }
        for (int i = 0; i < n; ++i) {
            const int want = blocks + 1;
            svc.Advance(kFramesPerBlock);
            ASSERT_TRUE(PumpUntil([&] { return blocks >= want; }));
        }
    }

    int ColumnOf(int offsetHz) const {
        return FreqToX(*form, form->Shared, offsetHz, SpanDivisor(*form));
    }
};

TEST(TImagePicture, ShowsEveryPixelOfItsBitmap) {
    TestApp();
    // Widths around the four-pixel steps of the conversion and its tail.
    std::mt19937 random(7);
    for (int w : {1, 2, 5, 6, 7, 8, 13, 1283}) {
        SCOPED_TRACE(w);
        Bitmap24 b(w, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                b.FillRect(x, y, x + 1, y + 1, static_cast<TColor>(random() & 0xFFFFFF));
        TImage image(nullptr, w, 3);
        image.Assign(b);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(FromQColor(image.Picture().pixelColor(x, y)), b.Pixel(x, y)) << x;
    }
}

TEST(TImagePicture, APictureMovedDownShowsWhatTheWholeBitmapWould) {
    TestApp();
    std::mt19937 random(5);
    auto randomPixels = [&](Bitmap24& b, int left, int top, int right, int bottom) {
        for (int y = std::max(top, 0); y < std::min(bottom, b.Height()); ++y)
            for (int x = std::max(left, 0); x < std::min(right, b.Width()); ++x)
                b.FillRect(x, y, x + 1, y + 1, static_cast<TColor>(random() & 0xFFFFFF));
    };
    auto expected = [](const Bitmap24& b) {
        return b.Image().convertToFormat(QImage::Format_RGB32);
    };
    constexpr int kW = 37, kH = 9;
    Bitmap24 b(kW, kH);
    randomPixels(b, 0, 0, kW, kH);
    TImage image(nullptr, kW, kH);
    image.Assign(b);
    // More moves than rows, so the ring goes round; a few areas change besides the new row,
    // some reaching over the edges.
    for (int step = 0; step < 2 * kH + 3; ++step) {
        SCOPED_TRACE(step);
        b.CopyRect(0, 1, b, 0, 0, kW, kH - 1);
        randomPixels(b, 0, 0, kW, 1);
        std::vector<QRect> changed;
        for (int i = 0; i < step % 3; ++i) {
            const QRect r(static_cast<int>(random() % (kW + 4)) - 2,
                          static_cast<int>(random() % (kH + 4)) - 2, 1 + random() % 9,
                          1 + random() % 5);
            randomPixels(b, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            changed.push_back(r);
        }
        image.AssignMovedDown(b, changed);
        ASSERT_EQ(image.Picture(), expected(b));
        ASSERT_EQ(image.grab().toImage().convertToFormat(QImage::Format_RGB32), expected(b));
    }
    // A bitmap of another size has nothing to move: it is taken whole; so is a plain Assign.
    Bitmap24 wider(kW + 3, kH);
    randomPixels(wider, 0, 0, kW + 3, kH);
    image.AssignMovedDown(wider, {});
    EXPECT_EQ(image.Picture(), expected(wider));
    image.AssignMovedDown(wider, {});
    randomPixels(b, 0, 0, kW, kH);
    image.Assign(b);
    EXPECT_EQ(image.Picture(), expected(b));
    EXPECT_EQ(image.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, kW, kH),
              expected(b));
}

// A picture replaced by one of the same size is painted again only in the rows that changed:
// the meter is assigned every block, and each paint costs the display server a round trip.
TEST(TImagePicture, ReplacingAPictureRepaintsOnlyTheRowsThatChanged) {
    TestApp();
    struct PaintSpy : TImage {
        using TImage::TImage;
        std::vector<QRegion> paints;
        void paintEvent(QPaintEvent* e) override {
            paints.push_back(e->region());
            TImage::paintEvent(e);
        }
    };
    constexpr int kW = 40, kH = 12;
    Bitmap24 b(kW, kH);
    b.FillRect(0, 0, kW, kH, 0x102030);
    PaintSpy image(nullptr, kW, kH);
    image.Assign(b);
    image.show();
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    ASSERT_FALSE(image.paints.empty());
    image.paints.clear();

    image.Assign(b); // the same picture
    settle();
    EXPECT_TRUE(image.paints.empty());

    b.FillRect(7, 4, 9, 6, 0xFFFFFF);    // rows 4 and 5
    b.FillRect(30, 9, 31, 10, 0x00FF00); // row 9
    image.Assign(b);
    settle();
    ASSERT_EQ(image.paints.size(), 1u);
    EXPECT_EQ(image.paints[0].boundingRect(), QRect(0, 4, kW, 6));
    EXPECT_EQ(image.grab().toImage().convertToFormat(QImage::Format_RGB32),
              b.Image().convertToFormat(QImage::Format_RGB32));

    // One pixel anywhere in a row, the four-pixel steps and the plain tail alike.
    for (int x : {0, 17, kW - 1}) {
        SCOPED_TRACE(x);
        image.paints.clear();
        b.FillRect(x, 2, x + 1, 3, 0x0000FF);
        image.Assign(b);
        settle();
        ASSERT_EQ(image.paints.size(), 1u);
        EXPECT_EQ(image.paints[0].boundingRect(), QRect(0, 2, kW, 1));
    }

    image.paints.clear();
    Bitmap24 taller(kW, kH + 1); // another size: painted whole
    taller.FillRect(0, 0, kW, kH + 1, 0x102030);
    image.Assign(taller);
    settle();
    ASSERT_EQ(image.paints.size(), 1u);
    EXPECT_EQ(image.paints[0].boundingRect(), QRect(0, 0, kW, kH));
}

TEST_F(Form1Displays, TheReadoutAndThePassbandPicturesShowFromTheStart) {
    EXPECT_EQ(form->Display.ReadoutText, FreqToText(form->OperatingFreq()));
    EXPECT_TRUE(Shows(form->Image3, *form->MeterBitmap));
    // Some segment of the readout is lit.
    int lit = 0;
    for (int x = kReadoutTextX; x < form->MeterBitmap->Width(); ++x)
        lit += CountInColumn(*form->MeterBitmap, x, form->OnColor);
    EXPECT_GT(lit, 0);
    EXPECT_TRUE(Shows(form->Image4, *form->IfBwBitmap));
    EXPECT_TRUE(Shows(form->Image5, *form->AfBitmap));
    EXPECT_EQ(form->Display.Passband.IfEdgeRightX, 79); // USB, 2.7 kHz
}

TEST_F(Form1Displays, AReceiveBlockReachesTheSpectrumTheWaterfallAndTheMeter) {
    RunBlocks(3);
    const int tone = ColumnOf(static_cast<int>(kToneHz));
    const int far = ColumnOf(15000);

    // The newest trace stands high at the tone and low far from it.
    EXPECT_GT(MostInColumnsNear(*form->SpecBitmap, tone, kNewestTrace),
              MostInColumnsNear(*form->SpecBitmap, far, kNewestTrace) + form->SpecHeight / 2);
    // The waterfall's three new rows are bright at the tone, dark far from it.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_GT(BrightestNear(*form->WaterBitmap, tone, row),
                  BrightestNear(*form->WaterBitmap, far, row) + 300);
    }
    EXPECT_EQ(BrightestNear(*form->WaterBitmap, tone, 3), 0); // older rows: the black start
    // The meter's bar is lit (the tone is in the passband).
    EXPECT_EQ(form->MeterBitmap->Pixel(5, 20), form->OnColor);
    // Each image shows its bitmap as drawn by the last block.
    EXPECT_TRUE(Shows(form->Image1, *form->WaterWorkBitmap));
    EXPECT_TRUE(Shows(form->Image2, *form->SpecBitmap));
    EXPECT_TRUE(Shows(form->Image3, *form->MeterBitmap));
    EXPECT_TRUE(rec.Calls.empty());
}

TEST_F(Form1Displays, TheWaterfallImageKeepsUpWithTheMarkerAndTheHoverLabelBlockByBlock) {
    // The image takes over only what each block changed; after every block it must still show
    // the whole waterfall bitmap.
    RunBlocks(1);
    TImage* water = form->Image1;
    const int w = water->width();
    const int h = water->height();
    struct TStep {
        const char* Name;
        int PointerX, PointerY; // -1: the pointer leaves
        int FreqIQ;
    };
    const TStep steps[] = {
        {"pointer comes in", w / 3, h / 2, -12000},
        {"pointer rests", w / 3, h / 2, -12000},
        {"pointer moves, marker moves", w / 2, h / 3, -8000},
        {"pointer at the right edge", w - 3, 8, -8000},
        {"pointer leaves", -1, -1, 5000},
        {"marker only", -1, -1, -15000},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        if (s.PointerX < 0) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(water, &leave);
        } else {
            Enter(water);
            Move(water, s.PointerX, s.PointerY);
        }
        form->FreqIQ = s.FreqIQ;
        RunBlocks(1);
        EXPECT_TRUE(Shows(water, *form->WaterWorkBitmap));
    }
}

TEST_F(Form1Displays, AClickTunesUnlessTuningIsLocked) {
    struct TRow {
        const char* Name;
        bool Waterfall;
        Qt::MouseButton Button;
        bool TuneLock;
        bool Tunes;
    };
    const TRow rows[] = {
        {"left click on the spectrum", false, Qt::LeftButton, false, true},
        {"left click on the waterfall", true, Qt::LeftButton, false, true},
        {"left click while tuning is locked", false, Qt::LeftButton, true, false},
        {"right click while tuning is locked", true, Qt::RightButton, true, false},
        {"middle click", false, Qt::MiddleButton, false, false},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        form->FreqIQ = -12000;
        form->DragTune = false;
        form->Shared.TuneLock = r.TuneLock;
        TImage* image = r.Waterfall ? form->Image1 : form->Image2;
        const int x = image->width() * 3 / 4;
        Press(image, x, 10, r.Button);
        Release(image, x, 10, r.Button);
        const int want = XToFreqIQ(*form, form->Shared, image->width(), x);
        ASSERT_GT(want, 0);
        EXPECT_EQ(form->FreqIQ, r.Tunes ? want : -12000);
        EXPECT_FALSE(form->DragTune);
        if (r.Tunes) {
            EXPECT_EQ(form->Display.ReadoutText, FreqToText(form->FreqVesk + want));
        }
    }
}

TEST_F(Form1Displays, ARightClickFollowsTheMouseAndADoubleRightClickSwitchesTwice) {
    TImage* spec = form->Image2;
    const int w = spec->width();
    Press(spec, w / 4, 10, Qt::RightButton);
    Release(spec, w / 4, 10, Qt::RightButton);
    EXPECT_TRUE(form->DragTune);
    EXPECT_EQ(form->FreqIQ, XToFreqIQ(*form, form->Shared, w, w / 4));
    Move(spec, w / 2, 12);
    EXPECT_EQ(form->FreqIQ, 0);
    EXPECT_EQ(form->Display.ReadoutText, FreqToText(form->FreqVesk));

    // Off again, then a double right click: on and off, tuned to the pointer meanwhile.
    Press(spec, w / 2, 12, Qt::RightButton);
    Release(spec, w / 2, 12, Qt::RightButton);
    ASSERT_FALSE(form->DragTune);
    DoubleClick(spec, w * 3 / 4, 12, Qt::RightButton);
    EXPECT_FALSE(form->DragTune);
    EXPECT_EQ(form->FreqIQ, XToFreqIQ(*form, form->Shared, w, w * 3 / 4));

    // Without follow-the-mouse tuning a move over the image feeds its hover label only.
    Enter(form->Image1);
    Move(form->Image1, 10, 20);
    EXPECT_TRUE(form->Display.WaterHover.HoverLabel);
    EXPECT_EQ(form->Display.WaterHover.HoverFreq,
              XToFreqIQ(*form, form->Shared, form->Image1->width(), 10));
    EXPECT_EQ(form->Display.WaterHover.HoverPosY, 20);
    EXPECT_EQ(form->FreqIQ, XToFreqIQ(*form, form->Shared, w, w * 3 / 4));
}

TEST_F(Form1Displays, ADragOnTheIfPictureRedesignsTheIfFilter) {
    TImage* image = form->Image4;
    ASSERT_EQ(form->IfShift, 1350);
    // The right edge of 2.7 kHz in USB lies at x 79.
    Move(image, 79, 10);
    EXPECT_EQ(image->cursor().shape(), Qt::SizeHorCursor);
    Press(image, 79, 10);
    Move(image, 84, 10, Qt::LeftButton);
    EXPECT_EQ(form->USerIFBW, 36); // 2 x (84 - 60 - 6)
    EXPECT_EQ(form->IF_BW, 4);
    EXPECT_EQ(form->IfBwHz, 3600);
    EXPECT_EQ(form->IfShift, 1800); // the filter was designed anew
    EXPECT_TRUE(Shows(image, *form->IfBwBitmap));
    EXPECT_EQ(form->Display.Passband.IfEdgeRightX, 84);
    Release(image, 84, 10);
    Move(image, 100, 25);
    EXPECT_FALSE(form->Display.Passband.IfDragging);
    EXPECT_EQ(form->USerIFBW, 36);
    EXPECT_NE(image->cursor().shape(), Qt::SizeHorCursor);
    // A double click only opens the IF user filter dialog, which does not exist yet: the
    // bandwidth stays.
    DoubleClick(image, 30, 25, Qt::LeftButton);
    EXPECT_EQ(form->USerIFBW, 36);
}

TEST_F(Form1Displays, ADragOnTheAfPictureRedesignsTheAfFilter) {
    TImage* image = form->Image5;
    // The 3 kHz preset's high edge lies at x 42.
    Move(image, 42, 10);
    Press(image, 42, 10);
    Move(image, 52, 10, Qt::LeftButton);
    Release(image, 52, 10);
    EXPECT_EQ(form->AF_FIL, 2);
    EXPECT_EQ(form->UserAFL, 3);
    EXPECT_EQ(form->UserAFH, 40);
    EXPECT_DOUBLE_EQ(form->AfHighKHz, 4.0);
    EXPECT_TRUE(Shows(image, *form->AfBitmap));
}

TEST_F(Form1Displays, ResizingThePanesKeepsTheWaterfallAndMovesTheSpectrumHeight) {
    form->show();
    PumpUntil([] { return false; }, std::chrono::milliseconds(200)); // the layout settles
    ASSERT_EQ(form->WaterBitmap->Width(), form->Image1->width());
    ASSERT_EQ(form->WaterBitmap->Height(), form->Image1->height());
    RunBlocks(3);
    const Bitmap24 before = *form->WaterBitmap;
    const int w0 = before.Width();
    ASSERT_GT(BrightestNear(before, ColumnOf(static_cast<int>(kToneHz)), 1), 300);

    form->resize(form->width() + 200, form->height());
    ASSERT_TRUE(PumpUntil([&] {
        return form->Image1->width() > w0 && form->WaterBitmap->Width() == form->Image1->width();
    }));
    const int w1 = form->Image1->width();
    EXPECT_DOUBLE_EQ(form->Shared.BinsPerPixel, 1024.0 / w1);
    EXPECT_EQ(form->WaterWorkBitmap->Width(), w1);
    // The history, stretched to the new width; one block later it has moved down a row under
    // a new row drawn at the new width.
    const auto expectHistory = [&](int rowsDown) {
        for (int y = 0; y + rowsDown < form->WaterBitmap->Height() && y < 4; ++y)
            for (int x = 0; x < w1; ++x)
                ASSERT_EQ(form->WaterBitmap->Pixel(x, y + rowsDown), before.Pixel(x * w0 / w1, y))
                    << x << ", " << y;
    };
    expectHistory(0);
    RunBlocks(1);
    expectHistory(1);
    EXPECT_GT(BrightestNear(*form->WaterBitmap, ColumnOf(static_cast<int>(kToneHz)), 0), 300);

    // The splitter moved: the spectrum's height follows its image.
    const int h0 = form->SpecHeight;
    form->Splitter1->setSizes({h0 + 42, form->Panel1->height() - 40});
    ASSERT_TRUE(PumpUntil([&] { return form->SpecHeight != h0; }));
    EXPECT_EQ(form->SpecHeight, form->Image2->height());
    EXPECT_EQ(form->SpecBitmap->Height(), form->SpecHeight);
    EXPECT_EQ(form->SpecBitmap->Width(), form->Image2->width());
    RunBlocks(1);
    EXPECT_TRUE(Shows(form->Image2, *form->SpecBitmap));
}

} // namespace
