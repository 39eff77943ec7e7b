// A scripted test PCM (tests/alsa/scripted_pcm) for one test: its definition for the test's ALSA
// configuration, its script (the control file, see scripted_pcm.cpp for what it holds), and
// the counters it keeps. The test program is built with rvv_use_scripted_pcm, which names the
// plugin's library in RVV_SCRIPTED_PCM_LIB. Header-only.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/alsa/scripted_pcm/scripted_pcm_shared.h"

#ifndef RVV_SCRIPTED_PCM_LIB
#error "a test that uses the scripted PCM is built with rvv_use_scripted_pcm"
#endif

class TScriptedPcm {
public:
    // The PCM `name`, its control and counter files in `folder` (the test's own), following
    // `script` from its open.
    TScriptedPcm(const std::string& folder, std::string name, const std::string& script = "")
        : Name(std::move(name)), control_(folder + "/" + Name + ".control") {
        Script(script);
        const int fd = open(ScriptedPcmCountersPath(control_).c_str(),
                            O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0 && ftruncate(fd, sizeof(TScriptedPcmCounters)) == 0) {
            void* p = mmap(nullptr, sizeof(TScriptedPcmCounters), PROT_READ | PROT_WRITE,
                           MAP_SHARED, fd, 0);
            if (p != MAP_FAILED)
                counters_ = static_cast<TScriptedPcmCounters*>(p);
        }
        if (fd >= 0)
            close(fd);
    }
    // The control file goes: any call the script still holds returns.
    ~TScriptedPcm() {
        std::remove(control_.c_str());
        if (counters_ != nullptr)
            munmap(counters_, sizeof(TScriptedPcmCounters));
    }
    TScriptedPcm(const TScriptedPcm&) = delete;
    TScriptedPcm& operator=(const TScriptedPcm&) = delete;

    // The plugin and the PCM, for an ALSA configuration; listed with a description, so that a
    // wave service offers it by name.
    std::string Definition() const {
        return "pcm_type.rvv_scripted { lib \"" RVV_SCRIPTED_PCM_LIB "\" }\n"
               "pcm." +
               Name + " {\n type rvv_scripted\n control \"" + control_ +
               "\"\n hint {\n  show on\n  description \"Scripted test device\"\n }\n}\n";
    }

    // Replaces the script as a whole (a new file renamed over the old one, so the device never
    // reads half of it); the device follows it from its next call.
    void Script(const std::string& text) const {
        const std::string next = control_ + ".next";
        std::ofstream(next) << text << "\n";
        std::rename(next.c_str(), control_.c_str());
    }

    // What the device has counted so far.
    TScriptedPcmCounters Counters() const {
        TScriptedPcmCounters c{};
        if (counters_ == nullptr)
            return c;
        auto load = [](std::uint64_t& field) {
            return std::atomic_ref<std::uint64_t>(field).load(std::memory_order_acquire);
        };
        c.Opens = load(counters_->Opens);
        c.OpensDone = load(counters_->OpensDone);
        c.Closes = load(counters_->Closes);
        c.Starts = load(counters_->Starts);
        c.Calls = load(counters_->Calls);
        c.Frames = load(counters_->Frames);
        c.Xruns = load(counters_->Xruns);
        c.Blocked = load(counters_->Blocked);
        return c;
    }

    // Waits until `done(Counters())`, at most `timeout`; whether it came.
    template <class F> bool WaitFor(F done, std::chrono::milliseconds timeout) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done(Counters())) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    const std::string Name;

private:
    const std::string control_;
    TScriptedPcmCounters* counters_ = nullptr;
};
