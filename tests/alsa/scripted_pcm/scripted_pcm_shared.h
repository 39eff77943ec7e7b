// What the scripted test PCM (scripted_pcm.cpp) and the tests that drive it share: the names of
// its files, the counters it keeps, and the pattern its capture gives. Plain C++, no ALSA.
//
// The plugin reads its script from the control file named in its PCM definition and keeps its
// counters in a file beside it (the control file's name with ".counters" added), mapped shared,
// so a test reads them at any time, from its own process or from the program it started.
#pragma once

#include <cstdint>
#include <string>

struct TScriptedPcmCounters {
    std::uint64_t Opens;     // opens that reached the plugin
    std::uint64_t OpensDone; // opens that returned (given up or not)
    std::uint64_t Closes;
    std::uint64_t Starts; // start calls, failing ones included
    // Calls that ask the device for its position, read or write frames: all that a caller
    // does to a running device.
    std::uint64_t Calls;
    std::uint64_t Frames;  // frames moved: given by capture, taken by playback
    std::uint64_t Xruns;   // overruns and underruns of the device's own clock
    std::uint64_t Blocked; // calls held right now by the script (open, read, write)
};

inline std::string ScriptedPcmCountersPath(const std::string& control) {
    return control + ".counters";
}

// The sample of `channel` in capture frame `frame` (counted from the open): a counter that
// runs over all samples, so a frame lost, repeated or out of place shows.
inline std::int16_t ScriptedPcmSample(std::uint64_t frame, unsigned channels, unsigned channel) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(frame * channels + channel));
}
