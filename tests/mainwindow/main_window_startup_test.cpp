// The main window's start-up and its per-block refresh.
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>

#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "engine/dsp/dsp_setup.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/support/test_application.h"

namespace {

// A filter counts as designed when at least one of its four sections has a nonzero b0. A filter
// whose sections all have b0 of zero counts as not designed.
bool AnyNonZero(const std::array<BiquadSection, 4>& f) {
    return std::any_of(f.begin(), f.end(), [](const BiquadSection& s) { return s.b0 != 0.0; });
}

// The image must be at least one pixel each way, so a zero-sized image cannot pass just by
// matching a zero-sized bitmap. The ASSERT_NE returns only from this helper, not from the calling
// test.
void ExpectBitmapOf(const Bitmap24* b, const TImage* image) {
    ASSERT_NE(b, nullptr);
    EXPECT_GE(image->width(), 1);
    EXPECT_GE(image->height(), 1);
    EXPECT_EQ(b->Width(), image->width());
    EXPECT_EQ(b->Height(), image->height());
}

// Each test gets its own temporary program folder, where WriteIni puts the settings a window reads
// when it is built. It also gets a fake wave service and a recording notifier. Members are built
// before SetUp, and the test body constructs its window after TestApp has run.
struct Form1Start : ::testing::Test {
    TempProgramFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    void SetUp() override { TestApp(); }
};

TEST_F(Form1Start, AFreshStartHasTheStartValuesAndLeavesTheReceiverToTheSampleRate) {
    TForm1 form(nullptr, svc, rec);
    EXPECT_EQ(form.OperatingFreq(), 14200000);
    EXPECT_EQ(form.Mode, MODE_USB);
    EXPECT_EQ(form.RadioMode, MODE_USB);
    EXPECT_EQ(form.IF_BW, 1);
    EXPECT_EQ(form.AF_FIL, 0);
    EXPECT_EQ(form.AGC, 1);
    EXPECT_EQ(form.TrackBar1->value(), -150);
    EXPECT_EQ(form.TrackBar2->value(), -150);
    EXPECT_EQ(form.ImagesPerColor, 80);
    EXPECT_EQ(form.OscFreq, 10);
    EXPECT_EQ(form.Shared.TxCarrierOffset, 12000.0);
    EXPECT_NEAR(form.Shared.MicGain, 0.01, 1e-12); // microphone position 0 is -40 dB
    EXPECT_NEAR(form.Shared.TxOutGain, 1.0, 1e-12);
    // The transmit chain's fixed filters are designed here; the receiver's are not.
    EXPECT_TRUE(AnyNonZero(form.Tx->MicLp.Sections));
    EXPECT_TRUE(AnyNonZero(form.Tx->OutLp.Sections));
    // Before ApplySampleRate the IF bandwidth and the IF filter count are both zero; the second
    // half of the test sees them filled in.
    EXPECT_EQ(form.IfBwHz, 0);
    EXPECT_EQ(form.Rx->IfCount, 0);
    EXPECT_EQ(form.Fft->Tables.Size, kSpectrumSize);

    // The bitmaps have their images' sizes before the window is ever shown.
    ExpectBitmapOf(form.SpecBitmap.get(), form.Image2);
    ExpectBitmapOf(form.WaterBitmap.get(), form.Image1);
    ExpectBitmapOf(form.WaterWorkBitmap.get(), form.Image1);
    ExpectBitmapOf(form.MeterBitmap.get(), form.Image3);
    ExpectBitmapOf(form.IfBwBitmap.get(), form.Image4);
    ExpectBitmapOf(form.AfBitmap.get(), form.Image5);
    EXPECT_EQ(form.Image2->height(), form.SpecHeight);
    EXPECT_EQ(form.Image4->width(), 120);
    EXPECT_EQ(form.Image3->height(), 30);
    EXPECT_DOUBLE_EQ(form.Shared.BinsPerPixel, 1024.0 / form.Image1->width());
    EXPECT_EQ(form.StatusText(kStatusClockPanel), "88:88:88");

    // The sample rate designs the receive side: 2700 Hz IF bandwidth, shift 1350 (half of it), an
    // AF passband from 0.3 to 3.0 kHz, and six IF sections. The AF volume stays 0 because the AF
    // track bar still sits at -150.
    form.ApplySampleRate();
    EXPECT_EQ(form.IfBwHz, 2700);
    EXPECT_EQ(form.IfShift, 1350);
    EXPECT_DOUBLE_EQ(form.AfLowKHz, 0.3);
    EXPECT_DOUBLE_EQ(form.AfHighKHz, 3.0);
    EXPECT_EQ(form.Rx->IfCount, 6);
    EXPECT_EQ(form.Rx->AfVolume, 0.0); // silent until the AF gain is raised
    EXPECT_TRUE(rec.Calls.empty());
}

// The settings file uses CRLF line ends. Mode=3 comes back as LSB for both Mode and RadioMode, and
// PitchCW=45 is expected as 30. GainPos=50 sets the track bar, which in turn gives an AF volume of
// 1000, and InGain=20 gives an input gain factor of 10.
TEST_F(Form1Start, TheSettingsFileGivesTheStartState) {
    folder.WriteIni("[Form]\r\nSpecHeight=100\r\nMainWidth=700\r\n"
                    "[Radio]\r\nFreqVesk=7100000\r\nMode=3\r\n"
                    "[Set]\r\nGainPos=50\r\nSqlPos=-20\r\nPitchCW=45\r\nInGain=20\r\n");
    TForm1 form(nullptr, svc, rec);
    EXPECT_EQ(form.FreqVesk, 7100000);
    EXPECT_EQ(form.Mode, MODE_LSB);
    EXPECT_EQ(form.RadioMode, MODE_LSB);
    EXPECT_EQ(form.PitchCW, 30);
    EXPECT_EQ(form.TrackBar1->value(), 50);
    EXPECT_EQ(form.TrackBar2->value(), -20);
    EXPECT_EQ(form.SqlPos, -20);
    EXPECT_DOUBLE_EQ(form.Rx->AfVolume, 1000.0); // the track bar applied the AF gain
    EXPECT_NEAR(form.Shared.InGainFactor, 10.0, 1e-9);
    EXPECT_EQ(form.SpecBitmap->Height(), 100);
    EXPECT_EQ(form.width(), 700);
}

TEST_F(Form1Start, ASpectrumHeightFromTheFileIsKeptToAScreensWorth) {
    // Each value lies outside a screen's worth: the largest int, a negative number and zero. Each
    // must still end with SpecHeight in 1..4096 and a spectrum bitmap sized to the clamped image.
    for (const char* value : {"2147483647", "-5", "0"}) {
        SCOPED_TRACE(value);
        folder.WriteIni(std::string("[Form]\r\nSpecHeight=") + value + "\r\n");
        TForm1 form(nullptr, svc, rec);
        EXPECT_GE(form.SpecHeight, 1);
        EXPECT_LE(form.SpecHeight, 4096);
        ExpectBitmapOf(form.SpecBitmap.get(), form.Image2);
    }
}

// The fake clock starts 30 ms past a whole second and moves 50 ms per block for 100 blocks, which
// covers T+30 to T+4980 ms. That span touches the seconds T to T+4, so the text must change
// exactly five times, at each second rollover. The first text equals the whole second itself, so
// the milliseconds are dropped.
TEST_F(Form1Start, TheClockTextChangesAtMostOncePerSecond) {
    TForm1 form(nullptr, svc, rec);
    auto t = std::chrono::system_clock::from_time_t(1'700'000'000) + std::chrono::milliseconds(30);
    form.ClockNow = [&] { return t; };
    std::vector<std::string> shown;
    for (int block = 0; block < 100; ++block) { // five seconds of 50 ms blocks
        form.UpdateBlockDisplay();
        if (shown.empty() || shown.back() != form.StatusText(kStatusClockPanel))
            shown.push_back(form.StatusText(kStatusClockPanel));
        t += std::chrono::milliseconds(50);
    }
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown.front(), ClockTextOf(std::chrono::system_clock::from_time_t(1'700'000'000)));
    for (const std::string& s : shown) {
        ASSERT_EQ(s.size(), 8u);
        EXPECT_EQ(s[2], ':');
        EXPECT_EQ(s[5], ':');
    }
    EXPECT_EQ(form.ClockText, shown.back());
}

// With MinHeight equal to the window height the block display skips only the spectrum. It still
// polls the serial link (the RFG command is acknowledged), lights the squelch lamp and updates the
// clock.
TEST_F(Form1Start, AtTheMinimumHeightOnlyTheSpectrumStops) {
    TForm1 form(nullptr, svc, rec);
    PumpedRadio radio;
    ASSERT_TRUE(radio.sim.Ok()) << radio.sim.Error();
    ASSERT_TRUE(radio.Connect(form));
    // The spectrum input is filled with a cosine, so any run of the spectrum leaves some nonzero
    // dB value for spectrumRan to find.
    for (int i = 0; i < kSpecBins; ++i)
        form.Shared.SpecBlock[1][static_cast<std::size_t>(i)] = 1000.0 * std::cos(0.3 * i);
    const auto spectrumRan = [&] {
        return std::any_of(form.Shared.SpectrumDb.begin(), form.Shared.SpectrumDb.end(),
                           [](double v) { return v != 0.0; });
    };

    form.MinHeight = form.height();
    form.Shared.SqlOpen = true;
    ASSERT_TRUE(SendCommand(form, form.Link, "AL~RW_RFG03"));
    // Each round services the simulated radio and then runs one block display to poll the link.
    // There are at most 200 rounds, stopping once ComBusy clears.
    for (int i = 0; i < 200 && form.ComBusy; ++i) {
        radio.sim.Service(2);
        form.UpdateBlockDisplay(); // the block polls the link
    }
    EXPECT_FALSE(form.ComBusy);
    EXPECT_TRUE(form.Link.Acknowledged);
    EXPECT_FALSE(spectrumRan());
    EXPECT_EQ(form.LampColor, kLampSql);
    EXPECT_NE(form.StatusText(kStatusClockPanel), "88:88:88");

    form.Shared.SpectrumPainting = true; // a repaint in progress also skips it
    form.MinHeight = 0;
    form.UpdateBlockDisplay();
    EXPECT_FALSE(spectrumRan());
    form.Shared.SpectrumPainting = false;
    // SqlOpen is still true here, so the TX lamp shows that TxIndicator takes priority over the
    // squelch lamp. The lamp goes off only when both are clear.
    form.Shared.TxIndicator = true;
    form.UpdateBlockDisplay();
    EXPECT_TRUE(spectrumRan());
    EXPECT_EQ(form.LampColor, kLampTx);
    form.Shared.TxIndicator = false;
    form.Shared.SqlOpen = false;
    form.UpdateBlockDisplay();
    EXPECT_EQ(form.LampColor, kLampOff);
    CloseSerial(form, form.Link);
}

// While blocks come each one polls the link, and the link timer leaves it to them; once they
// stop, the timer's own polls read the radio's answer.
TEST_F(Form1Start, OnceTheBlocksStopTheLinkTimerPollsTheRadio) {
    int timerRuns = 0; // outlives the form, whose timer counts into it
    TForm1 form(nullptr, svc, rec);
    PumpedRadio radio;
    ASSERT_TRUE(radio.sim.Ok()) << radio.sim.Error();
    ASSERT_TRUE(radio.Connect(form));
    QObject::connect(form.SerialTimer, &QTimer::timeout, [&] { ++timerRuns; });
    const std::int64_t fallbackBefore = form.Link.LastFallbackPollMs;
    // Eight blocks come 50 ms apart in real time. While they arrive, the fallback poll time never
    // moves and the link timer never fires.
    for (int block = 0; block < 8; ++block) {
        form.UpdateBlockDisplay();
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        PumpUntil([&] { return std::chrono::steady_clock::now() >= next; });
    }
    EXPECT_EQ(form.Link.LastFallbackPollMs, fallbackBefore);
    EXPECT_EQ(timerRuns, 0); // the blocks kept it back

    // No block runs after this point, so the command's answer can only be read by the timer's
    // fallback poll. That poll's time therefore ends up later than the last block poll.
    ASSERT_TRUE(SendCommand(form, form.Link, "AL~RW_RFG03"));
    ASSERT_TRUE(form.ComBusy);
    EXPECT_TRUE(PumpUntil([&] { return !form.ComBusy; }, std::chrono::seconds(3)));
    EXPECT_TRUE(form.Link.Acknowledged);
    EXPECT_GT(form.Link.LastFallbackPollMs, form.Link.LastBlockPollMs);
    CloseSerial(form, form.Link);
}

// The stay-on-top flag is switched on and then off through a block. Each time, the flag must be
// applied and MostTopChanged cleared, so the next block does nothing. The window must also stay
// shown with an unchanged geometry.
TEST_F(Form1Start, TheStayOnTopChoiceIsAppliedByTheNextBlock) {
    TForm1 form(nullptr, svc, rec);
    form.show();
    const QRect before = form.geometry();
    form.Form1MostTop = true;
    form.MostTopChanged = true;
    form.UpdateBlockDisplay();
    EXPECT_FALSE(form.MostTopChanged);
    EXPECT_TRUE(form.StaysOnTop());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), before); // neither moved nor resized
    form.Form1MostTop = false;
    form.MostTopChanged = true;
    form.UpdateBlockDisplay();
    EXPECT_FALSE(form.StaysOnTop());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), before);
}

TEST_F(Form1Start, ShowingTheWindowRestoresTheSavedRectangle) {
    folder.WriteIni("[Form]\r\nMainTop=40\r\nMainLeft=30\r\nMainWidth=720\r\nMainHeight=610\r\n");
    TForm1 form(nullptr, svc, rec);
    form.show();
    EXPECT_EQ(form.x(), 30);
    EXPECT_EQ(form.y(), 40);
    EXPECT_EQ(form.width(), 720);
    EXPECT_EQ(form.height(), 610);
}

// The port panel shows a whole device path, and the status bar is high enough for its font
// (an underscore of a device name sits below the base line).
TEST_F(Form1Start, TheStatusBarShowsAWholeDevicePath) {
    TForm1 form(nullptr, svc, rec);
    form.show();
    // COM FAIL is a text that is not a path. For each text, the label showing it is found among
    // the bar's labels. Once the bar's layout has a geometry, that label must fit the text's width
    // and the font's height and lie inside the bar.
    for (const char* port : {"/dev/ttyUSB0", "/dev/ttyUSB1", "COM FAIL"}) {
        SCOPED_TRACE(port);
        form.SetComStatus(port);
        QLabel* panel = nullptr;
        for (QLabel* l : form.StatusBar1->findChildren<QLabel*>())
            if (l->text() == port)
                panel = l;
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !form.StatusBar1->layout()->geometry().isEmpty(); }));
        TApplication::ProcessMessages();
        const QFontMetrics fm = panel->fontMetrics();
        EXPECT_GE(panel->contentsRect().width(), fm.horizontalAdvance(panel->text()));
        EXPECT_GE(panel->contentsRect().height(), fm.height());
        EXPECT_TRUE(form.StatusBar1->rect().contains(panel->geometry()));
    }
}

// The two device panels are 200 pixels wide where the bar has room, give up width down to 60
// pixels where a long port and a recording's time need it, and take it back when the bar widens
// again with the same texts (the bar's own resize refits them).
TEST_F(Form1Start, TheDevicePanelsGiveUpWidthToTheirFloorAndTakeItBackWhenTheBarWidens) {
    // The window goes wide, then to kMinFormWidth, then wide again; the third row proves the
    // shrink does not stick. The device labels are found by their unique placeholder texts. A long
    // by-id port and a recording time leave little room at the minimum width. The bar's width is
    // awaited to within 2 pixels of the window's.
    constexpr int kFull = 200, kFloor = 60; // pixels
    TForm1 form(nullptr, svc, rec);
    form.show();
    form.SetStatusText(kStatusInPanel, "@in@");
    form.SetStatusText(kStatusOutPanel, "@out@");
    form.SetComStatus("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K4B2XZ-if00-port0");
    form.SetStatusText(kStatusFilePanel, "I/Q Play : 23:59:59");
    std::vector<QLabel*> devices;
    for (QLabel* l : form.StatusBar1->findChildren<QLabel*>())
        if (l->text() == "@in@" || l->text() == "@out@")
            devices.push_back(l);
    ASSERT_EQ(devices.size(), 2u);
    const struct {
        int windowWidth, panelWidth;
    } rows[] = {{1200, kFull}, {kMinFormWidth, kFloor}, {1200, kFull}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.windowWidth);
        form.resize(row.windowWidth, form.height());
        EXPECT_TRUE(PumpUntil([&] {
            return form.StatusBar1->width() >= row.windowWidth - 2 &&
                   form.StatusBar1->width() <= row.windowWidth;
        }));
        TApplication::ProcessMessages();
        for (const QLabel* l : devices)
            EXPECT_EQ(l->width(), row.panelWidth) << l->text().toStdString();
    }
}

// Every field of the file holds an extreme value. The shown frame must lie within the primary
// screen's available virtual geometry, while MainTop and MainHeight keep the file's numbers.
TEST_F(Form1Start, AWindowRectangleFromTheFileIsKeptOnTheScreen) {
    folder.WriteIni("[Form]\r\nMainTop=2147483647\r\nMainLeft=-2147483647\r\n"
                    "MainWidth=30000\r\nMainHeight=2147483647\r\n");
    TForm1 form(nullptr, svc, rec);
    const QRect area = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    form.show();
    EXPECT_TRUE(area.contains(form.frameGeometry()));
    // The members keep the file's numbers, saved again while the window is not moved.
    EXPECT_EQ(form.MainTop, 2147483647);
    EXPECT_EQ(form.MainHeight, 2147483647);
}

} // namespace

// Assign takes a copy: drawing into b after an Assign does not show until b is assigned again.
// Assigning a bitmap of the same size reuses the picture's buffer, so constBits stays the same
// pointer. A wider bitmap resizes the picture, and the fresh 80x8 bitmap reads black at its far
// corner.
TEST_F(Form1Start, AnImageTakesEachNewPictureIntoItsOwnBuffer) {
    TImage image(nullptr, 64, 8);
    Bitmap24 b(64, 8);
    b.Fill(0x0000FF);
    image.Assign(b);
    const uchar* buffer = image.Picture().constBits();
    b.FillRect(0, 0, 10, 8, 0x00FF00);                               // the next block's drawing
    EXPECT_EQ(image.Picture().pixelColor(0, 0), ToQColor(0x0000FF)); // a copy, not a view
    image.Assign(b);
    EXPECT_EQ(image.Picture().pixelColor(0, 0), ToQColor(0x00FF00));
    EXPECT_EQ(image.Picture().pixelColor(20, 7), ToQColor(0x0000FF));
    EXPECT_EQ(image.Picture().constBits(), buffer); // same size: no new buffer per block
    Bitmap24 wide(80, 8);
    image.Assign(wide);
    EXPECT_EQ(image.Picture().size(), QSize(80, 8));
    EXPECT_EQ(image.Picture().pixelColor(79, 7), ToQColor(0x000000));
}
