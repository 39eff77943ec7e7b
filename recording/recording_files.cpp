#include "recording/recording_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

std::tm LocalTimeOf(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::string RecordingStem(const std::tm& local, long long kHz) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d_%lld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, kHz);
    return buf;
}

namespace {

// Makes folder and the missing folders above it, one level at a time, so a failure names the
// level that could not be made; empty on success, else the box.
std::string MakeFolders(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::path at;
    for (const fs::path& part : folder) {
        at /= part;
        std::error_code ec;
        const fs::file_type type = fs::status(at, ec).type();
        if (type == fs::file_type::directory)
            continue;
        if (type != fs::file_type::not_found) {
            // Something else by that name (a file), or a folder above that cannot be searched.
            const std::error_code why = ec ? ec : std::make_error_code(std::errc::not_a_directory);
            return RecordingFolderFailText(at.string(), why.message());
        }
        if (fs::is_symlink(fs::symlink_status(at, ec)))
            return RecordingFolderFailText(at.string(), "it is a link to nothing");
        if (!fs::create_directory(at, ec) && ec)
            return RecordingFolderFailText(at.string(), ec.message());
    }
    return {};
}

} // namespace

std::FILE* CreateRecordingFile(const std::filesystem::path& folder, const std::string& stem,
                               const char* ext, std::string& path, std::string& failText) {
    failText = MakeFolders(folder);
    if (!failText.empty())
        return nullptr;
    for (int n = 1; n <= kMaxSameNameFiles; ++n) {
        const std::string name = n == 1 ? stem + ext : stem + "_" + std::to_string(n) + ext;
        path = (folder / name).string();
        // "x": the file is created here or not at all; an existing one is never truncated.
        errno = 0;
        if (std::FILE* f = std::fopen(path.c_str(), "wbx"))
            return f;
        const int error = errno;
        if (error != EEXIST) {
            // Not a name clash: the folder cannot take the file.
            failText = RecordingCreateFailText(path, error != 0 ? std::strerror(error)
                                                                : "the file cannot be created");
            return nullptr;
        }
    }
    failText = RecordingCreateFailText(path, "every name of this second is taken");
    return nullptr;
}

std::string FileErrorReason(int error) {
    return error != 0 ? std::strerror(error) : "the file can not be written";
}

std::string RecordingWriteFailText(const std::string& path, const std::string& reason) {
    return "Can not write the recording file " + path + ": " + reason +
           ". The recording has stopped.";
}

std::string RecordingStartFailText(const std::string& path, const std::string& reason) {
    return "Can not write the recording file " + path + ": " + reason +
           ". The recording could not start.";
}

std::string RecordingCreateFailText(const std::string& path, const std::string& reason) {
    return "Can not create the recording file " + path + ": " + reason +
           ". The recording could not start.";
}

std::string RecordingFolderFailText(const std::string& folder, const std::string& reason) {
    return "Can not make the folder " + folder + " for the recording: " + reason +
           ". The recording could not start.";
}

std::string PlayOpenFailText(const std::string& path, const std::string& reason) {
    return "Can not open the file " + path + ": " + reason + ".";
}

void CutBackRecording(const std::string& path, std::uintmax_t keep, long offset, const void* data,
                      std::size_t n) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > keep)
        std::filesystem::resize_file(path, keep, ec);
    // Overwriting bytes the file already has needs no room on a full disk.
    if (std::FILE* f = std::fopen(path.c_str(), "r+b")) {
        if (std::fseek(f, offset, SEEK_SET) == 0)
            std::fwrite(data, 1, n, f);
        std::fclose(f);
    }
}

bool WriteAndFlush(std::FILE* f, const void* data, std::size_t n) {
    const bool written = std::fwrite(data, 1, n, f) == n;
    return std::fflush(f) == 0 && written && std::ferror(f) == 0;
}
