// Feeds arbitrary bytes to the ini codec, then writes values and checks that they read back
// and survive a second parse of the written text.
#include "platform/app/ini_file.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TIniFile ini;
    ini.Parse(bytes);
    Check(ini.Text() == bytes); // nothing changes while nothing is written

    const int mode = ini.ReadInteger("Radio", "Mode", 4);
    const int newMode = mode == INT_MAX ? 0 : mode + 1;
    const bool nr = ini.ReadBool("radio", "NR", false);
    const std::string name = ini.ReadString("Wave", "RxInput", "");

    // Values taken from the input itself, so that odd text reaches the writer too.
    const std::string value(bytes.substr(0, bytes.size() < 40 ? bytes.size() : 40));
    ini.WriteInteger("Radio", "Mode", newMode);
    ini.WriteBool("Radio", "NR", !nr);
    ini.WriteString("Wave", "RxInput", "x" + value + "x");
    ini.WriteString("New", "Key", name);

    TIniFile again;
    again.Parse(ini.Text());
    Check(again.ReadInteger("Radio", "Mode", 1) == newMode);
    Check(again.ReadBool("Radio", "NR", nr) == !nr);
    Check(again.ReadString("Wave", "RxInput", "") == "x" + BlankControlBreaks(value) + "x");
    Check(again.Text() == ini.Text());
    return 0;
}
