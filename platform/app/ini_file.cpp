/*
 * Reads, edits and rewrites INI settings files while keeping every byte of the lines it does not
 * change. Parse splits the bytes into Line records, and MakeLine classifies each as a section
 * header, a key or neither. Lookups scan those records case-insensitively, and writes either
 * replace a key's value in place or insert new lines. Text reassembles the lines after the
 * byte-order mark, and Save passes that text to WriteFileAtomic, which writes a temporary file
 * beside the target, syncs it and renames it over the target. The readers accept only regular
 * files and open them non-blocking, so a FIFO cannot stall them.
 */
#include "platform/app/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The line end given to every inserted line, and to a former last line that gets a line after it.
constexpr std::string_view kCrLf = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only A-Z are folded, so bytes of other encodings must match exactly.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

} // namespace

// Keeps a written value on its own line: "a\nb=1" is stored as "a b=1", so it cannot end its line
// and start a new key.
std::string BlankControlBreaks(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

// from_chars takes a leading '-' but not a '+', so one '+' is stripped here; "+-5", "++5" and a
// bare "+" are refused. Trailing text ("12x") and values outside int are refused too, and value is
// left untouched on failure.
bool ParseDecimalInt(std::string_view text, int& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return false;
    }
    if (text.empty())
        return false;
    int v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v, 10);
    if (ec != std::errc() || ptr != end)
        return false;
    value = v;
    return true;
}

// Blank lines and lines starting with ';' or '#' keep the default kind. "[ Radio ] x" names the
// section "Radio", while a '[' without ']' is neither kind. For "  Freq = 7000" the name is "Freq"
// and valuePos is 8, an index into the untrimmed text.
TIniFile::Line TIniFile::MakeLine(std::string text, std::string eol) {
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    const std::string_view t = Trim(line.text);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return line;
    if (t.front() == '[') {
        const std::size_t close = t.find(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = std::string(Trim(t.substr(1, close - 1)));
        }
        return line;
    }
    // Searched in line.text rather than the trimmed view, so eq + 1 indexes the stored text.
    const std::size_t eq = line.text.find('=');
    if (eq == std::string::npos)
        return line;
    const std::string_view key = Trim(std::string_view(line.text).substr(0, eq));
    if (key.empty())
        return line;
    line.kind = Kind::Key;
    line.name = std::string(key);
    line.valuePos = eq + 1;
    return line;
}

void TIniFile::Parse(std::string_view bytes) {
    lines_.clear();
    // A UTF-8 byte-order mark is no part of the first line.
    bom_ = bytes.starts_with(kUtf8Bom);
    if (bom_)
        bytes.remove_prefix(kUtf8Bom.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A line ends at LF, CR LF or a lone CR.
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines_.push_back(MakeLine(std::string(bytes.substr(pos)), ""));
            break;
        }
        std::string eol(1, bytes[end]);
        // "a\r\nb" gives "a" ending in CR LF and then "b" with no line end. A CR as the last byte
        // stays a lone CR. A final line end adds no empty line, and empty input gives no lines.
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            eol = "\r\n";
        lines_.push_back(MakeLine(std::string(bytes.substr(pos, end - pos)), eol));
        pos = end + eol.size();
    }
}

// The size is checked once before reading and again while reading, because the file may grow. On
// any failure bytes ends up empty.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::size_t maxBytes) {
    bytes.clear();
    // Non-blocking, so a FIFO at the path cannot hold the start; only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return false;
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            close(fd);
            bytes.clear();
            return false; // a read error, or a file that grew past the cap while read
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// On success the caller owns the FILE, and closing it closes the descriptor. On failure error
// holds the reason.
std::FILE* OpenRegularFile(const std::string& path, std::string& error) {
    // Non-blocking, so opening a FIFO returns at once; it is then refused by its type.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        close(fd);
        return nullptr;
    }
    // Plain blocking reads from here on.
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* f =
        flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "rb");
    if (f == nullptr) {
        error = std::strerror(errno);
        close(fd);
    }
    return f;
}

// True only when stat fails with ENOENT, which includes a dangling link. A permission error or any
// other failure counts as something being there.
bool NothingAt(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Follows a chain of links for up to 40 hops, resolving a relative target against the link's
// folder. It stops at the first name that is not a link or cannot be read, and returns the last
// name reached.
std::string ResolveLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

// Clearing first means a failed Load leaves no lines.
bool TIniFile::Load(const std::string& path) {
    lines_.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    Parse(bytes);
    return true;
}

// Only the first matching header counts, so a later duplicate section is invisible to reads and
// writes.
int TIniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, section))
            return static_cast<int>(i);
    return -1;
}

// The search stops at the next header; the first matching key wins.
int TIniFile::FindKey(std::string_view section, std::string_view key) const {
    const int s = FindSection(section);
    if (s < 0)
        return -1;
    for (std::size_t i = static_cast<std::size_t>(s) + 1; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section)
            break;
        if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, key))
            return static_cast<int>(i);
    }
    return -1;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key) >= 0;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    const int k = FindKey(section, key);
    if (k < 0)
        return std::string(def);
    const Line& line = lines_[static_cast<std::size_t>(k)];
    // Anything after the value, such as "7000 ; note", is part of it.
    return std::string(Trim(std::string_view(line.text).substr(line.valuePos)));
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const int k = FindKey(section, key);
    if (k < 0)
        return def;
    const Line& line = lines_[static_cast<std::size_t>(k)];
    int v = def;
    // A value like "7000 Hz" or "0x10" does not parse whole, so def is returned.
    if (!ParseDecimalInt(Trim(std::string_view(line.text).substr(line.valuePos)), v))
        return def;
    return v;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Any nonzero integer reads as true; text such as "yes" gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::InsertLine(std::size_t at, std::string text) {
    // The line before the new one may be a last line without a line end.
    if (at > 0 && lines_[at - 1].eol.empty())
        lines_[at - 1].eol = kCrLf;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  MakeLine(std::move(text), std::string(kCrLf)));
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string v = BlankControlBreaks(value);
    const int k = FindKey(section, key);
    if (k >= 0) {
        Line& line = lines_[static_cast<std::size_t>(k)];
        // Writing "7000" over "Freq = 7000" changes nothing, so the file's text stays exactly as
        // it was.
        if (Trim(std::string_view(line.text).substr(line.valuePos)) == Trim(v))
            return;
        // Keep the key as the file spells it; only the value changes.
        std::string text = line.text.substr(0, line.valuePos) + v;
        line = MakeLine(std::move(text), line.eol);
        return;
    }
    const std::string newLine = std::string(key) + "=" + v;
    const int s = FindSection(section);
    if (s < 0) {
        // A missing section is appended at the end of the file, header first.
        InsertLine(lines_.size(), "[" + std::string(section) + "]");
        InsertLine(lines_.size(), newLine);
        return;
    }
    // After the last key of the section, or right after its header when it has none.
    std::size_t at = static_cast<std::size_t>(s) + 1;
    for (std::size_t i = at; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
        if (lines_[i].kind == Kind::Key)
            at = i + 1;
    InsertLine(at, newLine);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    // Any int fits in at most 11 characters, so the conversion cannot run out of room.
    char buf[16];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    WriteString(section, key, std::string_view(buf, static_cast<std::size_t>(ptr - buf)));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

std::string TIniFile::Text() const {
    std::string out = bom_ ? std::string(kUtf8Bom) : std::string();
    for (const Line& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

bool TIniFile::Save(const std::string& path, std::string& error) const {
    return WriteFileAtomic(path, Text(), error);
}

bool WriteFileAtomic(const std::string& linkPath, std::string_view bytes, std::string& error,
                     std::size_t maxBytes) {
    // What is written must read back: a file past the reader's limit would not.
    if (bytes.size() > maxBytes) {
        error = "it would be larger than " + std::to_string(maxBytes / (1024 * 1024)) +
                " MiB, more than the program reads back";
        return false;
    }
    // A link is written through: the file it names is replaced, the link stays.
    const std::string path = ResolveLinks(linkPath);
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        return false;
    }
    // The mode-bits test also catches a read-only file for a user whom access() would let write.
    if (exists && ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)) {
        error = "it is read-only";
        return false;
    }
    // The temporary file sits in the target's folder, so the rename stays within one filesystem.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        error = std::string("cannot create a file beside it: ") + std::strerror(errno);
        return false;
    }
    auto fail = [&](const char* what) {
        error = std::string(what) + ": " + std::strerror(errno);
        close(fd);
        unlink(tmp.c_str());
        return false;
    };
    // Keep the mode of the file being replaced; a new file is readable by all.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0644;
    if (fchmod(fd, mode) != 0)
        return fail("cannot set the mode of the new file");
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error is reported as a full disk.
            if (n == 0)
                errno = ENOSPC; // nothing taken and no error: the disk has no room
            return fail("cannot write it");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        return fail("cannot write it to the disk");
    // close can report a delayed write error; the temporary file is removed then too.
    if (close(fd) != 0) {
        error = std::string("cannot write it to the disk: ") + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    // The rename swaps the files in one step, so readers see either the old file or the new one,
    // never a partial one.
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        error = std::string("cannot replace it: ") + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; the new file is complete either way.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// For example, the message text, then " /x/a.ini: it is read-only. The settings of this run are
// not kept."
std::string SaveSettingsFailedText(const std::string& path, const std::string& reason) {
    return std::string(kSaveSettingsFailedText) + " " + path + ": " + reason +
           ". The settings of this run are not kept.";
}
