// Whether a started copy of a program has come far enough to take a termination signal as a
// user's service manager gives it, read from /proc: what the whole-program tests wait for before
// they signal a copy, and where tools/measure-exit ends its measure of the start-up.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

// The rest of the first line of /proc/<pid>/<file> that starts with `key`; empty when none.
inline std::string ProcField(pid_t pid, const char* file, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return {};
}

// The copy's handler for SIGTERM is installed (before that the signal ends it on the spot, a
// start that has opened nothing yet), and its main thread sleeps in poll: waiting for the
// radio's answer, in a box or in its event loop, so its main window exists and its close runs
// the normal way. Where the kernel does not say where a thread sleeps, a sleeping main thread
// counts.
inline bool CopyStarted(pid_t pid) {
    const std::string caught = ProcField(pid, "status", "SigCgt:");
    if (caught.empty())
        return false;
    const unsigned long long mask = std::strtoull(caught.c_str(), nullptr, 16);
    if ((mask & (1ULL << (SIGTERM - 1))) == 0)
        return false;
    if (ProcField(pid, "status", "State:").find('S') == std::string::npos)
        return false;
    const std::string wchan = ProcField(pid, "wchan", "");
    return wchan == "0" || wchan.find("poll") != std::string::npos;
}
