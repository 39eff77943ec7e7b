// Devices by made-up numbers, for rules that judge a file by its stat result and sysfs: a table
// row, and a sysfs tree of a test's own for character devices as the kernel's /sys/dev/char has
// them (<root>/<subsystem>/dev/char/<major>:<minor>/subsystem, a link to
// <root>/class/<subsystem>).
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>

// A file of the given type (S_IFCHR, S_IFBLK, ...) and device numbers, with what the rule under
// test is to say of it.
template <class Verdict> struct TDeviceCase {
    const char* name;
    mode_t type;
    unsigned maj, min;
    Verdict verdict;

    struct stat Stat() const {
        struct stat st {};
        st.st_mode = type | 0600;
        st.st_rdev = makedev(maj, min);
        return st;
    }
};

// Files every device of `devices` (items with members maj and min) under `subsystem`; the path
// of the tree's dev/char folder. A device listed twice is filed once.
template <class Devices>
std::string FakeSysDevChar(const std::filesystem::path& root, const std::string& subsystem,
                           const Devices& devices) {
    namespace fs = std::filesystem;
    const fs::path sys = root / subsystem / "dev/char";
    fs::create_directories(root / "class" / subsystem);
    for (const auto& d : devices) {
        const fs::path entry = sys / (std::to_string(d.maj) + ":" + std::to_string(d.min));
        if (fs::is_symlink(entry / "subsystem"))
            continue;
        fs::create_directories(entry);
        fs::create_symlink("../../../../class/" + subsystem, entry / "subsystem");
    }
    return sys.string();
}
