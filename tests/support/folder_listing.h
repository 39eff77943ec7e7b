// What a folder holds, for tests that check a failed save left it exactly as it was: every
// entry below it (links not followed, so a link counts as itself), each plain file with its
// bytes, in sorted order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<std::string> FolderListing(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        out.push_back(e.path().string());
        if (e.is_regular_file() && !e.is_symlink()) {
            std::ifstream in(e.path(), std::ios::binary);
            out.back() += ":" + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}
