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
};

// The rule itself, with everything it looks at given: the executable's folder, the program name
// ("rvvesk", "rvlumet"; its settings file is <program>.ini), the home folder and the two XDG
// variables (empty when unset; a relative value is ignored, as the XDG rules say). The user
// folders are created when missing. Without a usable home folder, the executable's folder.
TDataFolders ResolveDataFolders(const std::filesystem::path& exeDir, const std::string& program,
                                const std::filesystem::path& home,
                                const std::string& xdgConfigHome = {},
                                const std::string& xdgDataHome = {});

// The folders of the running program (resolved once from the real executable and environment),
// unless a test has put its own folder in place with SetProgramFolders.
const TDataFolders& ProgramFolders(const std::string& program);
void SetProgramFolders(const TDataFolders& folders);
void ClearProgramFolders();
