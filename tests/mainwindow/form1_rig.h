// What the main-window tests share: a program folder of their own (so the settings file of
// the machine is never read or written), and the simulated radio serviced from the event pump.
#pragma once

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mainwindow/settings_file.h"
#include "platform/app/data_folder.h"
#include "radio/serial_link.h"
#include "tests/support/scripted_serial_host.h"
#include "tools/simradio/sim_radio.h"

class TempProgramFolder {
public:
    TempProgramFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rvv-form1-XXXXXX").string();
        Dir = mkdtemp(tmpl.data());
        SetProgramFolders({Dir, Dir});
    }
    ~TempProgramFolder() {
        ClearProgramFolders();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    std::string Ini() const { return IniSettingsFile(Dir.string()); }
    void WriteIni(const std::string& text) const { std::ofstream(Ini(), std::ios::binary) << text; }
    std::string ReadIni() const {
        std::ifstream f(Ini(), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path Dir;
};

// The simulated radio, answering whenever the event loop runs (a nested pump included).
struct PumpedRadio {
    std::unique_ptr<TScriptedSerialHost> host; // the form's host, opening the pseudo-terminal
    TSimRadio sim;
    QTimer timer;
    PumpedRadio() {
        QObject::connect(&timer, &QTimer::timeout, [this] { sim.Service(0); });
        timer.start(2);
    }
    // Opens the form's link on the simulator's pseudo-terminal (not a listed port, so opened
    // directly); true when the port is open.
    template <class Form> bool Connect(Form& form) {
        host = std::make_unique<TScriptedSerialHost>(*form.Link.Host);
        host->Opener = OpenTermiosPort;
        form.Link.Host = host.get();
        form.ComOpen = OpenSerial(form, form.Link, sim.SlavePath());
        return form.ComOpen;
    }
    // Services until `lines` command lines have come (bounded).
    void AwaitLines(std::size_t lines) {
        for (int i = 0; i < 500 && sim.Lines().size() < lines; ++i)
            sim.Service(2);
    }
};
