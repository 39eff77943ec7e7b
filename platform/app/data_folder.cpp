#include "platform/app/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/app/application.h"
#include "platform/app/ini_file.h"

namespace fs = std::filesystem;

namespace {

enum class TBeside { No, Yes, Unknown };

// A settings file (or anything by its name, even a dangling link or one that cannot be read)
// beside the program marks a portable copy. A look that fails for another reason than "nothing
// there" leaves it unknown: such a copy may have settings of its own there.
TBeside SettingsBeside(const fs::path& dir, const std::string& program, std::error_code& ec) {
    ec.clear();
    if (dir.empty())
        return TBeside::No;
    const fs::file_type type = fs::symlink_status(dir / (program + ".ini"), ec).type();
    if (type == fs::file_type::not_found) {
        ec.clear();
        return TBeside::No;
    }
    return ec ? TBeside::Unknown : TBeside::Yes;
}

std::string Reason(const fs::path& where, const std::error_code& ec) {
    return where.string() + ": " + ec.message();
}

// The base folder of one XDG kind: the variable when it is absolute, else home/fallback; empty
// without either.
fs::path Base(const std::string& xdg, const fs::path& home, const char* fallback) {
    if (!xdg.empty() && fs::path(xdg).is_absolute())
        return xdg;
    if (home.empty() || !home.is_absolute())
        return {};
    return home / fallback;
}

// Makes the folder (and those above it) when missing; an error when it cannot be made, is no
// folder or cannot be searched.
std::error_code MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return ec;
    if (!fs::is_directory(folder, ec))
        return ec ? ec : std::make_error_code(std::errc::not_a_directory);
    if (access(folder.c_str(), X_OK) != 0)
        return {errno, std::generic_category()};
    return {};
}

// A folder that holds no settings file and takes no new file (a read-only mount or home, no
// write permission) can keep nothing of a run: it is no first start. The check is the kernel's
// own (write permission, a read-only mount, an immutable folder); a folder holding a settings
// file is used read-only as it is.
std::string UnwritableEmptyFolder(const fs::path& folder, const std::string& program) {
    if (!NothingAt((folder / (program + ".ini")).string()))
        return {};
    if (access(folder.c_str(), W_OK | X_OK) == 0)
        return {};
    const std::error_code ec(errno, std::generic_category());
    return folder.string() + ": " + ec.message() + ", and it holds no settings file";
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
    std::error_code ec;
    switch (SettingsBeside(exeDir, program, ec)) {
    case TBeside::Yes:
        return {exeDir, exeDir, UnwritableEmptyFolder(exeDir, program)};
    case TBeside::Unknown:
        return {exeDir, exeDir, Reason(exeDir / (program + ".ini"), ec)};
    case TBeside::No:
        break;
    }
    TDataFolders f;
    const fs::path config = Base(xdgConfigHome, home, ".config");
    const fs::path data = Base(xdgDataHome, home, ".local/share");
    if (config.empty()) {
        f.Config = exeDir;
        f.Problem = "no home folder: HOME is not an absolute path and the user has no home "
                    "folder in the password database";
    } else {
        f.Config = config / program;
        if (const std::error_code made = MakeFolder(f.Config))
            f.Problem = Reason(f.Config, made);
        else
            f.Problem = UnwritableEmptyFolder(f.Config, program);
    }
    // The recordings' folder is made by the first recording that needs it, which also says
    // why when it cannot be made.
    f.Data = data.empty() ? exeDir : data / program;
    return f;
}

const TDataFolders& ProgramFolders(const std::string& program) {
    std::lock_guard lock(g_mutex);
    if (!g_folders) {
        // Without an absolute HOME the user's entry in the password database names the home
        // folder; a folder shared by all users (such as /tmp) or the working folder is never
        // taken in its place.
        std::string home = Env("HOME");
        if (home.empty() || !fs::path(home).is_absolute()) {
            home.clear();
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
