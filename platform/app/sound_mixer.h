// The system's sound mixer, started from the settings dialogs. A fixed list of programs that
// run on their own is tried in order; each is started directly (no shell), so nothing from
// outside the program can change what runs.
#pragma once

#include <string>
#include <vector>

struct TMixerProgram {
    std::string Program;           // looked up on PATH
    std::vector<std::string> Args; // passed as they are
};

// pavucontrol on its input-device page, pwvucontrol, the GNOME sound settings, qasmixer.
const std::vector<TMixerProgram>& MixerPrograms();

// True when any program of the list is found on PATH.
bool SoundMixerFound(const std::vector<TMixerProgram>& programs = MixerPrograms());

// Starts the first program of the list that is found, detached from this process, with SIGPIPE
// and SIGXFSZ at their defaults (this process ignores them). Silent when none is found or the
// start fails; true when one was started.
bool StartSoundMixer(const std::vector<TMixerProgram>& programs = MixerPrograms());
