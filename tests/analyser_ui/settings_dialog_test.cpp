// The analyser's settings dialog: the device list and its name look-up, the OK sequence with
// the restart notice, and the controls that edit the window's settings at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include <QTimer>

#include <chrono>

#include "analyser/core/analyser_ini.h"

#include "tests/analyser_ui/lumet_rig.h"

namespace {

using namespace lumet;

// Counts the notice's show events and whether it was drawn while capture was still open.
struct ShowWatch : QObject {
    // Must be set before the filter is installed, because every paint event the filter sees asks
    // this window whether capture is open.
    TForm1* form = nullptr;
    int shows = 0;
    // True only when a paint came after the notice's latest show while the capture device was
    // still open, which shows that the notice reached the screen before the old device closed.
    bool drawnBeforeClose = false;
    QObject* notice = nullptr;
    // Returns false, so every event still reaches its widget; the filter only counts.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == notice && e->type() == QEvent::Show) {
            ++shows;
            // Cleared on each show, so each OK click has to earn its own paint.
            drawnBeforeClose = false;
        }
        // Paints of any watched object count, so the notice's Panel1 counts too once the filter is
        // installed on it.
        if (e->type() == QEvent::Paint && form->CaptureDeviceOpen())
            drawnBeforeClose = true;
        return false;
    }
};

struct SettingsDialogTest : ::testing::Test {
    LumetRig rig;
    // The names are set before Start so that the dialog lists them; the two identical "Twin"
    // entries test the first-match rule of the name look-up.
    void SetUp() override {
        rig.wave.InNames = {"Fake capture 1", "Twin", "Twin", "Other"};
        rig.Start();
    }
};

TEST_F(SettingsDialogTest, ListsTheDefaultEntryThenTheCaptureDevices) {
    QComboBox* box = rig.dlg->ComboBox1;
    // Five entries: the default entry plus all four names, with the duplicate kept.
    ASSERT_EQ(box->count(), 5);
    EXPECT_EQ(box->itemText(0).toStdString(), "Default input device");
    EXPECT_EQ(box->itemText(4).toStdString(), "Other");
    EXPECT_EQ(rig.dlg->windowTitle().toStdString(), "Settings");
    EXPECT_EQ(rig.dlg->width(), 469);
    EXPECT_EQ(rig.dlg->height(), 139);
}

TEST_F(SettingsDialogTest, FindDeviceByNameMatchesExactlyAndTakesTheFirst) {
    struct Row {
        const char* name;
        int index;
    } rows[] = {{"", 0},
                {"Default input device", 0},
                {"Fake capture 1", 1},
                {"Twin", 2},
                {"twin", -1},
                {"Twin ", -1},
                {"Other", 4},
                {"Fake capture 4", -1}};
    // The empty name maps to 0, as the default entry does. The match is exact in case and spaces,
    // a duplicate name gives its first index (2, not 3), and an unknown name gives -1.
    for (const Row& row : rows)
        EXPECT_EQ(rig.dlg->FindDeviceByName(row.name), row.index) << row.name;
}

TEST_F(SettingsDialogTest, OkWithTheSameDeviceTouchesNothing) {
    ShowWatch watch;
    watch.form = rig.form.get();
    watch.notice = rig.notice.get();
    rig.notice->installEventFilter(&watch);
    // The log size before the click; if it is unchanged afterwards, no device was opened or
    // closed.
    const std::size_t opened = rig.wave.Log().size();
    const auto start = std::chrono::steady_clock::now();
    rig.dlg->Button1Click();
    // Under half a second shows that no restart pause was taken, unlike the one-second minimum in
    // the next test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(rig.wave.Log().size(), opened);
    EXPECT_EQ(watch.shows, 0);
    EXPECT_TRUE(rig.form->CaptureDeviceOpen());
}

TEST_F(SettingsDialogTest, OkWithAnotherDeviceRestartsCaptureBehindTheNotice) {
    ShowWatch watch;
    watch.form = rig.form.get();
    watch.notice = rig.notice.get();
    rig.notice->installEventFilter(&watch);
    // Panel1 is watched as well, so that a paint of the notice's text alone also counts as drawn.
    rig.notice->Panel1->installEventFilter(&watch);
    struct Row {
        int chosen;
        // Device is the opened number: the combo index minus one, because entry 0 is the default.
        // For example, chosen 4 opens 3, and chosen 3 (the second "Twin") opens 1 because the name
        // resolves to index 2. The default entry opens WAVE_MAPPER.
        unsigned device; // opened
        int index;       // WaveInIndex after
        const char* name;
    } rows[] = {
        {4, 3, 4, "Other"},
        {3, 1, 2, "Twin"}, // the second "Twin" selects the first
        {0, WAVE_MAPPER, 0, "Default input device"},
    };
    for (const Row& row : rows) {
        const std::size_t opened = rig.wave.Log().size();
        // Each row relies on the row before it having left exactly one new capture entry at the
        // end of the log.
        const std::size_t old = opened - 1; // the capture device open now
        ASSERT_TRUE(rig.wave.Log()[old].Capture);
        rig.dlg->ComboBox1->setCurrentIndex(row.chosen);
        const int shows = watch.shows;
        const auto start = std::chrono::steady_clock::now();
        rig.dlg->Button1Click();
        // The OK held the notice up for at least a second before returning.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_EQ(watch.shows, shows + 1) << row.chosen;
        EXPECT_TRUE(watch.drawnBeforeClose) << row.chosen; // on the screen before the close
        EXPECT_FALSE(rig.notice->isVisible()) << row.chosen;
        const auto log = rig.wave.Log();
        // Exactly one new entry is added per OK, and the old entry is marked closed.
        ASSERT_EQ(log.size(), opened + 1) << row.chosen;
        EXPECT_FALSE(log[old].Open) << row.chosen;
        EXPECT_TRUE(log.back().Capture);
        EXPECT_TRUE(log.back().Open);
        EXPECT_EQ(log.back().Device, row.device) << row.chosen;
        EXPECT_EQ(rig.form->Settings().WaveInIndex, row.index) << row.chosen;
        EXPECT_EQ(rig.form->Settings().WaveInName, row.name) << row.chosen;
        EXPECT_EQ(rig.dlg->ComboBox1->currentIndex(), row.index) << row.chosen;
    }
    EXPECT_TRUE(rig.rec.Calls.empty());
    // Buffers of the new device are analysed.
    rig.Feed(2);
}

TEST_F(SettingsDialogTest, ACloseDuringTheRestartWaitsAndSavesTheNewDevice) {
    rig.dlg->ComboBox1->setCurrentIndex(4);
    // With no pause the restart is quick, yet the close queued by the timer still arrives through
    // the pump that draws the notice.
    rig.dlg->RestartPauseMs = 0;
    // A termination signal's close, delivered by the pump that draws the notice.
    QTimer::singleShot(0, rig.form.get(), [&] { rig.form->close(); });
    rig.dlg->Button1Click();
    // Right after the click the window has not closed, and capture is open again, so the close
    // waited for the restart to finish.
    EXPECT_FALSE(rig.form->Closed);
    EXPECT_TRUE(rig.form->CaptureDeviceOpen());
    // Once the pump lets the close finish, the saved settings file holds the newly chosen name.
    ASSERT_TRUE(PumpUntil([&] { return rig.form->Closed; }));
    TAnalyserSettings back;
    LoadAnalyzerIni(back, rig.folder.Ini());
    EXPECT_EQ(back.WaveInName, "Other");
}

TEST_F(SettingsDialogTest, ANamedDeviceThatFailsStaysClosedWithoutABox) {
    // Device 3 ("Other", combo index 4) is made to fail; capture stays closed, but the name is
    // still kept in the settings.
    rig.wave.FailInOpen = {3};
    rig.dlg->ComboBox1->setCurrentIndex(4);
    rig.dlg->RestartPauseMs = 0;
    rig.dlg->Button1Click();
    EXPECT_FALSE(rig.form->CaptureDeviceOpen());
    EXPECT_TRUE(rig.rec.Calls.empty());
    EXPECT_EQ(rig.form->Settings().WaveInName, "Other");
}

TEST_F(SettingsDialogTest, ControlsEditTheSettingsAtOnce) {
    TForm8& d = *rig.dlg;
    // A reference, so each click is checked against the window's live settings.
    TAnalyserSettings& s = rig.form->Settings();
    d.show();
    d.RadioButton1->click();
    EXPECT_EQ(s.InpSigType, kInputFmDetect);
    d.RadioButton2->click();
    EXPECT_EQ(s.InpSigType, kInputIq);
    d.RadioButton7->click();
    EXPECT_EQ(s.InpSigType, kInputFmVoice);
    d.RadioButton4->click();
    EXPECT_TRUE(s.FmDetCh);
    d.RadioButton3->click();
    EXPECT_FALSE(s.FmDetCh);
    // The bandwidth redesigns the I/Q channel filter and its squelch constants at once, even
    // with an FM input chosen.
    d.RadioButton6->click();
    EXPECT_TRUE(s.IqBandWidth);
    // Checked right after the click, while the input type is still FM voice from RadioButton7.
    EXPECT_DOUBLE_EQ(rig.form->Core->Input.IqNoiseScale, 0.9);
    EXPECT_DOUBLE_EQ(rig.form->Core->Input.IqSquelchHysteresis, 6.0);
    d.RadioButton5->click();
    EXPECT_DOUBLE_EQ(rig.form->Core->Input.IqAudioGain, 1.0);
    d.CheckBox1->click();
    EXPECT_TRUE(s.IqSwap);
    // setValue fires the change at once; position 20 gives the gain factor 10.0 checked below.
    d.TrackBar1->setValue(20);
    EXPECT_EQ(s.InpGainPos, 20);
    EXPECT_DOUBLE_EQ(rig.form->Core->Input.InputGainFactor, 10.0);
    d.hide();
    // Shown again, the dialog shows what the settings hold.
    s.InpSigType = kInputFmDetect;
    s.FmDetCh = true;
    s.IqBandWidth = true;
    s.IqSwap = false;
    s.InpGainPos = -5;
    d.show();
    EXPECT_TRUE(d.RadioButton1->isChecked());
    EXPECT_TRUE(d.RadioButton4->isChecked());
    EXPECT_TRUE(d.RadioButton6->isChecked());
    EXPECT_FALSE(d.CheckBox1->isChecked());
    EXPECT_EQ(d.TrackBar1->value(), -5);
    d.hide();
}

// On the offscreen platform too the notice has really been drawn, text and all, when its
// show returns; hidden, it counts as not drawn until it is drawn again.
TEST_F(SettingsDialogTest, TheNoticeHasBeenDrawnWhenItsShowReturns) {
    rig.dlg->show();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Two rounds check that hiding clears Drawn and that the next show sets it again.
        rig.notice->ShowAndDraw();
        EXPECT_TRUE(rig.notice->isVisible());
        EXPECT_TRUE(rig.notice->Drawn());
        EXPECT_EQ(rig.notice->Panel1->text().toStdString(), kRestartNoticeText);
        const QImage shown = rig.notice->grab().toImage();
        // The background colour is taken from row 4 at mid-width; more than ten differing pixels
        // along the middle row mean the text was painted.
        const QColor background = shown.pixelColor(shown.width() / 2, 4);
        int inked = 0;
        for (int x = 0; x < shown.width(); ++x)
            inked += shown.pixelColor(x, shown.height() / 2) != background ? 1 : 0;
        EXPECT_GT(inked, 10); // the text crosses the middle row
        rig.notice->hide();
        EXPECT_FALSE(rig.notice->Drawn());
    }
    rig.dlg->hide();
}

TEST_F(SettingsDialogTest, DialogCentresOnTheWindowAndTheNoticeOnTheDialog) {
    rig.form->move(100, 80);
    rig.form->show();
    rig.dlg->show();
    const QRect w = rig.form->frameGeometry();
    const QRect d = rig.dlg->frameGeometry();
    EXPECT_NEAR(d.center().x(), w.center().x(), 1);
    EXPECT_NEAR(d.center().y(), w.center().y(), 1);
    rig.notice->show();
    const QRect n = rig.notice->frameGeometry();
    // The notice is centred on the dialog with integer halves of both widths and heights.
    EXPECT_EQ(n.left(), d.left() + d.width() / 2 - n.width() / 2);
    EXPECT_EQ(n.top(), d.top() + d.height() / 2 - n.height() / 2);
    EXPECT_EQ(n.size(), QSize(236, 44));
    rig.notice->hide();
    rig.dlg->hide();
    rig.form->hide();
}

} // namespace
