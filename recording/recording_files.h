// Names, folders and creation of the recording files: "yyyymmdd_hhmmss_<kHz><ext>" from the
// local time, in the "Raw" or "Wav" folder of the data folder, never overwriting a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

inline constexpr const char* kRawFolder = "Raw";
inline constexpr const char* kWavFolder = "Wav";
inline constexpr const char* kRawExtension = ".dat";
inline constexpr const char* kWavExtension = ".wav";
// How many files of one name and second may exist ("", "_2" .. "_<this>").
inline constexpr int kMaxSameNameFiles = 99;

// The local time of a clock reading.
std::tm LocalTimeOf(std::time_t t);

// "yyyymmdd_hhmmss_" followed by the decimal digits of kHz (truncated toward zero).
std::string RecordingStem(const std::tm& local, long long kHz);

// Makes `folder` and the folders above it that are missing (the data folder is made by the
// first recording that needs it), then creates a new file stem + ext in it, exclusively: when
// that name exists, stem + "_2" + ext, "_3", ... are tried. Returns the file open for binary
// writing and its path, or null when no file could be created: failText is then the box that
// says why, naming the folder that could not be made (a read-only data folder, a file in the
// place of "Raw") or the last file name tried.
std::FILE* CreateRecordingFile(const std::filesystem::path& folder, const std::string& stem,
                               const char* ext, std::string& path, std::string& failText);

// The reason of the last failed file operation, from errno (0: the stream's own error mark).
std::string FileErrorReason(int error);

// Box text of a recording that stopped because its file could not be written.
std::string RecordingWriteFailText(const std::string& path, const std::string& reason);
// Box text of a recording that could not start: its header could not be written.
std::string RecordingStartFailText(const std::string& path, const std::string& reason);
// Box text of a recording that could not start: its file could not be made.
std::string RecordingCreateFailText(const std::string& path, const std::string& reason);
// Box text of a recording that could not start: a folder for its file could not be made.
std::string RecordingFolderFailText(const std::string& folder, const std::string& reason);
// Box text of a recording chosen for playing that cannot be opened.
std::string PlayOpenFailText(const std::string& path, const std::string& reason);

// After a failed write: cuts the closed file at `path` back to `keep` bytes and writes n bytes
// at `offset` in place (a header field made to match what is kept). Best effort: a file that
// cannot be changed is left as it is.
void CutBackRecording(const std::string& path, std::uintmax_t keep, long offset, const void* data,
                      std::size_t n);

// Writes n bytes, then pushes them to the file; false when any of it failed.
bool WriteAndFlush(std::FILE* f, const void* data, std::size_t n);
