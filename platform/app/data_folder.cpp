#include "platform/app/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/app/application.h"

namespace fs = std::filesystem;

namespace {

// A settings file (or anything by its name, even a link or one that cannot be read) beside the
// program.
bool SettingsBeside(const fs::path& dir, const std::string& program) {
    std::error_code ec;
    return !dir.empty() &&
           fs::symlink_status(dir / (program + ".ini"), ec).type() != fs::file_type::not_found &&
           !ec;
}

fs::path Base(const std::string& xdg, const fs::path& home, const char* fallback) {
    if (!xdg.empty() && fs::path(xdg).is_absolute())
        return xdg;
    return home / fallback;
}

std::mutex g_mutex;
std::optional<TDataFolders> g_folders;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

} // namespace

TDataFolders ResolveDataFolders(const fs::path& exeDir, const std::string& program,
                                const fs::path& home, const std::string& xdgConfigHome,
                                const std::string& xdgDataHome) {
    if (SettingsBeside(exeDir, program))
        return {exeDir, exeDir};
    if (home.empty() || !home.is_absolute())
        return {exeDir, exeDir}; // no home folder: a save fails and says so, nothing is shared
    TDataFolders f{Base(xdgConfigHome, home, ".config") / program,
                   Base(xdgDataHome, home, ".local/share") / program};
    std::error_code ec;
    fs::create_directories(f.Config, ec);
    fs::create_directories(f.Data, ec);
    return f;
}

const TDataFolders& ProgramFolders(const std::string& program) {
    std::lock_guard lock(g_mutex);
    if (!g_folders) {
        // Without HOME the user's entry in the password database names the home folder; a
        // folder shared by all users (such as /tmp) is never taken in its place.
        std::string home = Env("HOME");
        if (home.empty()) {
            const passwd* pw = getpwuid(getuid());
            if (pw != nullptr && pw->pw_dir != nullptr)
                home = pw->pw_dir;
        }
        g_folders = ResolveDataFolders(TApplication::ExeDir(), program, home,
                                       Env("XDG_CONFIG_HOME"), Env("XDG_DATA_HOME"));
    }
    return *g_folders;
}

void SetProgramFolders(const TDataFolders& folders) {
    std::lock_guard lock(g_mutex);
    g_folders = folders;
}

void ClearProgramFolders() {
    std::lock_guard lock(g_mutex);
    g_folders.reset();
}
