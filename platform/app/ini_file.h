// An ini-file codec that keeps the file as the user left it.
//
// The file is held as its lines. Reading looks up "[Section]" and "key=value" lines, ignoring
// ASCII case in names; the first matching section and the first matching key in it win, and
// blanks around keys and values are trimmed. Writing changes only the value of a line whose value
// differs; a key that is missing goes after the last key of its section, a missing section at the
// end of the file. Comments, unknown keys, unknown sections and the line ends of untouched lines
// stay byte for byte. Lines added by this codec end in CR LF.
//
// Values: integers in decimal (a value that is not a whole decimal int reads as the default);
// booleans read as an integer, non-zero is true, and are written as 1 or 0; strings as they are,
// except that CR, LF and NUL are written as blanks so that no value can add a line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    TIniFile() = default;

    // Reads the file at path. A missing or unreadable file gives an empty codec and false; the
    // codec is then used as for a new file.
    bool Load(const std::string& path);
    // Takes the file's bytes directly (CR LF and LF line ends).
    void Parse(std::string_view bytes);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // The file as it would be written.
    std::string Text() const;
    // Writes the file atomically (see WriteFileAtomic), at most kMaxReadBytes. On failure returns
    // false, sets error to a readable reason and leaves any old file as it was.
    bool Save(const std::string& path, std::string& error) const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text; // the line without its line end
        std::string eol;  // "\r\n", "\n", or "" for a last line without one
        Kind kind = Kind::Other;
        std::string name;         // section name or key, trimmed
        std::size_t valuePos = 0; // Key: where the value starts in text (after "=")
    };

    static Line MakeLine(std::string text, std::string eol);
    // Index of the first section line with this name, or -1.
    int FindSection(std::string_view section) const;
    // Index of the first key line of the section with this key, or -1.
    int FindKey(std::string_view section, std::string_view key) const;
    void InsertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
    bool bom_ = false; // the file began with a UTF-8 byte-order mark; it is written back
};

// Replaces CR, LF and NUL by blanks.
std::string BlankControlBreaks(std::string_view text);

// Parses a whole decimal int with an optional sign. False for anything else, for empty text and
// for values outside the int range.
bool ParseDecimalInt(std::string_view text, int& value);

// The UTF-8 byte-order mark some editors put before a text file's first line.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Settings and lists are small: a file larger than this is not one of them.
inline constexpr std::size_t kMaxReadBytes = 4 * 1024 * 1024;

// Reads the whole file at path into bytes. False, with bytes empty, when it cannot be opened or
// read, when it is not a regular file (a FIFO, a device, a folder: nothing blocks or reads
// without end) or when it holds more than maxBytes. A read error is reported here, never thrown.
bool ReadFileBytes(const std::string& path, std::string& bytes,
                   std::size_t maxBytes = kMaxReadBytes);

// Opens the file at path for reading as bytes. Only a regular file is opened, and the open itself
// never waits: a FIFO or a device at the path is refused before anything is read from it. Null
// on failure, with the reason in error ("it is not a regular file", "No such file or
// directory").
std::FILE* OpenRegularFile(const std::string& path, std::string& error);

// True only when nothing is at the path (no such file, also through a dangling link). A path
// that cannot be looked at (a folder on the way without search permission, a file in the place
// of a folder) is not missing: what it names may be there.
bool NothingAt(const std::string& path);

// The file a path names once every symbolic link on its last component is followed (the path
// itself when it is no link).
std::string ResolveLinks(const std::string& path);

// Writes bytes to path through a temporary file in the same folder that is flushed to disk and
// then renamed over the target, so the target is either the old file or the complete new one.
// A symbolic link is written through to the file it names (which keeps its mode); a target that
// is read-only or not a regular file is not replaced, and nothing larger than maxBytes is
// written (ReadFileBytes would refuse it at the next start). On failure returns false with the
// reason in error, a short text that reads after the file's name ("it is read-only", "cannot
// write it: No space left on device"); the temporary file is removed.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error,
                     std::size_t maxBytes = kMaxReadBytes);

// The box of a settings file that cannot be written (either program's): it begins with
// kSaveSettingsFailedText and names the file and the reason WriteFileAtomic gave.
inline constexpr std::string_view kSaveSettingsFailedText = "Can not save the settings file";
std::string SaveSettingsFailedText(const std::string& path, const std::string& reason);
