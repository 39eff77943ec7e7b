// The memory-list window on a main window over the fake sound service and a recording notifier,
// offscreen, with its file in a temporary program folder.
#include "dialogs/memory_list_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/center_on_form.h"
#include "common/freq_text.h"
#include "dialogs/dialog_set.h"
#include "mainwindow/main_window.h"
#include "mainwindow/settings_file.h"
#include "platform/app/data_folder.h"
#include "platform/app/dialog_placement.h"
#include "platform/app/ini_file.h"
#include "platform/serial/serial_port.h"
#include "platform/wave/fake_wave_service.h"
#include "radio/radio_commands.h"
#include "radio/serial_link.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/folder_listing.h"
#include "tests/support/scripted_serial_host.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"
#include "tools/simradio/sim_radio.h"

namespace {

// A row as the program makes one: the fields of a memory, the frequency column from hz.
TMemoryRecord Row(const std::string& name, int hz, int mode, int offset, int ifFil = 1,
                  int step = 2) {
    TMemoryRecord fields = StartFields();
    fields[0] = name;
    fields[2] = std::to_string(mode);
    fields[3] = std::to_string(offset);
    fields[4] = std::to_string(ifFil);
    fields[10] = std::to_string(step);
    TMemoryRecord texts = FieldsToTexts(fields);
    texts[1] = FreqToText(hz);
    return texts;
}

// The mode line as the radio reads it, without its line end.
std::string ModeLineWithoutEnd(int mode) {
    std::string line = ModeLine(mode);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

class MemoryListWindow : public ::testing::Test {
protected:
    TTempFolder folder;
    TFakeWaveService svc;
    TRecordingNotifier rec;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm8> list;

    void SetUp() override {
        TestApp();
        SetProgramFolders({folder.Dir, folder.Dir});
        form = std::make_unique<TForm1>(nullptr, svc, rec);
        form->ApplySampleRate();
        list = std::make_unique<TForm8>(*form);
    }
    void TearDown() override {
        list.reset();
        form.reset();
        ClearProgramFolders();
    }
    void SetRows(const std::vector<TMemoryRecord>& rows) {
        for (const TMemoryRecord& r : rows)
            list->Model.AppendRow(r);
        list->Model.List.ListModified = false;
    }
    std::vector<std::string> Column(int c) const {
        std::vector<std::string> out;
        for (const TMemoryRecord& r : list->Model.List.Rows)
            out.push_back(r[static_cast<std::size_t>(c)]);
        return out;
    }
};

TEST_F(MemoryListWindow, RecallSetsDialModeFiltersAndStep) {
    SetRows({Row("a", 7100000, MODE_LSB, 0), Row("b", 14212000, MODE_USB, -3000, 3, 4)});
    form->Mode = MODE_AM;
    list->SelectRow(1);
    EXPECT_EQ(form->Mode, MODE_USB);
    EXPECT_EQ(form->RadioMode, MODE_USB);
    EXPECT_EQ(form->FreqIQ, -3000);
    EXPECT_EQ(form->FreqVesk, 14215000);
    EXPECT_EQ(form->OperatingFreq(), 14212000);
    EXPECT_EQ(form->IF_BW, 3);
    EXPECT_EQ(form->IfBwHz, 10000);
    EXPECT_EQ(form->STEP, 4);
    EXPECT_EQ(form->Shared.StepHz, 1000);
    EXPECT_EQ(form->Display.ReadoutText, FreqToText(14212000));
    EXPECT_TRUE(list->Editname2->isEnabled());
}

TEST_F(MemoryListWindow, RecallMovesTheModeMarks) {
    // Menu 1 is Mode; tool buttons 0..4 show images 2 v, or 2 v + 1 for the mode chosen.
    for (int mode = MODE_AM; mode <= MODE_USB; ++mode)
        SetRows({Row(std::to_string(mode), 7100000, mode, 0, 3)});
    const int o = form->ButtonColor * 80;
    for (int row : {4, 0, 3, 1, 2}) {
        SCOPED_TRACE(row);
        form->Mode = row == 0 ? MODE_USB : MODE_AM;
        form->UpdateModeControls();
        list->SelectRow(row);
        ASSERT_EQ(form->Mode, row);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(form->MenuItem(1, i)->isChecked(), i == row) << i;
            EXPECT_EQ(form->ToolImage(i), 2 * i + (i == row) + o) << i;
        }
        // The fourth IF BW item names the sideband modes' 10 kHz.
        const bool sideband = row == MODE_LSB || row == MODE_USB;
        EXPECT_EQ(form->MenuItem(2, 3)->text().toStdString(), sideband ? "10kHz" : "12kHz");
    }
}

TEST_F(MemoryListWindow, RecallIsRefusedWhileBusyAndAtTheDialEdges) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const struct {
        const char* why;
        int hz, offset;
        bool transmitting, recording, playing;
    } cases[] = {
        {"transmitting", 7100000, 0, true, false, false},
        {"recording", 7100000, 0, false, true, false},
        {"playing", 7100000, 0, false, false, true},
        {"dial 29999", 29999 + 1000, 1000, false, false, false},
        {"dial 34999991", 34999991 - 1000, -1000, false, false, false},
        {"offset beyond 24 kHz", 7100000, 24010, false, false, false},
    };
    std::vector<TMemoryRecord> rows;
    for (const auto& c : cases)
        rows.push_back(Row(c.why, c.hz, MODE_CW, c.offset));
    SetRows(rows);
    form->Mode = MODE_AM;
    form->FreqVesk = 14212000;
    form->FreqIQ = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        form->Transmitting = c.transmitting;
        form->RawRecFile = c.recording ? file : nullptr;
        form->RawPlayFile = c.playing ? file : nullptr;
        list->SelectRow(static_cast<int>(i));
        EXPECT_EQ(form->Mode, MODE_AM) << c.why;
        EXPECT_EQ(form->FreqVesk, 14212000) << c.why;
        EXPECT_EQ(form->FreqIQ, 0) << c.why;
        // A busy receiver leaves the selection where it was (here: on no row); a row whose
        // values no recall takes stays selected, so it can be overwritten or deleted.
        const bool busy = c.transmitting || c.recording || c.playing;
        EXPECT_EQ(list->SelectedRow(), busy ? -1 : static_cast<int>(i)) << c.why;
        EXPECT_EQ(list->Overwrite2->isEnabled(), !busy) << c.why;
    }
    form->Transmitting = false;
    form->RawRecFile = form->RawPlayFile = nullptr;
    std::fclose(file);

    // The edges themselves are accepted.
    list->Model.AppendRow(Row("low", 30000, MODE_CW, 0));
    list->SelectRow(list->Model.rowCount() - 1);
    EXPECT_EQ(form->FreqVesk, 30000);
    EXPECT_EQ(form->Mode, MODE_CW);
}

TEST_F(MemoryListWindow, RecallKeepsOptionsOutsideTheirRanges) {
    TMemoryRecord fields = StartFields();
    fields[2] = "4";
    fields[5] = "900"; // user IF bandwidth beyond 20 kHz
    fields[7] = "80";  // AF low above AF high
    fields[8] = "20";
    TMemoryRecord texts = FieldsToTexts(fields);
    texts[1] = FreqToText(7100000);
    SetRows({texts});
    form->USerIFBW = 27;
    list->SelectRow(0);
    EXPECT_EQ(form->USerIFBW, 27);
    EXPECT_EQ(form->UserAFL, 3);
    EXPECT_EQ(form->UserAFH, 60);
    EXPECT_EQ(form->OperatingFreq(), 7100000);
}

TEST_F(MemoryListWindow, ColumnClickSortsAsText) {
    const struct {
        const char* why;
        int column;
        std::vector<std::string> names; // rows a, b, c after the click
    } cases[] = {
        // Frequencies 14.2, 7.1, 3.5 MHz: first above last, so ascending.
        {"first above last sorts ascending", 1, {"c", "b", "a"}},
        // Offsets as text: "-12000" before "500", so a (500) ... first "500" > last "-12000".
        {"offset text ascending", 3, {"c", "b", "a"}},
        // Equal first and last texts (USB): descending, USB rows first.
        {"equal texts sort descending", 2, {"a", "c", "b"}},
        // Steps "10 kHz" and "5 kHz": "10 kHz" sorts first, ascending after the flip.
        {"step text", 10, {"b", "c", "a"}},
    };
    for (const auto& c : cases) {
        list->Model.List.Rows = {Row("a", 14200000, MODE_USB, 500, 1, 5),
                                 Row("b", 7100000, MODE_LSB, 0, 1, 7),
                                 Row("c", 3500000, MODE_USB, -12000, 1, 8)};
        list->Model.List.ListModified = false;
        list->ListView1ColumnClick(c.column);
        EXPECT_EQ(Column(0), c.names) << c.why;
        EXPECT_TRUE(list->Model.List.ListModified) << c.why;
    }
    // A second click on the frequency reverses it.
    list->Model.List.Rows = {Row("a", 14200000, MODE_USB, 0), Row("b", 7100000, MODE_LSB, 0),
                             Row("c", 3500000, MODE_USB, 0)};
    list->ListView1ColumnClick(1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"c", "b", "a"}));
    list->ListView1ColumnClick(1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(MemoryListWindow, SortOfOneRowMarksTheListAndSortingNeverRecalls) {
    SetRows({Row("only", 7100000, MODE_LSB, 0)});
    list->ListView1ColumnClick(0);
    EXPECT_TRUE(list->Model.List.ListModified);

    list->Model.AppendRow(Row("second", 14200000, MODE_USB, 0));
    list->SelectRow(0);
    EXPECT_EQ(form->Mode, MODE_LSB);
    form->Mode = MODE_AM;
    list->ListView1ColumnClick(1); // "only" moves to the end
    EXPECT_EQ(form->Mode, MODE_AM);
    ASSERT_EQ(list->SelectedRow(), 1);
    EXPECT_EQ(list->Model.List.Rows[1][0], "only");
}

TEST_F(MemoryListWindow, AddOverwriteAndDeleteWithTheirConfirmations) {
    form->FreqVesk = 7100000;
    form->FreqIQ = 1500;
    form->Mode = MODE_LSB;
    list->AddMemory();
    ASSERT_EQ(list->Model.rowCount(), 1);
    EXPECT_EQ(list->Model.List.Rows[0][0], "");
    EXPECT_EQ(list->Model.List.Rows[0][1], FreqToText(7101500));
    EXPECT_EQ(list->Model.List.Rows[0][2], "LSB");
    EXPECT_TRUE(list->Model.List.ListModified);

    // Without a selection: the error box.
    list->OverwriteMemory();
    list->DeleteMemory();
    list->EditMemoryName();
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>(3, kNotSelectedText)));
    rec.Calls.clear();

    ASSERT_TRUE(list->Model.setData(list->Model.index(0, 0), "40 m", Qt::EditRole));
    list->SelectRow(0);
    form->Mode = MODE_USB;
    form->FreqIQ = -2000;
    rec.Answer = false;
    list->OverwriteMemory();
    EXPECT_EQ(list->Model.List.Rows[0][2], "LSB");
    rec.Answer = true;
    list->OverwriteMemory();
    EXPECT_EQ(list->Model.List.Rows[0][0], "40 m");
    EXPECT_EQ(list->Model.List.Rows[0][2], "USB");
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{kOverwriteText, kOverwriteText}));

    rec.Answer = false;
    list->DeleteMemory();
    EXPECT_EQ(list->Model.rowCount(), 1);
    rec.Answer = true;
    list->DeleteMemory();
    EXPECT_EQ(list->Model.rowCount(), 0);
}

TEST_F(MemoryListWindow, AfterADeleteNoRowIsSelected) {
    SetRows({Row("a", 7100000, MODE_LSB, 0), Row("b", 14212000, MODE_USB, 0),
             Row("c", 3500000, MODE_AM, 0)});
    list->SelectRow(1);
    ASSERT_EQ(form->Mode, MODE_USB);
    list->DeleteMemory();
    ASSERT_EQ(Column(0), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list->SelectedRow(), -1);
    EXPECT_FALSE(list->Overwrite2->isEnabled());
    EXPECT_EQ(form->Mode, MODE_USB); // no neighbour was recalled
    // A second Delete asks for a row instead of deleting one the user never chose.
    rec.Calls.clear();
    list->DeleteMemory();
    list->OverwriteMemory();
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>(2, kNotSelectedText)));
    EXPECT_EQ(list->Model.rowCount(), 2);
}

TEST_F(MemoryListWindow, NameEditorRefusesCommasAndControlsAndLongNames) {
    SetRows({Row("old", 7100000, MODE_LSB, 0)});
    const QModelIndex name = list->Model.index(0, 0);
    for (const char* bad : {"a,b", "line\nbreak", "tab\there"})
        EXPECT_FALSE(list->Model.setData(name, QString::fromUtf8(bad), Qt::EditRole)) << bad;
    EXPECT_FALSE(list->Model.setData(name, QString(201, 'x'), Qt::EditRole));
    EXPECT_FALSE(list->Model.List.ListModified);
    EXPECT_EQ(list->Model.List.Rows[0][0], "old");
    EXPECT_TRUE(list->Model.setData(name, QString::fromUtf8("Küste 40 m"), Qt::EditRole));
    EXPECT_EQ(list->Model.List.Rows[0][0], "Küste 40 m");
    EXPECT_TRUE(list->Model.List.ListModified);
    EXPECT_FALSE(list->Model.flags(list->Model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(MemoryListWindow, TheNameEditorRefusesACommaWithABeepAndStaysOpen) {
    SetRows({Row("old", 7100000, MODE_LSB, 0)});
    list->show();
    ASSERT_TRUE(PumpUntil([this] { return list->isVisible(); }));
    list->SelectRow(0);
    const QModelIndex name = list->Model.index(0, 0);
    const auto openEditor = [this, &name] {
        list->EditMemoryName();
        return qobject_cast<QLineEdit*>(list->ListView1->indexWidget(name));
    };
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    const auto type = [&editor](int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
    };
    type(Qt::Key_A, "a");
    type(Qt::Key_Comma, ",");
    EXPECT_EQ(rec.Beeps, 1);
    EXPECT_EQ(editor->text().toStdString(), "a");
    EXPECT_EQ(list->ListView1->indexWidget(name), editor); // still open
    type(Qt::Key_B, "b");
    type(Qt::Key_Return, "\r");
    PumpUntil([this, &name] { return list->ListView1->indexWidget(name) == nullptr; });
    EXPECT_EQ(list->Model.List.Rows[0][0], "ab");
    EXPECT_TRUE(list->Model.List.ListModified);

    // A name at the limit takes no further byte.
    list->Model.List.Rows[0][0] = std::string(kMemoryNameLimit, 'x');
    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    editor->end(false);
    type(Qt::Key_Y, "y");
    EXPECT_EQ(rec.Beeps, 2);
    EXPECT_EQ(editor->text().toStdString(), std::string(kMemoryNameLimit, 'x'));
    EXPECT_TRUE(rec.Calls.empty()); // a beep, no box
    type(Qt::Key_Escape, "");
}

TEST(MemoryName, TextsAreMendedForTheFile) {
    EXPECT_EQ(MemoryNameFixed("a,b\tc\n"), "a b c ");
    EXPECT_EQ(MemoryNameFixed(std::string(250, 'x')), std::string(kMemoryNameLimit, 'x'));
    // A character of two bytes that would end past the limit is left out whole.
    const std::string umlauts = std::string(kMemoryNameLimit - 1, 'x') + "\xC3\xBC";
    EXPECT_EQ(MemoryNameFixed(umlauts), std::string(kMemoryNameLimit - 1, 'x'));
    EXPECT_TRUE(MemoryNameAllowed(MemoryNameFixed("K\xC3\xBCste, 40 m")));
}

TEST_F(MemoryListWindow, TheListWrittenAtTheEndReadsBackEqual) {
    SetRows({Row("a", 7100000, MODE_LSB, 0), Row("b", 14212000, MODE_USB, -3000, 3, 4)});
    list->ListView1ColumnClick(1);
    const std::vector<TMemoryRecord> rows = list->Model.List.Rows;
    list.reset();
    TMemoryList back;
    LoadMemoryList(MemoryListFile(folder.Dir.string()), back);
    EXPECT_EQ(back.Rows, rows);

    // A new window loads it; unchanged, it writes nothing.
    list = std::make_unique<TForm8>(*form);
    EXPECT_EQ(list->Model.List.Rows, rows);
    EXPECT_FALSE(list->Model.List.ListModified);
}

// Shows the list and waits (bounded, generously: the machine may be busy) until its frame is
// known and placed (false when it never is); then what the window records for the settings
// file.
[[nodiscard]] bool ShowPlaced(TForm8& list) {
    list.show();
    WaitForTheFrame(list);
    const bool placed = PumpUntil([&] { return FrameKnown(list) && !PlacementPending(list); },
                                  std::chrono::seconds(15));
    list.FormActivate();
    return placed;
}

// A saved rectangle beyond an edge of the screen, or larger than it: the list's whole frame comes
// up inside the available area, and as the user did not move it, the members (what the settings
// file keeps) hold the saved rectangle again. A list that fits, even flush with the area's bottom
// right corner, comes up exactly where it was left, show after show.
TEST_F(MemoryListWindow, TheListComesUpWhollyOnTheScreenAndWhereItWasLeft) {
    const TWindowRect rows[] = {
        {-3000, 100, 700, 300}, {100, -3000, 700, 300}, {5000, 100, 700, 300},
        {100, 5000, 700, 300},  {5000, 5000, 700, 300}, {100, 100, 9000, 9000},
    };
    for (const TWindowRect& saved : rows) {
        SCOPED_TRACE(std::to_string(saved.Left) + "," + std::to_string(saved.Top));
        form->ListLeft = saved.Left;
        form->ListTop = saved.Top;
        form->ListWidth = saved.Width;
        form->ListHeight = saved.Height;
        list = std::make_unique<TForm8>(*form);
        ASSERT_TRUE(ShowPlaced(*list));
        const QRect area = AvailableDesktopRect();
        const QRect frame = OuterGeometry(*list);
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        list->close();
        EXPECT_EQ((TWindowRect{form->ListLeft, form->ListTop, form->ListWidth, form->ListHeight}),
                  saved);
    }
    // Flush with the bottom right corner, by the frame the window manager draws.
    const QMargins m = FrameMargins(*list);
    const QRect area = AvailableDesktopRect();
    const TWindowRect flush{area.right() + 1 - 400 - m.left() - m.right(),
                            area.bottom() + 1 - 200 - m.top() - m.bottom(), 400, 200};
    form->ListLeft = flush.Left;
    form->ListTop = flush.Top;
    form->ListWidth = flush.Width;
    form->ListHeight = flush.Height;
    list = std::make_unique<TForm8>(*form);
    for (int show = 1; show <= 3; ++show) {
        SCOPED_TRACE(show);
        ASSERT_TRUE(ShowPlaced(*list));
        EXPECT_EQ(OuterGeometry(*list).topLeft(), QPoint(flush.Left, flush.Top));
        list->close();
        EXPECT_EQ((TWindowRect{form->ListLeft, form->ListTop, form->ListWidth, form->ListHeight}),
                  flush);
    }
}

TEST_F(MemoryListWindow, GeometryAndColumnWidthsGoThroughTheMembers) {
    form->ListLeft = 40;
    form->ListTop = 50;
    form->ListWidth = 500;
    form->ListHeight = 300;
    form->ColumnWidth[3] = 77;
    list = std::make_unique<TForm8>(*form);
    EXPECT_EQ(list->ListView1->horizontalHeader()->sectionSize(3), 77);
    for (int round = 0; round < 3; ++round) {
        list->show();
        PumpUntil([this] { return list->isVisible(); });
        list->FormActivate();
        list->close();
        EXPECT_EQ(form->ListLeft, 40) << round;
        EXPECT_EQ(form->ListTop, 50) << round;
        EXPECT_EQ(form->ListWidth, 500) << round;
        EXPECT_EQ(form->ListHeight, 300) << round;
        EXPECT_FALSE(form->ListMaxmum) << round;
    }
    list->ListView1->horizontalHeader()->resizeSection(3, 120);
    list->show();
    list->showMaximized();
    PumpUntil([this] { return list->isMaximized(); });
    list->FormActivate();
    list->close();
    EXPECT_EQ(form->ColumnWidth[3], 120);
    EXPECT_TRUE(form->ListMaxmum);
    EXPECT_EQ(form->ListWidth, 500);
    EXPECT_EQ(form->ListHeight, 300);
}

TEST_F(MemoryListWindow, ColumnWidthsFromTheSettingsAreBounded) {
    form->ColumnWidth[2] = 0;    // would hide the column for good
    form->ColumnWidth[3] = 5000; // would push the others out of view
    form->ColumnWidth[4] = -7;
    form->ColumnWidth[5] = 133;
    list = std::make_unique<TForm8>(*form);
    const QHeaderView* header = list->ListView1->horizontalHeader();
    EXPECT_EQ(header->sectionSize(2), kColumnWidthMin);
    EXPECT_EQ(header->sectionSize(3), kColumnWidthMax);
    EXPECT_EQ(header->sectionSize(4), kColumnWidthMin);
    EXPECT_EQ(header->sectionSize(5), 133);
}

// The window over a port on the simulated radio, the link busy with an RF gain line until the
// radio answers it. OnPump, when set, runs first in every pump of a link wait.
class MemoryListOverBusyLink : public MemoryListWindow {
protected:
    TSimRadio sim;
    std::optional<TScriptedSerialHost> host;
    std::function<void()> OnPump;

    void SetUp() override {
        MemoryListWindow::SetUp();
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        host.emplace(*form);
        form->Link.Host = &*host;
        host->Opener = OpenTermiosPort;
        host->Pump = [this] {
            if (OnPump)
                OnPump();
            sim.Service(1);
            PollSerial(*form, form->Link);
            TApplication::ProcessMessages();
        };
        form->ComNoStr = sim.SlavePath();
        OpenSavedPort(*form, form->Link, {sim.SlavePath()});
        ASSERT_TRUE(form->ComOpen);
        ASSERT_TRUE(SendCommand(*form, form->Link, "AL~RW_RFG03")); // busy until its reply
        ASSERT_TRUE(form->ComBusy);
    }
    void TearDown() override {
        form->Link.Host = nullptr;
        CloseSerial(*form, form->Link);
        MemoryListWindow::TearDown();
    }
    // Pumps until the radio has read count lines (bounded).
    void PumpLines(std::size_t count) {
        for (int i = 0; i < 500 && sim.Lines().size() < count; ++i)
            host->Pump();
    }
};

TEST_F(MemoryListOverBusyLink, RecallSendsTheDialAndTheMode) {
    SetRows({Row("b", 14212000, MODE_USB, -3000, 3, 4)});
    list->SelectRow(0);
    PumpLines(3);
    EXPECT_EQ(sim.Lines(),
              (std::vector<std::string>{"AL~RW_RFG03", "AL~RW_RXF14215000", "AL~RW_RFM00"}));
    EXPECT_EQ(form->OperatingFreq(), 14212000);
}

TEST_F(MemoryListOverBusyLink, ARowClickedDuringARecallIsRecalledWhenItEnds) {
    // The user clicks the second row while the first one's recall waits for the link.
    int pumps = 0;
    OnPump = [this, &pumps] {
        if (++pumps == 2)
            list->SelectRow(1);
    };
    SetRows({Row("b", 14212000, MODE_USB, -3000, 3, 4), Row("c", 7100000, MODE_LSB, 1500)});
    list->SelectRow(0);
    PumpLines(5);
    EXPECT_GE(pumps, 2);
    EXPECT_EQ(sim.Lines(),
              (std::vector<std::string>{"AL~RW_RFG03", "AL~RW_RXF14215000", "AL~RW_RFM00",
                                        "AL~RW_RXF07098500", ModeLineWithoutEnd(MODE_LSB)}));
    EXPECT_EQ(list->SelectedRow(), 1);
    EXPECT_EQ(form->Mode, MODE_LSB);
    EXPECT_EQ(form->OperatingFreq(), 7100000);
}

} // namespace

namespace {

// A list too large to read whole (over 4 MiB) is neither loaded nor ever written over: the box
// says so, the list stays empty, and rows added in this run are not saved over the file.
TEST_F(MemoryListWindow, AListTooLargeToReadIsLeftUntouchedOnDisk) {
    list.reset();
    const std::string path = MemoryListFile(folder.Dir.string());
    std::string bytes = std::string(kMemoryListHeader) + "\r\n";
    while (bytes.size() <= kMaxReadBytes)
        bytes += "Big,  14.212.000,4,-12000,1,0,0,30,3,60,2,0\r\n";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    rec.Calls.clear();
    list = std::make_unique<TForm8>(*form);
    EXPECT_EQ(rec.Calls, (std::vector<TRecordingNotifier::Call>{
                             {TRecordingNotifier::Kind::Error,
                              MemoryListUnreadableText(
                                  path, "it is larger than 4 MiB, more than the program reads")}}));
    EXPECT_TRUE(list->Model.List.Rows.empty());
    list->Model.AppendRow(Row("new", 7100000, MODE_LSB, 0));
    list->Model.List.ListModified = true;
    list.reset();
    std::string after;
    ASSERT_TRUE(ReadFileBytes(path, after, bytes.size()));
    EXPECT_TRUE(after == bytes);
}

} // namespace

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& p) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(p.string(), bytes, kMaxReadBytes + 1)) << p;
    return bytes;
}

// A list changed in this run that cannot be saved: the box names the file and the reason, the
// old file (or what stands in its place) is left byte for byte, no temporary file is left, and
// the window's destruction does not try again. Each case fails for root too.
TEST_F(MemoryListWindow, AListThatCannotBeSavedIsSaidAndTheOldFileIsKept) {
    const std::string oldList =
        std::string(kMemoryListHeader) + "\r\nNet,7.100000,3,-12000,1,30,0,3,60,1,1\r\n";
    struct Case {
        const char* name;
        // Puts the obstacle in place; gives the path the list is saved to.
        std::function<fs::path(const fs::path& dir)> make;
        std::string reason;
        rlim_t fileLimit = RLIM_INFINITY; // a full disk
    };
    const Case cases[] = {
        {"a folder in place of the file",
         [](const fs::path& d) {
             fs::create_directories(d / kMemoryListName / "inside");
             return d / kMemoryListName;
         },
         "it is not a regular file"},
        {"the folder is a file",
         [](const fs::path& d) {
             std::ofstream(d / "folder") << "keep";
             SetProgramFolders({d / "folder", d / "folder"});
             return d / "folder" / kMemoryListName;
         },
         "cannot create a file beside it: Not a directory"},
        {"a dangling link",
         [](const fs::path& d) {
             fs::create_symlink(d / "gone" / kMemoryListName, d / kMemoryListName);
             return d / kMemoryListName;
         },
         "cannot create a file beside it: No such file or directory"},
        {"a full disk",
         [&](const fs::path& d) {
             std::ofstream(d / kMemoryListName, std::ios::binary) << oldList;
             return d / kMemoryListName;
         },
         "cannot write it: File too large", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.reset();
        TTempFolder dir("rvv-list-save");
        SetProgramFolders({dir.Dir, dir.Dir});
        rec.Calls.clear();
        list = std::make_unique<TForm8>(*form);
        for (int i = 0; i < 30; ++i) // more than the 1 KiB of a full disk
            list->AddMemory();
        const fs::path path = c.make(dir.Dir);
        const auto before = FolderListing(dir.Dir);
        testing::internal::CaptureStderr();
        bool saved = true;
        {
            TFileSizeLimit full(c.fileLimit);
            saved = list->SaveChangedList();
        }
        list.reset(); // destruction does not save again
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved);
        EXPECT_EQ(rec.Calls, (std::vector<TRecordingNotifier::Call>{
                                 {TRecordingNotifier::Kind::Error,
                                  MemoryListSaveFailedText(path.string(), c.reason)}}));
        EXPECT_EQ(FolderListing(dir.Dir), before);
        std::size_t said = 0;
        for (std::size_t at = err.find("memory list"); at != std::string::npos;
             at = err.find("memory list", at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << err;
    }
    SetProgramFolders({folder.Dir, folder.Dir});
}

// A list that would grow past what the next start reads is not written: the old file stays and
// the box says why.
TEST_F(MemoryListWindow, AListIsNeverSavedLargerThanTheNextStartReads) {
    list.reset();
    const std::string path = MemoryListFile(folder.Dir.string());
    const std::string row = "Big,14.212000,4,-12000,1,30,0,3,60,1,2\r\n";
    std::string bytes = std::string(kMemoryListHeader) + "\r\n";
    while (bytes.size() + row.size() <= kMaxReadBytes)
        bytes += row;
    std::ofstream(path, std::ios::binary) << bytes;
    list = std::make_unique<TForm8>(*form);
    ASSERT_TRUE(rec.Calls.empty()) << "the file is within the limit and loads";
    ASSERT_GT(list->Model.List.Rows.size(), 1u);
    list->AddMemory();
    list->AddMemory();
    EXPECT_FALSE(list->SaveChangedList());
    EXPECT_EQ(rec.Texts(),
              std::vector<std::string>{MemoryListSaveFailedText(
                  path, "it would be larger than 4 MiB, more than the program reads back")});
    EXPECT_TRUE(FileText(path) == bytes);
    // A list within the limit again (rows deleted) is saved.
    rec.Calls.clear();
    list = std::make_unique<TForm8>(*form);
    list->SelectRow(0);
    list->DeleteMemory();
    EXPECT_TRUE(list->SaveChangedList());
    EXPECT_TRUE(rec.Texts() == std::vector<std::string>{kDeleteText});
    EXPECT_EQ(FileText(path).size(), bytes.size() - row.size());
}

// The close of the main window writes the list while the window still shows, before the
// settings: when both fail, the list's box comes first, then the settings' box.
TEST_F(MemoryListWindow, TheMainWindowsCloseSavesTheListBeforeTheSettings) {
    list.reset();
    form.reset();
    struct Case {
        const char* name;
        bool blocked; // both files are links into a missing folder: neither can be written
    };
    for (const Case c : {Case{"saved", false}, Case{"both fail", true}}) {
        SCOPED_TRACE(c.name);
        TTempFolder dir("rvv-list-close");
        const fs::path programFolder = dir.Dir;
        const std::string listPath = MemoryListFile(programFolder.string());
        const std::string iniPath = IniSettingsFile(programFolder.string());
        if (c.blocked) {
            fs::create_symlink(dir.Dir / "gone" / kMemoryListName, listPath);
            fs::create_symlink(dir.Dir / "gone" / "rvvesk.ini", iniPath);
        }
        SetProgramFolders({programFolder, programFolder});
        rec.Calls.clear();
        TForm1 main(nullptr, svc, rec);
        TDialogSet dialogs(main);
        dialogs.Form8->AddMemory();
        main.show();
        EXPECT_TRUE(main.close());
        if (c.blocked) {
            ASSERT_EQ(rec.Calls.size(), 2u);
            EXPECT_EQ(rec.Calls[0].text,
                      MemoryListSaveFailedText(
                          listPath, "cannot create a file beside it: No such file or directory"));
            EXPECT_TRUE(rec.Calls[1].text.starts_with(kSaveSettingsFailedText))
                << rec.Calls[1].text;
            EXPECT_FALSE(fs::exists(dir.Dir / "gone"));
        } else {
            EXPECT_TRUE(rec.Calls.empty());
            // Written at the close, not only once the dialogs are gone.
            EXPECT_NE(FileText(listPath).find(",14.200000,"), std::string::npos);
        }
    }
    SetProgramFolders({folder.Dir, folder.Dir});
}

// In a settings folder that cannot be used (the main window has said so in its box) the list
// there is neither read nor written: the window starts empty without a box of its own, and rows
// added in this run are not saved over the file.
TEST_F(MemoryListWindow, InASettingsFolderThatCannotBeUsedTheListIsNeitherReadNorWritten) {
    list.reset();
    const std::string path = MemoryListFile(folder.Dir.string());
    const std::string bytes =
        std::string(kMemoryListHeader) + "\r\nNet,7.100000,3,-12000,1,30,0,3,60,1,1\r\n";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    SetProgramFolders({folder.Dir, folder.Dir, folder.Dir.string() + ": Permission denied"});
    rec.Calls.clear();
    list = std::make_unique<TForm8>(*form);
    EXPECT_TRUE(rec.Calls.empty());
    EXPECT_TRUE(list->Model.List.Rows.empty());
    EXPECT_FALSE(list->Add2->isEnabled());
    EXPECT_EQ(list->windowTitle().toStdString(), kListNotKeptTitle);
    list->Model.AppendRow(Row("new", 7100000, MODE_LSB, 0));
    list->Model.List.ListModified = true;
    list.reset();
    std::string after;
    ASSERT_TRUE(ReadFileBytes(path, after));
    EXPECT_TRUE(after == bytes);
}

} // namespace

namespace {

// Presses and releases the left button on a cell of the list, as the user's click.
void ClickCell(QTableView& view, int row, int column) {
    const QPoint at = view.visualRect(view.model()->index(row, column)).center();
    const QPoint global = view.viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
}

// A row clicked (or reached with the arrow keys) while the receiver transmits, records or plays
// a raw file is not recalled, and the list goes on showing the row in force (or none), with the
// Edit items as that selection gives them and no name editor opened by the click.
TEST_F(MemoryListWindow, ARowClickedWhileBusyLeavesTheSelectionOnTheRowInForce) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    SetRows({Row("a", 7100000, MODE_LSB, 0), Row("b", 14212000, MODE_USB, -3000),
             Row("c", 3500000, MODE_AM, 0)});
    list->show();
    ASSERT_TRUE(PumpUntil([this] { return list->isVisible(); }));
    QTableView& view = *list->ListView1;
    enum Busy { Transmitting, Recording, Playing };
    for (const Busy busy : {Transmitting, Recording, Playing}) {
        for (const bool rowInForce : {true, false}) {
            SCOPED_TRACE(std::to_string(busy) + (rowInForce ? " after a recall" : " none"));
            view.selectionModel()->clear();
            form->FreqVesk = 21000000;
            form->FreqIQ = 0;
            form->Mode = MODE_CW;
            if (rowInForce) {
                ClickCell(view, 0, 0);
                ASSERT_EQ(form->Mode, MODE_LSB);
            }
            const int shown = rowInForce ? 0 : -1;
            const int freq = form->OperatingFreq();
            form->Transmitting = busy == Transmitting;
            form->RawRecFile = busy == Recording ? file : nullptr;
            form->RawPlayFile = busy == Playing ? file : nullptr;

            ClickCell(view, 1, 0);
            EXPECT_EQ(list->SelectedRow(), shown);
            EXPECT_EQ(view.currentIndex().row(), shown);
            EXPECT_EQ(view.indexWidget(list->Model.index(1, 0)), nullptr) << "no name editor";
            EXPECT_EQ(list->Overwrite2->isEnabled(), rowInForce);
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(&view, &down);
            EXPECT_EQ(list->SelectedRow(), shown);
            EXPECT_EQ(form->Mode, rowInForce ? MODE_LSB : MODE_CW);
            EXPECT_EQ(form->OperatingFreq(), freq);

            // Once the receiver is free, the click recalls the row and selects it.
            form->Transmitting = false;
            form->RawRecFile = form->RawPlayFile = nullptr;
            ClickCell(view, 1, 0);
            EXPECT_EQ(list->SelectedRow(), 1);
            EXPECT_EQ(form->Mode, MODE_USB);
            EXPECT_EQ(form->OperatingFreq(), 14212000);
        }
    }
    std::fclose(file);
}

// Memory lists as editors and other versions leave them, through the reader and the window. A
// list this program reads loads its rows, and "Add new freq" and the close write them back with
// the new row after them; any other file that holds more than blank lines (or a row longer than
// the reader takes) is said in a box at the start, "Add new freq" is disabled with the title
// saying why, and the file is left byte for byte through "Add new freq" and the close.
TEST_F(MemoryListWindow, MemoryListFilesReadOrAreLeftUntouched) {
    const std::string bom = std::string(kUtf8Bom);
    const std::string header(kMemoryListHeader);
    const std::string net = "Net,7.100000,3,-12000,1,30,0,3,60,1,1";
    const std::string dx = "DX,14.195000,4,-12000,1,30,0,3,60,1,1";
    const std::string quotedHeader = "\"" + header + "\"";
    const std::string notTheHeader = ", not the header " + quotedHeader;
    const std::string otherVersion = " is of another version; this program reads " + quotedHeader;
    const std::string rowEnd = ",7.100000,3,-12000,1,30,0,3,60,1,1";
    // A name that makes its line as long as a line may be.
    const std::string widest(kMemoryLineLimit - rowEnd.size(), 'w');
    const std::string tooLong =
        " bytes long, more than the " + std::to_string(kMemoryLineLimit) + " a row may have";
    std::string utf16 = "\xFF\xFE";
    for (const char ch : header + "\r\n" + net + "\r\n")
        utf16 += std::string{ch, '\0'};
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> names; // the rows read, by name
        std::string reason;             // why the list cannot be read; empty when it can
    } cases[] = {
        {"CR LF", header + "\r\n" + net + "\r\n" + dx + "\r\n", {"Net", "DX"}, ""},
        {"LF", header + "\n" + net + "\n" + dx + "\n", {"Net", "DX"}, ""},
        {"BOM and CR LF", bom + header + "\r\n" + net + "\r\n" + dx + "\r\n", {"Net", "DX"}, ""},
        {"BOM and LF, the last line without an end",
         bom + header + "\n" + net + "\n" + dx,
         {"Net", "DX"},
         ""},
        {"header with trailing blanks", header + "  \r\n" + net + "\r\n", {"Net"}, ""},
        {"header with a tab and a second CR", header + "\t\r\r\n" + net + "\r\n", {"Net"}, ""},
        {"lines before the header", "junk\r\nmore junk\n" + header + "\r\n" + net, {"Net"}, ""},
        {"only the header, without an end", header, {}, ""},
        {"a BOM and the header", bom + header + "\r\n", {}, ""},
        {"an empty file", "", {}, ""},
        {"blank lines only", "\r\n \n\t\r\n\n", {}, ""},
        {"a BOM only", bom, {}, ""},
        {"a newer version word",
         "Vesk SDR MEMORY DATA V001\r\n" + net + "\r\n",
         {},
         "its header \"Vesk SDR MEMORY DATA V001\"" + otherVersion},
        {"a BOM and a newer version word",
         bom + "Vesk SDR MEMORY DATA V100 \r\n" + net,
         {},
         "its header \"Vesk SDR MEMORY DATA V100\"" + otherVersion},
        {"no header",
         net + "\r\n" + dx + "\r\n",
         {},
         "its first line is \"" + net + "\"" + notTheHeader},
        {"blank lines, then rows without a header",
         "\r\n\r\n" + net + "\r\n",
         {},
         "its first line is \"" + net + "\"" + notTheHeader},
        {"the header in another case",
         "vesk sdr memory data v000\r\n" + net + "\r\n",
         {},
         "its first line is \"vesk sdr memory data v000\"" + notTheHeader},
        {"a blank before the header",
         " " + header + "\r\n" + net + "\r\n",
         {},
         "its first line is \" " + header + "\"" + notTheHeader},
        {"the header without its version",
         "Vesk SDR MEMORY DATA\r\n" + net,
         {},
         "its first line is \"Vesk SDR MEMORY DATA\"" + notTheHeader},
        {"CR line ends",
         header + "\r" + net + "\r",
         {},
         "its first line is \"" + header + " " + net.substr(0, 60 - header.size() - 1) + "...\"" +
             notTheHeader},
        {"UTF-16", utf16, {}, "its first line is \"\xFF\xFEV e s k"},
        {"a row as long as a row may be, CR LF",
         header + "\r\n" + widest + rowEnd + "\r\n",
         {widest},
         ""},
        {"a row one byte longer, among rows",
         header + "\r\n" + net + "\r\n" + widest + "w" + rowEnd + "\n" + dx + "\r\n",
         {},
         "its line 3 (\"" + std::string(60, 'w') + "...\") is " +
             std::to_string(kMemoryLineLimit + 1) + tooLong},
        {"a row of 1 MiB, the last line",
         bom + header + "\r\n" + net + "\r\n\r\n" + std::string(1 << 20, 'x'),
         {},
         "its line 4 (\"" + std::string(60, 'x') + "...\") is " + std::to_string(1 << 20) +
             tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.reset();
        TTempFolder dir("rvv-list-read");
        SetProgramFolders({dir.Dir, dir.Dir});
        const fs::path path = MemoryListFile(dir.Dir.string());
        std::ofstream(path, std::ios::binary) << c.bytes;
        const bool readable = c.reason.empty();

        TMemoryList read;
        std::string reason;
        EXPECT_EQ(ParseMemoryList(c.bytes, read, reason), readable);
        if (readable)
            EXPECT_TRUE(reason.empty()) << reason;
        else
            EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        std::vector<std::string> names;
        for (const TMemoryRecord& r : read.Rows)
            names.push_back(r[0]);
        EXPECT_EQ(names, c.names);

        rec.Calls.clear();
        testing::internal::CaptureStderr();
        list = std::make_unique<TForm8>(*form);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(list->Model.List.Rows, read.Rows);
        EXPECT_EQ(list->Add2->isEnabled(), readable);
        EXPECT_EQ(list->windowTitle().toStdString(), readable ? "Memory list" : kListNotKeptTitle);
        if (readable) {
            EXPECT_TRUE(rec.Calls.empty());
        } else {
            EXPECT_EQ(rec.Texts(),
                      std::vector<std::string>{MemoryListUnreadableText(path.string(), reason)});
            EXPECT_NE(err.find(reason), std::string::npos) << err;
        }
        const auto before = FolderListing(dir.Dir);
        list->AddMemory();
        EXPECT_TRUE(list->SaveChangedList());
        list.reset();
        if (!readable) {
            EXPECT_EQ(FolderListing(dir.Dir), before);
            continue;
        }
        // Written as the program writes every list: the header first, without a BOM.
        const std::string after = FileText(path);
        EXPECT_TRUE(after.starts_with(header + "\r\n")) << after;
        TMemoryList back;
        ASSERT_TRUE(ParseMemoryList(after, back));
        ASSERT_EQ(back.Rows.size(), read.Rows.size() + 1);
        EXPECT_TRUE(std::equal(read.Rows.begin(), read.Rows.end(), back.Rows.begin()));
        EXPECT_EQ(back.Rows.back()[1], FreqToText(form->OperatingFreq()));
    }
    SetProgramFolders({folder.Dir, folder.Dir});
}

} // namespace
