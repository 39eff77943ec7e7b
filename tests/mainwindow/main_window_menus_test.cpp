// The main window's option controls and layout: every menu item's effect with its check marks
// and tool-button faces, the radio lines the options send (simulated radio), re-centring, the
// bars at the top or the bottom with the minimum size, and keys typed after a click.
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>

#include <functional>

#include "common/freq_text.h"
#include "engine/dsp/dsp_setup.h"
#include "mainwindow/tool_button_faces.h"
#include "platform/wave/fake_wave_service.h"
#include "radio/radio_commands.h"
#include "recording/raw_iq_format.h"
#include "tests/mainwindow/form1_rig.h"
#include "tests/support/test_application.h"

namespace {

using Lines = std::vector<std::string>;

struct Form1Menus : ::testing::Test {
    TempProgramFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<PumpedRadio> radio;

    void SetUp() override {
        TestApp();
        form = std::make_unique<TForm1>(nullptr, svc, rec);
    }
    void TearDown() override {
        if (form && form->ComOpen)
            CloseSerial(*form, form->Link);
        form.reset();
    }
    void Connect() {
        radio = std::make_unique<PumpedRadio>();
        ASSERT_TRUE(radio->sim.Ok()) << radio->sim.Error();
        ASSERT_TRUE(radio->Connect(*form));
    }
    // Triggers the menu item of that component name.
    void Choose(const char* name) {
        auto* a = form->menuBar()->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    // The radio's lines once it has `count` of them (bounded), and a short while longer.
    Lines AwaitLines(std::size_t count) {
        radio->AwaitLines(count);
        return radio->sim.Lines();
    }
};

// Sends a key press (and its release) to the widget.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// Clicks the widget's middle with the left button.
void Click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

TEST_F(Form1Menus, TheMenuBarHasItsTenMenusWithTheirCaptionsInOrder) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"Settings", {"Device", "Gain", "Display", "Misc"}},
        {"Mode", {"AM", "FM", "CW", "LSB", "USB"}},
        {"IF BW", {"0.5kHz", "2.7kHz", "6.0kHz", "10kHz", "User"}}, // USB at start
        {"AF FIL", {"3kHz", "6kHz", "User"}},
        {"AGC", {"Fast", "Middle", "Slow"}},
        {"TX PWR", {"High", "Low", "S-Low"}},
        {"RF Gain", {"0dB", "-10dB", "-20dB", "+10dB"}},
        {"Step", {"1Hz", "10Hz", "100Hz", "500Hz", "1kHz", "5kHz", "9kHz", "10kHz", "20kHz"}},
        {"DSP", {"NR", "AN", "3D"}},
        {"Help", {"Version"}},
    };
    const QList<QAction*> tops = form->menuBar()->actions();
    ASSERT_EQ(tops.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(tops[static_cast<int>(m)]->text().toStdString(), expected[m].first);
        for (std::size_t i = 0; i < expected[m].second.size(); ++i) {
            QAction* a = form->MenuItem(static_cast<int>(m), static_cast<int>(i));
            ASSERT_NE(a, nullptr) << m << " " << i;
            EXPECT_EQ(a->text().toStdString(), expected[m].second[i]);
        }
        EXPECT_EQ(form->MenuItem(static_cast<int>(m), static_cast<int>(expected[m].second.size())),
                  nullptr);
    }
}

// One option group: its menu, item count, first button, image base, and its member.
struct TGroup {
    const char* Name;
    int Menu;
    int Count;
    int FirstButton;
    int Base;
    std::function<int(TForm1&)> Value;
};

TEST_F(Form1Menus, EachItemOfAGroupChecksItselfAndLightsItsButtonInEveryColourSet) {
    form->Mode = MODE_AM; // the IF group's common faces
    const std::vector<TGroup> groups = {
        {"Mode", 1, 5, 0, 0, [](TForm1& f) { return f.Mode; }},
        {"IF BW", 2, 5, 6, 10, [](TForm1& f) { return f.IF_BW; }},
        {"AF FIL", 3, 3, 12, 24, [](TForm1& f) { return f.AF_FIL; }},
        {"AGC", 4, 3, 16, 30, [](TForm1& f) { return f.AGC; }},
        {"TX PWR", 5, 3, 29, 50, [](TForm1& f) { return f.Shared.TX_PWR; }},
        {"Step", 7, 9, 33, 56, [](TForm1& f) { return f.STEP; }},
    };
    for (const int colour : {0, 2, 4}) {
        form->ButtonColor = colour;
        const int o = colour * kFacesPerColour;
        for (const TGroup& g : groups) {
            for (int v = 0; v < g.Count; ++v) {
                // The mode group's items also reset the IF and AF choices: AM keeps the IF
                // group on its common faces, so the mode is chosen back to AM after each.
                form->MenuItem(g.Menu, v)->trigger();
                SCOPED_TRACE(std::string(g.Name) + " " + std::to_string(v) + " colour " +
                             std::to_string(colour));
                EXPECT_EQ(g.Value(*form), v);
                for (int i = 0; i < g.Count; ++i) {
                    EXPECT_EQ(form->MenuItem(g.Menu, i)->isChecked(), i == v) << i;
                    EXPECT_EQ(form->ToolImage(g.FirstButton + i), g.Base + 2 * i + (i == v) + o)
                        << i;
                }
                if (g.Menu == 1)
                    form->MenuItem(1, MODE_AM)->trigger();
            }
        }
        // RF gain: the buttons stand +10, 0, -10, -20 dB; codes 0 0dB, 1 -10, 2 -20, 3 +10.
        const int buttonOfCode[] = {25, 26, 27, 24};
        for (int code = 0; code < 4; ++code) {
            form->MenuItem(6, code)->trigger();
            EXPECT_EQ(form->RF_GAIN, code);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(form->MenuItem(6, i)->isChecked(), i == code);
                const int button = 24 + i;
                EXPECT_EQ(form->ToolImage(button), 42 + 2 * i + (button == buttonOfCode[code]) + o)
                    << "code " << code << " button " << button;
            }
        }
        // The on/off options: two clicks go on and off again.
        const struct {
            int Item, Button, Base;
            bool TForm1::*Flag;
        } toggles[] = {
            {0, 20, 36, &TForm1::NR}, {1, 21, 38, &TForm1::AN}, {2, 22, 40, &TForm1::N3D}};
        for (const auto& t : toggles) {
            for (const bool on : {true, false}) {
                form->MenuItem(8, t.Item)->trigger();
                EXPECT_EQ((*form).*t.Flag, on);
                EXPECT_EQ(form->MenuItem(8, t.Item)->isChecked(), on);
                EXPECT_EQ(form->ToolImage(t.Button), t.Base + (on ? 1 : 0) + o);
            }
        }
        // The recorder buttons, idle.
        form->RefreshToolButtons();
        EXPECT_EQ(form->ToolImage(43), 74 + o);
        EXPECT_EQ(form->ToolImage(44), 76 + o);
        EXPECT_EQ(form->ToolImage(46), 78 + o);
    }
}

TEST_F(Form1Menus, ValuesOutOfRangeMarkNothingAndIndexNoTable) {
    form->Mode = 7;
    form->STEP = 12;
    form->RF_GAIN = -1;
    form->Shared.TX_PWR = 3;
    form->ButtonColor = 9;
    form->RefreshToolButtons();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(form->MenuItem(1, i)->isChecked());
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(form->MenuItem(7, i)->isChecked());
        EXPECT_EQ(form->ToolImage(33 + i), 56 + 2 * i); // plain faces of the first set
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->ToolImage(24 + i), 42 + 2 * i);
}

TEST_F(Form1Menus, TheSidebandModesShowTheTenKilohertzFaceOfTheFourthIfButton) {
    Choose("AM1");
    EXPECT_EQ(form->IF_BW, 2);
    EXPECT_EQ(form->MenuItem(2, 3)->text(), "12kHz");
    EXPECT_EQ(form->ToolImage(9), 16);
    Choose("N6kHz1");
    form->AGC = 2;
    Choose("USB1");
    EXPECT_EQ(form->Mode, MODE_USB);
    EXPECT_EQ(form->RadioMode, MODE_USB);
    EXPECT_EQ(form->IF_BW, 1);
    EXPECT_EQ(form->AF_FIL, 0);
    EXPECT_DOUBLE_EQ(form->Rx->AgcRelease, 0.00002); // the AGC release applied again
    EXPECT_EQ(form->MenuItem(2, 3)->text(), "10kHz");
    EXPECT_EQ(form->ToolImage(9), 20);
    EXPECT_EQ(form->ToolImage(7), 13);
    Choose("N120kHz1");
    EXPECT_EQ(form->IF_BW, 3);
    EXPECT_EQ(form->IfBwHz, 10000);
    EXPECT_TRUE(form->MenuItem(2, 3)->isChecked());
    EXPECT_EQ(form->ToolImage(9), 21);
    Choose("User1");
    EXPECT_EQ(form->ToolImage(10), 19);
    EXPECT_EQ(form->ToolImage(9), 20);
    Choose("AM1");
    EXPECT_EQ(form->MenuItem(2, 3)->text(), "12kHz");
    EXPECT_EQ(form->ToolImage(8), 15); // AM's 6.0 kHz
    EXPECT_EQ(form->ToolImage(9), 16);
    Choose("LSB1");
    Choose("N120kHz1");
    EXPECT_EQ(form->IfBwHz, 10000);
}

TEST_F(Form1Menus, AToolButtonClickHasTheEffectOfItsMenuItem) {
    const struct {
        int Button;
        std::function<int(TForm1&)> Value;
        int Expected;
    } cases[] = {
        {3, [](TForm1& f) { return f.Mode; }, MODE_LSB},
        {9, [](TForm1& f) { return f.IF_BW; }, 3},
        {14, [](TForm1& f) { return f.AF_FIL; }, 2},
        {16, [](TForm1& f) { return f.AGC; }, 0},
        {20, [](TForm1& f) { return f.NR ? 1 : 0; }, 1},
        {22, [](TForm1& f) { return f.N3D ? 1 : 0; }, 1},
        {24, [](TForm1& f) { return f.RF_GAIN; }, 3},
        {27, [](TForm1& f) { return f.RF_GAIN; }, 2},
        {31, [](TForm1& f) { return f.Shared.TX_PWR; }, 2},
        {41, [](TForm1& f) { return f.STEP; }, 8},
    };
    for (const auto& c : cases) {
        auto* b = qobject_cast<QToolButton*>(form->ToolEntry(c.Button));
        ASSERT_NE(b, nullptr) << c.Button;
        b->click();
        EXPECT_EQ(c.Value(*form), c.Expected) << "button " << c.Button;
        EXPECT_EQ(form->ToolImage(c.Button) % 2, 1) << "button " << c.Button; // lit
    }
    EXPECT_EQ(form->Shared.StepHz, 20000);
    // Separators are no buttons; the entries carry their component names.
    for (int sep : {5, 11, 15, 19, 23, 28, 32, 42, 45, 47})
        EXPECT_EQ(qobject_cast<QToolButton*>(form->ToolEntry(sep)), nullptr) << sep;
    EXPECT_EQ(form->ToolEntry(43)->objectName(), "ToolButton47");
    EXPECT_EQ(form->ToolEntry(47)->objectName(), "ToolButton51");
    EXPECT_EQ(form->ToolEntry(48), nullptr);
}

TEST_F(Form1Menus, RfGainWaitsForABusyLinkAndWhileTransmittingOnlyTheMarksChange) {
    Connect();
    ASSERT_TRUE(SendCommand(*form, form->Link, "AL~RW_PWR00\r\n"));
    ASSERT_TRUE(form->ComBusy);
    Choose("N20dB1");
    EXPECT_EQ(AwaitLines(2), (Lines{"AL~RW_PWR00", "AL~RW_RFG02"}));
    EXPECT_EQ(radio->sim.Model().rfGain, 2);

    WaitComIdle(*form, form->Link);
    form->Transmitting = true;
    Choose("N10dB2");
    EXPECT_EQ(form->RF_GAIN, 3);
    EXPECT_TRUE(form->MenuItem(6, 3)->isChecked());
    EXPECT_EQ(form->ToolImage(24), 43);
    // The power goes to the radio only while it transmits.
    Choose("Low1");
    EXPECT_EQ(AwaitLines(3), (Lines{"AL~RW_PWR00", "AL~RW_RFG02", "AL~RW_PWR01"}));
    WaitComIdle(*form, form->Link);
    form->Transmitting = false;
    Choose("SLow2");
    EXPECT_EQ(form->Shared.TX_PWR, 2);
    EXPECT_EQ(form->ToolImage(31), 55);
    EXPECT_EQ(AwaitLines(4).size(), 3u);
}

TEST_F(Form1Menus, SwitchingNoiseReductionOnRestartsItsPredictorAndOffLeavesIt) {
    for (auto [item, filter] : {std::pair{"NR1", &TReceiverDsp::Nr}, {"AN1", &TReceiverDsp::An}}) {
        TLmsFilter& f = (*form->Rx).*filter;
        f.Weights[3] = 42.0;
        f.Regressor[5] = 7.0;
        f.Delay[1] = 9.0;
        Choose(item);
        EXPECT_EQ(f.Weights, f.InitWeights) << item;
        EXPECT_EQ(f.Regressor[5], 0.0);
        EXPECT_EQ(f.Delay[1], 0.0);
        f.Weights[3] = 42.0;
        Choose(item);
        EXPECT_EQ(f.Weights[3], 42.0) << item; // switched off: unchanged
    }
}

TEST_F(Form1Menus, ReCentringKeepsTheOperatingFrequencyAndStaysInsideTheDialRange) {
    Connect();
    form->FreqVesk = 7095000;
    form->FreqIQ = 5000;
    form->SpeedButton3->click();
    EXPECT_EQ(form->FreqIQ, -12000);
    EXPECT_EQ(form->FreqVesk, 7112000);
    EXPECT_EQ(FreqToText(form->OperatingFreq()), "   7.100.000");
    EXPECT_EQ(AwaitLines(1), Lines{"AL~RW_RXF07112000"});

    WaitComIdle(*form, form->Link);
    form->FreqVesk = 34990000;
    form->FreqIQ = 0;
    form->SpeedButton3->click();
    EXPECT_EQ(form->FreqVesk, 34990000);
    EXPECT_EQ(form->FreqIQ, 0);
    EXPECT_EQ(AwaitLines(2).size(), 1u);
}

TEST_F(Form1Menus, TheFacesHaveALabelForEveryUsedImageAndTheChosenOneIsFilled) {
    for (int i = 0; i < kFaceCount; ++i) {
        const int inSet = i % kFacesPerColour;
        EXPECT_EQ(FaceLabel(i).empty(), inSet == 22 || inSet == 23) << i;
    }
    EXPECT_EQ(FaceLabel(0), "AM");
    EXPECT_EQ(FaceLabel(20 + 160), "10k");
    EXPECT_EQ(FaceLabel(42), "+10");
    EXPECT_EQ(FaceLabel(kFaceCount), "");
    // A chosen face has more lit pixels than its plain one.
    const auto lit = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) > 80 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(DrawToolButtonFace(4).size(), QSize(kFaceSize, kFaceSize));
    EXPECT_GT(lit(DrawToolButtonFace(9)), 2 * lit(DrawToolButtonFace(8)));
    EXPECT_EQ(form->ImageList1.size(), static_cast<std::size_t>(kFaceCount));
}

// The layout: which bars show, where, and the minimum size that follows them.
TEST_F(Form1Menus, TheBarsSitAtTheTopOrTheBottomAndAHiddenBarTakesNoRoom) {
    form->show();
    const struct {
        bool Set, Disp;
    } shows[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const bool bottom : {false, true}) {
        for (const auto& s : shows) {
            SCOPED_TRACE(std::string(bottom ? "bottom" : "top") + " set " + std::to_string(s.Set) +
                         " disp " + std::to_string(s.Disp));
            form->ToolSet = s.Set;
            form->ToolDisp = s.Disp;
            form->ToolbarPos = bottom;
            form->ArrangeToolBars();
            form->resize(700, 600);
            QApplication::processEvents();
            EXPECT_EQ(form->ToolBar1->isVisible(), s.Set);
            EXPECT_EQ(form->ToolBar2->isVisible(), s.Disp);
            // Order from the top: operate bar, settings bar, display area (or the display area
            // first at the bottom); the display area takes whatever the bars leave.
            std::vector<QWidget*> order;
            if (!bottom)
                order = {form->ToolBar2, form->ToolBar1, static_cast<QWidget*>(form->Panel4)};
            else
                order = {static_cast<QWidget*>(form->Panel4), form->ToolBar2, form->ToolBar1};
            int y = 0;
            int used = 0;
            for (QWidget* w : order) {
                if (!w->isVisible())
                    continue;
                EXPECT_EQ(w->y(), y) << w->objectName().toStdString();
                y += w->height();
                used += w->height();
            }
            EXPECT_EQ(used, form->Panel13->height());
            const int bars =
                (s.Set ? form->ToolBar1->height() : 0) + (s.Disp ? form->ToolBar2->height() : 0);
            EXPECT_EQ(form->MinHeight,
                      bars + form->StatusBar1->height() + form->menuBar()->height());
            // The window goes no smaller than 660 x MinHeight, where the display area has no
            // height left.
            form->resize(1, 1);
            QApplication::processEvents();
            EXPECT_EQ(form->size(), QSize(kMinFormWidth, form->MinHeight));
            // (With no bar shown the window keeps only the menu and the status bar.)
            if (bars > 0) {
                EXPECT_EQ(form->Panel13->height(), bars);
                EXPECT_EQ(form->Panel4->height(), 0);
            }
        }
    }
}

TEST_F(Form1Menus, MaximisingAndRestoringKeepsTheBarsAtTheBottom) {
    form->ToolbarPos = true;
    form->ToolSet = false;
    form->ArrangeToolBars();
    form->show();
    form->showMaximized();
    QApplication::processEvents();
    form->ToolSet = true; // shown again by the display dialog: placed next to the status bar
    form->ArrangeToolBars();
    form->showNormal();
    QApplication::processEvents();
    EXPECT_GT(form->ToolBar2->y(), form->Panel4->y());
    EXPECT_GT(form->ToolBar1->y(), form->ToolBar2->y());
    EXPECT_EQ(form->ToolBar1->y() + form->ToolBar1->height(), form->Panel13->height());
    EXPECT_EQ(form->LastWindowState, static_cast<int>(form->windowState()));
}

TEST_F(Form1Menus, DigitsTypedAfterClickingASliderOrAToolButtonReachTheEntry) {
    form->show();
    form->activateWindow();
    QApplication::processEvents();
    Click(form->TrackBar1);
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), form->TrackBar1);
    Key(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_7);
    Click(form->ToolEntry(38)); // the 5 kHz step: no focus taken
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    Key(target, Qt::Key_Period);
    Key(target, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(form->STEP, 5);
    EXPECT_EQ(form->Shared.KeyEntry, "7.1");
    // Enter ends the entry and clicks no button, PTT least of all.
    Key(target, Qt::Key_Return);
    EXPECT_FALSE(form->Transmitting);
    EXPECT_EQ(form->PttGlyph, 0);
    EXPECT_TRUE(form->Shared.KeyEntry.empty());
    for (QToolButton* b : form->findChildren<QToolButton*>())
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
}

} // namespace

namespace {

// How many pixels of the PTT button as drawn have the receive caption's colour.
int PixelsOfCaption(QToolButton& ptt) {
    const QImage shown = ptt.grab().toImage();
    const QColor caption = ToQColor(kPttReceiving.FontColour);
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            n += shown.pixelColor(x, y) == caption ? 1 : 0;
    return n;
}

TEST_F(Form1Menus, TheRecorderButtonsStartAndStopTheirFilesAndLockWhatAFileMustNotChange) {
    namespace fs = std::filesystem;
    const auto click = [&](int button) {
        qobject_cast<QToolButton*>(form->ToolEntry(button))->click();
    };
    const auto files = [&](const char* sub) {
        std::vector<fs::path> found;
        const fs::path dir = folder.Dir / sub;
        if (fs::is_directory(dir))
            for (const auto& e : fs::directory_iterator(dir))
                found.push_back(e.path());
        return found;
    };
    // WAV: the file opens and the face lights; a second click closes it.
    click(46);
    ASSERT_NE(form->Shared.WavRecFile, nullptr);
    EXPECT_EQ(form->ToolImage(46), 79);
    EXPECT_EQ(files("Wav").size(), 1u);
    click(46);
    EXPECT_EQ(form->Shared.WavRecFile, nullptr);
    EXPECT_EQ(form->ToolImage(46), 78);
    // Raw I/Q: while it records, playing, keying, tuning and re-centring are locked.
    click(43);
    ASSERT_NE(form->RawRecFile, nullptr);
    EXPECT_EQ(form->ToolImage(43), 75);
    EXPECT_FALSE(form->ToolEntry(44)->isEnabled());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    EXPECT_FALSE(form->SpeedButton2->isEnabled());
    EXPECT_FALSE(form->SpeedButton3->isEnabled());
    EXPECT_EQ(PixelsOfCaption(*form->SpeedButton1), 0) << "a disabled PTT keeps its caption";
    EXPECT_EQ(files("Raw").size(), 1u);
    click(43);
    EXPECT_GT(PixelsOfCaption(*form->SpeedButton1), 0);
    EXPECT_EQ(form->RawRecFile, nullptr);
    EXPECT_EQ(form->ToolImage(43), 74);
    for (QWidget* w :
         {form->ToolEntry(44), static_cast<QWidget*>(form->SpeedButton1),
          static_cast<QWidget*>(form->SpeedButton2), static_cast<QWidget*>(form->SpeedButton3)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // A recording still open when the window closes is closed with it.
    click(46);
    form->close();
    EXPECT_EQ(form->Shared.WavRecFile, nullptr);
}

} // namespace

namespace {

TEST_F(Form1Menus, SpeakerFlushDropsTheQueueAndEveryBufferComesBackForReuse) {
    constexpr int kRxEntry = 1;
    constexpr int kOutRing = 16;
    form->ApplySampleRate();
    ASSERT_TRUE(form->OpenWaveOut(kRxEntry));
    const std::vector<std::int16_t> silence(2 * kFramesPerBlock, 0);
    for (int i = 0; i < 5; ++i)
        form->WriteOutBuffer(silence.data());
    ASSERT_EQ(svc.QueuedOut(), 5u);
    // Not while transmitting: the queue is the radio's I/Q then.
    form->Transmitting = true;
    form->SpeedButton5->click();
    EXPECT_EQ(svc.QueuedOut(), 5u);
    form->Transmitting = false;
    form->SpeedButton5->click();
    EXPECT_EQ(svc.QueuedOut(), 0u);
    // The dropped buffers come back as done through the posted messages: the whole ring takes
    // blocks again with none dropped.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    for (int i = 0; i < kOutRing; ++i)
        form->WriteOutBuffer(silence.data());
    EXPECT_EQ(form->DroppedOutBlocks(), 0u);
    EXPECT_EQ(svc.QueuedOut(), static_cast<std::size_t>(kOutRing));
}

} // namespace

namespace {

// A dialog that counts how often it was shown.
struct CountingDialog : QObject, IModalDialog {
    int Shown = 0;
    void ShowModal() override { ++Shown; }
};

TEST_F(Form1Menus, TheSettingsItemsShowTheirDialogWhileItExistsAndDoNothingWithoutOne) {
    auto device = std::make_unique<CountingDialog>();
    form->SetDialog(TDialogKind::Device, device.get(), device.get());
    Choose("Device1");
    EXPECT_EQ(device->Shown, 1);
    for (const char* item : {"Gain1", "Display1", "Misc1", "Version1"})
        Choose(item); // no dialog yet: nothing happens
    EXPECT_EQ(device->Shown, 1);
    device.reset();
    Choose("Device1"); // its implementer is gone: not called
    EXPECT_EQ(form->Dialog(TDialogKind::Device), nullptr);
}

// A playing file never reaches the radio: an option clicked while it plays sends no line (nor
// does a close during it); the stop sends exactly what differs from what the radio was told
// before the file started. The file, a version-1 recording of 7.1 MHz LSB, puts its own mode
// back at the stop; the RF gain is the user's own.
TEST_F(Form1Menus, OptionsClickedWhileAFilePlaysReachTheRadioOnlyAtTheStop) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> click;
        Lines afterStop;
    } cases[] = {
        {"mode", [](TForm1& f) { f.ModeClick(MODE_AM); }, {}},
        {"RF gain", [](TForm1& f) { f.RfGainClick(1); }, {"AL~RW_RFG01"}},
        {"TX power", [](TForm1& f) { f.TxPwrClick(2); }, {}},
        {"mode and RF gain",
         [](TForm1& f) {
             f.ModeClick(MODE_FM);
             f.RfGainClick(0);
         },
         {"AL~RW_RFG00"}},
        {"close",
         [](TForm1& f) {
             f.ModeClick(MODE_AM);
             f.RfGainClick(2);
             f.close();
         },
         {}},
    };
    MainWindowState file;
    file.FreqVesk = 7100000;
    file.Mode = MODE_LSB;
    const auto header = BuildRawIqHeader(file, std::tm{});
    std::vector<char> bytes(header.begin(), header.end());
    bytes[kRawBlockCountAt] = 100;
    bytes.resize(bytes.size() + 101 * kBlockBytes);
    const std::string path = (folder.Dir / "file.dat").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form = std::make_unique<TForm1>(nullptr, svc, rec);
        Connect();
        SendRadioState(*form, form->Shared, form->Link);
        const Lines told = AwaitLines(4);
        ASSERT_EQ(told, (Lines{"AL~RW_PTT00", "AL~RW_RXF14212000", "AL~RW_RFG03", "AL~RW_RFM00"}));

        ASSERT_TRUE(form->RawPlayer->StartRawPlay(path));
        c.click(*form);
        PumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(radio->sim.Lines(), told) << "a line went out while the file played";
        if (form->Closed) {
            EXPECT_FALSE(form->ComOpen);
            continue;
        }
        form->ToolButton48Click();
        ASSERT_EQ(form->RawPlayFile, nullptr);
        Lines expected = told;
        expected.insert(expected.end(), c.afterStop.begin(), c.afterStop.end());
        PumpUntil([&] { return radio->sim.Lines().size() >= expected.size() + 1; },
                  std::chrono::milliseconds(1500));
        EXPECT_EQ(radio->sim.Lines(), expected);
        CloseSerial(*form, form->Link);
    }
}

} // namespace
