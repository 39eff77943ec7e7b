// The device dialog over the real ALSA service with the tests' own configuration: the lists
// are ALSA's device hints, and saved names open those very PCMs.
#include <gtest/gtest.h>

#include <QComboBox>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/device_dialog.h"
#include "mainwindow/main_window.h"
#include "platform/app/data_folder.h"
#include "platform/wave/alsa_wave_service.h"
#include "tests/support/test_application.h"

namespace {

TEST(DeviceDialogAlsa, ListsTheConfiguredPcmsAndOpensTheSavedOnes) {
    TestApp();
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    SetProgramFolders({dir / "rvv-dlg-alsa-none", dir / "rvv-dlg-alsa-none"});
    // Set before the service is built so ALSA reads the tests' configuration; the final 1
    // overwrites any value already in the environment.
    setenv("ALSA_CONFIG_PATH", RVV_SOURCE_DIR "/tests/alsa/test.conf", 1);
    TRecordingNotifier rec;
    TAlsaWaveService svc;
    {
        TForm1 form(nullptr, svc, rec);
        // Saved names set before the dialog exists; the checks below expect its construction to
        // have found and opened them.
        form.RxInput = "rvv_capture_file";
        form.RxOutput = "rvv_playback_file";
        TForm2 dlg(form, [] { return std::vector<std::string>{}; }, {});
        // If a box was shown, its first text is printed to say why.
        EXPECT_TRUE(rec.Calls.empty()) << rec.Texts().front();
        const auto& in = dlg.InputEntries();
        // A fatal check, so the index checks below never run when the PCM is not listed.
        ASSERT_NE(std::find(in.begin(), in.end(), "rvv_capture_file"), in.end());
        EXPECT_EQ(dlg.ComboBox1->currentText().toStdString(), "rvv_capture_file");
        // The entry's tool tip holds the PCM's description from the test configuration.
        EXPECT_EQ(dlg.ComboBox1->itemData(dlg.ComboBox1->currentIndex(), Qt::ToolTipRole)
                      .toString()
                      .toStdString(),
                  "Test capture from the file in RVV_CAPTURE_FILE");
        EXPECT_EQ(dlg.ComboBox2->currentText().toStdString(), "rvv_playback_file");
        EXPECT_TRUE(form.CaptureDeviceOpen());
        EXPECT_TRUE(form.PlaybackDeviceOpen());
        EXPECT_EQ(form.StatusText(0), "In : rvv_capture_file");
        EXPECT_EQ(form.StatusText(1), "Out : rvv_playback_file");
        // Closed while the form still exists, inside this scope, before its destructor runs.
        form.CloseWaveIn();
        form.CloseWaveOut();
    }
    TApplication::ProcessMessages(); // what the closes posted
    ClearProgramFolders();
}

} // namespace
