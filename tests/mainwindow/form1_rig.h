// What the main-window tests share: a program folder of their own, so the settings file of the
// machine is never read or written (and the pumped simulated radio of tests/support).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mainwindow/settings_file.h"
#include "platform/app/data_folder.h"
#include "tests/support/pumped_radio.h"
#include "tests/support/temp_folder.h"

// A temporary folder that stands in for the program's folders while the object lives.
class TempProgramFolder {
public:
    TempProgramFolder() : Dir(temp_.Dir) { SetProgramFolders({Dir, Dir}); }
    ~TempProgramFolder() { ClearProgramFolders(); }
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    std::string Ini() const { return IniSettingsFile(Dir.string()); }
    void WriteIni(const std::string& text) const { std::ofstream(Ini(), std::ios::binary) << text; }
    std::string ReadIni() const {
        std::ifstream f(Ini(), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    TTempFolder temp_{"rvv-form1"};
    const std::filesystem::path& Dir;
};
