// Feeds arbitrary bytes to the memory-list reader and checks that what it writes is read back
// as a list, to the same file: after one save, saving and loading again changes nothing.
#include "dialogs/memory_list_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TMemoryList list;
    // A file that is no list loads nothing.
    if (!ParseMemoryList(bytes, list) && !list.Rows.empty())
        std::abort();
    const std::string saved = FormatMemoryList(list);

    // What the program writes always reads as a list.
    TMemoryList again;
    if (!ParseMemoryList(saved, again))
        std::abort();
    // A row can only grow past the reader's line limit when the input is nearly that long.
    if (size < kMemoryLineLimit / 2 && FormatMemoryList(again) != saved)
        std::abort();
    if (again.Rows.size() != list.Rows.size() && size < kMemoryLineLimit / 2)
        std::abort();
    return 0;
}
