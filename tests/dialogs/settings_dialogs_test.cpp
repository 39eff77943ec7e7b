// The gain, display, misc, IF user filter and version dialogs on a main window over the fake
// sound service and a recording notifier, offscreen, in a temporary program folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>

#include "common/freq_text.h"
#include "dialogs/dialog_set.h"
#include "engine/dsp/dsp_setup.h"
#include "mainwindow/main_window.h"
#include "mainwindow/settings_file.h"
#include "platform/app/data_folder.h"
#include "platform/wave/fake_wave_service.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"

namespace {

// A colour dialog the test answers: the colour to give, or a cancel.
class ScriptedColorChooser : public IColorChooser {
public:
    // The colour ChooseColor hands back; an empty value plays a cancelled dialog. Calls counts
    // every request, so a test can prove the dialog asked even when the answer was a cancel.
    std::optional<TColor> Answer;
    int Calls = 0;
    // The starting colour and parent are ignored; the result is whatever Answer holds at the
    // moment of the call.
    std::optional<TColor> ChooseColor(TColor, QWidget*) override {
        ++Calls;
        return Answer;
    }
};

// The window and dialog set are declared after the service, notifier and chooser they are given,
// so the language destroys them first; TearDown also drops the dialogs before the window
// explicitly.
class SettingsDialogs : public ::testing::Test {
protected:
    TTempFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    ScriptedColorChooser colours;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TDialogSet> dialogs;

    // The program folders point at the temporary directory before the window is built. The dialog
    // set comes last because it takes the finished window by reference and the scripted chooser by
    // pointer.
    void SetUp() override {
        TestApp();
        SetProgramFolders({folder.Dir, folder.Dir});
        form = std::make_unique<TForm1>(nullptr, svc, rec);
        form->ApplySampleRate();
        dialogs = std::make_unique<TDialogSet>(*form, &colours);
    }
    // The dialog set goes before the window it refers to; the program folders are cleared last,
    // undoing what SetUp set.
    void TearDown() override {
        dialogs.reset();
        form.reset();
        ClearProgramFolders();
    }
    std::string Text(const QLabel* l) const { return l->text().toStdString(); }
};

// SignedText puts a '+' before zero and positive numbers, while negative ones keep their own '-':
// 0 gives "+0", -40 gives "-40".
TEST(SignedTextTest, PlusForZeroAndAbove) {
    const struct {
        int n;
        const char* text;
    } cases[] = {{0, "+0"}, {12, "+12"}, {40, "+40"}, {-12, "-12"}, {-40, "-40"}};
    for (const auto& c : cases)
        EXPECT_EQ(SignedText(c.n), c.text) << c.n;
}

// The tone slider counts in steps of 100 Hz and writes OscFreq at once: 60 shows "6000 Hz", 1
// shows "100 Hz".
TEST_F(SettingsDialogs, GainShowRefillsFromTheMembersButNotTheTestTone) {
    TForm3& dlg = *dialogs->Form3;
    EXPECT_EQ(Text(dlg.Label18), "1000 Hz");
    dlg.TrackBar5->setValue(60);
    EXPECT_EQ(Text(dlg.Label18), "6000 Hz");
    EXPECT_EQ(form->OscFreq, 60);
    dlg.TrackBar5->setValue(1);
    EXPECT_EQ(Text(dlg.Label18), "100 Hz");
    EXPECT_EQ(form->OscFreq, 1);

    // The members are changed behind the dialog, and FormShow refills the gain labels and sliders
    // from them. TxOsc true selects RadioButton2. OscFreq 30 never reaches the slider, so the
    // label stays at "100 Hz".
    form->InGain = 0;
    form->WaterGainPos = -40;
    form->ModGainPos = 40;
    form->OutGainPos = -12;
    form->OscFreq = 30; // only TrackBar5 writes it: the show leaves the slider alone
    form->TxOsc = true;
    dlg.FormShow();
    EXPECT_EQ(Text(dlg.Label13), "+0dB");
    EXPECT_EQ(Text(dlg.Label14), "-40dB");
    EXPECT_EQ(Text(dlg.Label15), "+40dB");
    EXPECT_EQ(Text(dlg.Label16), "-12dB");
    EXPECT_EQ(dlg.TrackBar4->value(), -12);
    EXPECT_EQ(dlg.TrackBar5->value(), 1);
    EXPECT_EQ(Text(dlg.Label18), "100 Hz");
    EXPECT_TRUE(dlg.RadioButton2->isChecked());

    // Each control writes back at once. An input gain of 6 dB gives the factor 10^(6/20), about
    // 1.995.
    dlg.RadioButton1->click();
    EXPECT_FALSE(form->TxOsc);
    dlg.TrackBar1->setValue(6);
    EXPECT_EQ(form->InGain, 6);
    EXPECT_EQ(Text(dlg.Label13), "+6dB");
    EXPECT_NEAR(form->Shared.InGainFactor, 1.995, 0.01);
    // The output gain sets the transmit drive level at once.
    for (const auto& [pos, factor] :
         {std::pair{6, 1.995}, std::pair{-20, 0.1}, std::pair{0, 1.0}}) {
        // The drive factor is 10^(pos/20): 6 gives 1.995, -20 gives 0.1 and 0 gives 1.0.
        dlg.TrackBar4->setValue(pos);
        EXPECT_EQ(form->OutGainPos, pos);
        EXPECT_NEAR(form->Shared.TxOutGain, factor, 0.01) << pos;
    }
}

TEST_F(SettingsDialogs, GainOutOfRangeFromTheFileIsStoredClampedEvenWhenTheSliderDoesNotMove) {
    TForm3& dlg = *dialogs->Form3;
    dlg.TrackBar1->setValue(40); // already at the end: setting 55 moves nothing
    form->InGain = 55;
    form->OutGainPos = -90;
    // The slider sits at its top end of 40 already, so loading 55 emits no change. The show must
    // still store the clamped 40 (factor 10^(40/20) = 100), and -90 must become -40.
    dlg.FormShow();
    EXPECT_EQ(form->InGain, 40);
    EXPECT_EQ(Text(dlg.Label13), "+40dB");
    EXPECT_EQ(form->OutGainPos, -40);
    EXPECT_EQ(Text(dlg.Label16), "-40dB");
    EXPECT_NEAR(form->Shared.InGainFactor, 100.0, 0.5);
}

// Indexes 0 to 8 pick their own rows, while 9 and -1 fall outside the table and get row 0. Each
// case checks the members, both swatches and pixel (0, 0) of the redrawn meter.
TEST_F(SettingsDialogs, ColourPresetsSetTheMembersAndSwatchesAndRedraw) {
    TForm4& dlg = *dialogs->Form4;
    const struct {
        int index;
        int row; // the preset table's row it gives
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                 {6, 6}, {7, 7}, {8, 8}, {9, 0}, {-1, 0}};
    for (const auto& c : cases) {
        dlg.ApplyColorPreset(c.index);
        // The row is an int, but the table is indexed by size_t.
        const TColorPreset& p = kColorPresetTable[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(form->OnColor, HexToColor(p.OnText, 1)) << c.index;
        EXPECT_EQ(form->OffColor, HexToColor(p.OffText, 1)) << c.index;
        EXPECT_EQ(form->FillColor, HexToColor(p.FillText, 1)) << c.index;
        EXPECT_EQ(form->BackColor, HexToColor(p.BackText, 1)) << c.index;
        EXPECT_EQ(TForm4::SwatchColor(dlg.Panel1), form->OnColor) << c.index;
        EXPECT_EQ(TForm4::SwatchColor(dlg.Panel4), form->BackColor) << c.index;
        EXPECT_EQ(form->MeterBitmap->Pixel(0, 0), form->BackColor) << c.index;
    }
    // "Color 7": black readout on yellow-orange.
    dlg.ApplyColorPreset(7);
    EXPECT_EQ(form->OnColor, 0x000000u);
    EXPECT_EQ(form->OffColor, 0x01BAE9u); // blue 01, green BA, red E9
    EXPECT_EQ(form->BackColor, 0x02CBFDu);
}

// A confirmed pick reaches three places: the member, the swatch and the meter bitmap.
TEST_F(SettingsDialogs, ColourPickerStoresOnConfirmAndRedrawsAfterACancelToo) {
    TForm4& dlg = *dialogs->Form4;
    dlg.FormShow();
    colours.Answer = 0x123456;
    dlg.Panel4->click();
    EXPECT_EQ(form->BackColor, 0x123456u);
    EXPECT_EQ(TForm4::SwatchColor(dlg.Panel4), 0x123456u);
    EXPECT_EQ(form->MeterBitmap->Pixel(0, 0), 0x123456u);

    // With Answer empty the click is a cancel. The member keeps the value set behind the dialog
    // and the swatch keeps the old pick, yet the meter is redrawn from the member, so it shows
    // 0x00FF00.
    colours.Answer.reset();
    form->BackColor = 0x00FF00; // changed behind the dialog: only a redraw shows it
    dlg.Panel4->click();
    EXPECT_EQ(colours.Calls, 2);
    EXPECT_EQ(form->BackColor, 0x00FF00u);
    EXPECT_EQ(TForm4::SwatchColor(dlg.Panel4), 0x123456u);
    EXPECT_EQ(form->MeterBitmap->Pixel(0, 0), 0x00FF00u);
}

// Two clicks return the box to its starting state, so the reject hands nothing over:
// MostTopChanged and Form1MostTop both stay false.
TEST_F(SettingsDialogs, StayOnTopIsHandedOverAtCloseOnlyWhenItChanged) {
    TForm4& dlg = *dialogs->Form4;
    form->Form1MostTop = false;
    dlg.open();
    dlg.CheckBox5->click();
    dlg.CheckBox5->click();
    EXPECT_FALSE(form->MostTopChanged);
    dlg.reject();
    EXPECT_FALSE(form->MostTopChanged);
    EXPECT_FALSE(form->Form1MostTop);

    // Esc closes through reject, without a close event: the step still runs.
    dlg.open();
    // One click changes only the dialog's choice. Form1MostTop stays false until the dialog
    // closes.
    dlg.CheckBox5->click();
    EXPECT_FALSE(form->Form1MostTop);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &esc);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(form->Form1MostTop);
    EXPECT_TRUE(form->MostTopChanged);
}

// FormShow selects RadioButton2 for ToolbarPos true and combo index 2 for SpecOldNum 2. The
// setChecked calls below show that the check boxes update their members from a change made in
// code, not only from a click.
TEST_F(SettingsDialogs, DisplayChoicesGoIntoTheMembers) {
    TForm4& dlg = *dialogs->Form4;
    form->ToolbarPos = true;
    form->SpecOldNum = 2;
    dlg.FormShow();
    EXPECT_TRUE(dlg.RadioButton2->isChecked());
    EXPECT_EQ(dlg.ComboBox3->currentIndex(), 2);
    dlg.RadioButton1->click();
    EXPECT_FALSE(form->ToolbarPos);
    dlg.CheckBox2->click();
    EXPECT_EQ(form->Seg7Back, dlg.CheckBox2->isChecked());
    dlg.CheckBox3->setChecked(false);
    dlg.CheckBox4->setChecked(false);
    EXPECT_FALSE(form->ToolDisp);
    EXPECT_FALSE(form->ToolSet);
}

// PitchCW is in hundreds of Hz, so 8 shows "800 Hz". Ten Down clicks stop at 1 and 25 Up clicks
// stop at 20. Two Down clicks take BeepVol from 1 to 0 and no lower.
TEST_F(SettingsDialogs, MiscArrowsSetTheToneAndBeepAndStopAtTheEnds) {
    TForm6& dlg = *dialogs->Form6;
    form->PitchCW = 8;
    form->BeepVol = 1;
    dlg.FormShow();
    EXPECT_EQ(Text(dlg.Label2), "800 Hz");
    for (int i = 0; i < 10; ++i)
        dlg.UpDown1->Down->click();
    EXPECT_EQ(form->PitchCW, 1);
    EXPECT_EQ(Text(dlg.Label2), "100 Hz");
    for (int i = 0; i < 25; ++i)
        dlg.UpDown1->Up->click();
    EXPECT_EQ(form->PitchCW, 20);
    EXPECT_EQ(Text(dlg.Label2), "2000 Hz");
    dlg.UpDown2->Down->click();
    dlg.UpDown2->Down->click();
    EXPECT_EQ(form->BeepVol, 0);
    EXPECT_EQ(Text(dlg.Label4), "0");
}

// At 25 the arrows clamp their position to 20, but the label and the member keep the stored 25.
// The first Down click steps from the clamped 20, giving 19.
TEST_F(SettingsDialogs, MiscToneAboveTheArrowsShowsAsStoredUntilAClick) {
    TForm6& dlg = *dialogs->Form6;
    form->PitchCW = 25; // a settings file admits up to 30
    dlg.FormShow();
    EXPECT_EQ(Text(dlg.Label2), "2500 Hz");
    EXPECT_EQ(dlg.UpDown1->Position(), 20);
    EXPECT_EQ(form->PitchCW, 25);
    dlg.UpDown1->Down->click();
    EXPECT_EQ(form->PitchCW, 19);
}

// The wheel boxes and the Once/Loop choice reach the settings file the close writes, in both
// directions.
TEST_F(SettingsDialogs, MiscWheelBoxesAndOnceOrLoopReachTheSettingsFile) {
    // Each row starts the members at the opposite of the wanted value, so every click must toggle.
    // The two rows test both directions.
    TForm6& dlg = *dialogs->Form6;
    const struct { bool accel, invert, loop; } rows[] = {{false, true, false}, {true, false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.loop);
        form->WheelAccs = !r.accel;
        form->WheelInv = !r.invert;
        form->RawLoop = !r.loop;
        dlg.FormShow();
        dlg.CheckBox1->click();
        dlg.CheckBox2->click();
        (r.loop ? dlg.RadioButton4 : dlg.RadioButton3)->click();
        EXPECT_EQ(form->WheelAccs, r.accel);
        EXPECT_EQ(form->WheelInv, r.invert);
        EXPECT_EQ(form->RawLoop, r.loop);
        // The file is written into the temporary folder and read back into a fresh
        // MainWindowState, so only the saved values can pass the checks.
        const std::string path = IniSettingsFile(folder.Dir.string());
        ASSERT_TRUE(SaveIniSettings(path, *form, 0, {0, 0, 660, 600, false},
                                    {0, 0, 700, 300, false}, nullptr));
        MainWindowState back;
        int txPwr = 0;
        LoadIniSettings(path, back, txPwr);
        EXPECT_EQ(back.WheelAccs, r.accel);
        EXPECT_EQ(back.WheelInv, r.invert);
        EXPECT_EQ(back.RawLoop, r.loop);
    }
}

// After ApplyIfBandwidth sets the passband for the mode, choosing the narrow area from +5000 Hz
// gives -2700 for USB, 0 for LSB and -3000 for AM. The readout is redrawn for the new operating
// frequency.
TEST_F(SettingsDialogs, NarrowTuningAreaPullsThePassbandBelowZero) {
    const struct {
        int mode;
        int ifBw;     // IF_BW
        int expected; // FreqIQ after choosing the narrow area, from +5 kHz
    } cases[] = {{MODE_USB, 1, -2700}, {MODE_LSB, 1, 0}, {MODE_AM, 2, -3000}};
    TForm6& dlg = *dialogs->Form6;
    for (const auto& c : cases) {
        form->Mode = c.mode;
        form->IF_BW = c.ifBw;
        ApplyIfBandwidth(form->Dsp);
        form->TuneArea = false;
        form->FreqIQ = 5000;
        dlg.FormShow();
        dlg.RadioButton2->click();
        EXPECT_TRUE(form->TuneArea);
        EXPECT_EQ(form->FreqIQ, c.expected) << c.mode;
        EXPECT_EQ(form->Display.ReadoutText, FreqToText(form->OperatingFreq())) << c.mode;
        dlg.RadioButton1->click(); // the wide area moves nothing back
        EXPECT_FALSE(form->TuneArea);
        EXPECT_EQ(form->FreqIQ, c.expected) << c.mode;
    }
}

// A setCurrentIndex call from code runs no handler, so ComboBox1Change is called directly. That
// sets ShapeIF 2 and redesigns with 10 sections in both the window and the receiver.
TEST_F(SettingsDialogs, SharpShapeRedesignsWithTenSections) {
    TForm6& dlg = *dialogs->Form6;
    form->ShapeIF = 1;
    dlg.FormShow();
    dlg.ComboBox1->setCurrentIndex(2);
    EXPECT_EQ(form->ShapeIF, 1); // a choice from code runs no handler
    dlg.ComboBox1Change();
    EXPECT_EQ(form->ShapeIF, 2);
    EXPECT_EQ(form->IfSections, 10);
    EXPECT_EQ(form->Rx->IfCount, 10);
}

TEST_F(SettingsDialogs, IfUserFilterShowChangesNothing) {
    TForm7& dlg = *dialogs->Form7;
    form->Mode = MODE_USB;
    form->IF_BW = 1;
    form->USerIFBW = 150;
    ApplyIfBandwidth(form->Dsp);
    const int hz = form->IfBwHz;
    // Modal: closed as soon as it shows.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.reject(); });
    form->ShowIfUserFilterDialog();
    // USB caps the slider at 100 (10.0 kHz) and AM at 200 (20.0 kHz). The stored 150 moves the
    // slider only as far as the cap, and none of the members change.
    EXPECT_EQ(dlg.TrackBar1->maximum(), 100);
    EXPECT_EQ(dlg.TrackBar1->value(), 100);
    // A stored user bandwidth wider than USB allows reads as the 10.0 kHz the filter and the
    // IF picture use, and is kept until the slider moves.
    EXPECT_EQ(Text(dlg.Label1), "IF BW = 10.0 kHz");
    EXPECT_EQ(Text(dlg.Label3), "10.0 kHz");
    EXPECT_EQ(Text(dlg.Label2), "0.1 kHz");
    EXPECT_EQ(form->USerIFBW, 150);
    EXPECT_EQ(form->IF_BW, 1);
    EXPECT_EQ(form->IfBwHz, hz);

    // Moving the slider stores its value and sets IfBwHz to 100 times it (27 gives 2700) and IF_BW
    // to 4.
    dlg.TrackBar1->setValue(27);
    EXPECT_EQ(form->USerIFBW, 27);
    EXPECT_EQ(form->IfBwHz, 2700);
    EXPECT_EQ(form->IF_BW, 4);
    EXPECT_EQ(Text(dlg.Label1), "IF BW = 2.7 kHz");

    // Under AM, 150 is within the cap of 200, so the label shows the stored 15.0 kHz as it is.
    form->Mode = MODE_AM;
    form->USerIFBW = 150;
    dlg.FormShow();
    EXPECT_EQ(dlg.TrackBar1->maximum(), 200);
    EXPECT_EQ(Text(dlg.Label3), "20.0 kHz");
    EXPECT_EQ(Text(dlg.Label1), "IF BW = 15.0 kHz"); // AM allows it
    EXPECT_EQ(form->USerIFBW, 150);
}

TEST_F(SettingsDialogs, TheFirstSliderMoveDrawsTheUserBandwidth) {
    TForm7& dlg = *dialogs->Form7;
    ASSERT_TRUE(form->Displays.has_value());
    form->Mode = MODE_USB;
    form->IF_BW = 1;
    ApplyIfBandwidth(form->Dsp);
    dlg.FormShow();
    dlg.TrackBar1->setValue(31);
    // The test stops here if IF_BW did not switch, since the edge checked below only follows the
    // user bandwidth.
    ASSERT_EQ(form->IF_BW, 4);
    // USB: the upper corner at the carrier plus 31 / 2 pixels and the flare, not 2.7's 79.
    EXPECT_EQ(form->Display.Passband.IfEdgeRightX, 81);
}

// The version dialog's labels are fixed, and Button1 closes it.
TEST_F(SettingsDialogs, VersionDialogNamesTheProgram) {
    TForm9& dlg = *dialogs->Form9;
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Version information");
    EXPECT_EQ(Text(dlg.Label1), "RV-Vesk 1.0.0");
    EXPECT_EQ(Text(dlg.Label3), "build 001");
    EXPECT_EQ(Text(dlg.Label2), "Software defined radio transceiver");
    dlg.open();
    dlg.Button1->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SettingsDialogs, ClosingTheMainWindowRecordsAndClosesTheMemoryList) {
    bool ended = false;
    // The lambda records the WindowClosed signal, so the test can check that the close reached it.
    QObject::connect(form.get(), &TForm1::WindowClosed, [&ended] { ended = true; });
    form->ListShow = true;
    form->show(); // the list comes up with the main window
    // PumpUntil runs events until the memory list, shown together with the main window because
    // ListShow is true, is visible.
    ASSERT_TRUE(PumpUntil([this] { return dialogs->Form8->isVisible(); }));
    // The width set here must be the one the close records in ColumnWidth[0].
    dialogs->Form8->ListView1->horizontalHeader()->resizeSection(0, 140);
    form->close();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(form->ListShow);
    EXPECT_FALSE(dialogs->Form8->isVisible());
    EXPECT_EQ(form->ColumnWidth[0], 140);

    // Hidden at the close: not shown at the next start.
    form->Closed = false;
    form->ListShow = false;
    form->show();
    form->close();
    EXPECT_FALSE(form->ListShow);
}

} // namespace
