#include "platform/app/data_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/app/application.h"

namespace fs = std::filesystem;

namespace {

bool Writable(const fs::path& dir) {
    return !dir.empty() && fs::is_directory(dir) && access(dir.c_str(), W_OK | X_OK) == 0;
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
    if (Writable(exeDir))
        return {exeDir, exeDir};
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
        std::string home = Env("HOME");
        if (home.empty())
            home = "/tmp";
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
