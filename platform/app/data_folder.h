// Where a program keeps its files. Beside the executable only when a settings file
// (<program>.ini) is already there: a portable install the user made on purpose. Otherwise the
// user's folders: settings and lists in $XDG_CONFIG_HOME/<program> (default
// ~/.config/<program>), recordings (Raw, Wav) in $XDG_DATA_HOME/<program> (default
// ~/.local/share/<program>), so removing a build folder loses nothing of the user's.
#pragma once

#include <filesystem>
#include <string>

struct TDataFolders {
    std::filesystem::path Config; // ini file, memory list
    std::filesystem::path Data;   // Raw and Wav recordings
    // Empty when Config can be used. Otherwise why it cannot, naming the folder
    // ("<folder>: <reason>"): what it holds can neither be read nor be known to be missing, so
    // the run is no first start. The program then reads and writes nothing there.
    std::string Problem = {};
};

// The rule itself, with everything it looks at given: the executable's folder, the program name
// ("rvvesk", "rvlumet"; its settings file is <program>.ini), the home folder and the two XDG
// variables (empty when unset; a relative value is ignored, as the XDG rules say). The settings
// folder is created when missing; the recordings' folder only names where a recording goes
// (the recorder makes it). Problem is set when the settings file beside the program cannot be
// looked for, when the settings folder cannot be made (a file in its place or in the place of a
// folder above it, a read-only home) or cannot be searched, when it holds no settings file and
// nothing can be written in it (a read-only mount, no write permission), and when there is no
// absolute home folder to put it in; Data is then still the recordings' folder when there is a
// home folder, else the executable's folder.
TDataFolders ResolveDataFolders(const std::filesystem::path& exeDir, const std::string& program,
                                const std::filesystem::path& home,
                                const std::string& xdgConfigHome = {},
                                const std::string& xdgDataHome = {});

// The folders of the running program (resolved once from the real executable and environment),
// unless a test has put its own folder in place with SetProgramFolders. The home folder is HOME
// when it is an absolute path, else the user's entry in the password database.
const TDataFolders& ProgramFolders(const std::string& program);
void SetProgramFolders(const TDataFolders& folders);
void ClearProgramFolders();
