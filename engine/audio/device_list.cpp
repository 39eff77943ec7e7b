/*
 * Builds the chooser list of wave capture or playback devices and maps entries back to devices to
 * open; entry 0 is the default choice, and entry i above it is device Numbers[i-1].
 */
#include "engine/audio/device_list.h"

int TDeviceList::Find(const std::string& name) const {
    // An empty name selects the default entry; -1 means the name is not listed.
    if (name.empty())
        return 0;
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i] == name)
            return static_cast<int>(i);
    return -1;
}

int TDeviceList::OpenIndex(int entry) const {
    if (entry <= 0 || static_cast<std::size_t>(entry) > Numbers.size())
        return 0;
    // The result is 0 for the default and device + 1 otherwise: entry 2 with Numbers {0, 3} gives
    // 4.
    return static_cast<int>(Numbers[static_cast<std::size_t>(entry) - 1]) + 1;
}

TDeviceList ListWaveDevices(IWaveService& service, bool capture, const std::string& defaultText) {
    TDeviceList list;
    list.Entries.push_back(defaultText);
    list.Tips.emplace_back();
    const unsigned count = capture ? service.waveInGetNumDevs() : service.waveOutGetNumDevs();
    for (unsigned n = 0; n < count; ++n) {
        WAVECAPS caps;
        const MMRESULT r =
            capture ? service.waveInGetDevCapsA(n, caps) : service.waveOutGetDevCapsA(n, caps);
        // A device whose caps query fails is left out, so Numbers keeps each listed entry's real
        // device number.
        if (r != MMSYSERR_NOERROR)
            continue;
        list.Entries.push_back(caps.szPname);
        list.Tips.push_back(caps.Description);
        list.Numbers.push_back(n);
    }
    return list;
}
