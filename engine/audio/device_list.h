// The list of one direction's sound devices as the device choosers show it: entry 0 is the
// default device, entry n the n-th device the service could describe. Both programs' device
// dialogs build their choosers from it.
#pragma once

#include <string>
#include <vector>

#include "platform/wave/wave_service.h"

struct TDeviceList {
    std::vector<std::string> Entries; // entry texts; [0] the default entry
    std::vector<std::string> Tips;    // each entry's description (may be empty)
    // The service's device number behind entry n >= 1 (at index n - 1): a device whose query
    // failed is left out without shifting the later ones.
    std::vector<unsigned> Numbers;

    // 0 for an empty name; the first entry equal to name (bytes, case-sensitive); -1 for none.
    int Find(const std::string& name) const;
    // The device index the open operations take for an entry: 0 the default device, else the
    // service's device number + 1 (0 for an entry out of range).
    int OpenIndex(int entry) const;
};

// Lists the capture (capture = true) or playback devices of the service behind defaultText.
TDeviceList ListWaveDevices(IWaveService& service, bool capture, const std::string& defaultText);
