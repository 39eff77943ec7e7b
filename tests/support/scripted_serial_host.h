// A serial host whose parts a test sets one by one; a part left empty is the wrapped host's
// (the window's, or by default the system's).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/serial/serial_port.h"
#include "radio/serial_link.h"

// Stands in for a serial host by forwarding each call either to the hook a test has set or, when
// that hook is empty, to the wrapped host, which defaults to SystemSerialHost(). Hooks can be set
// or cleared at any time, and each call checks its hook afresh.
struct TScriptedSerialHost : ISerialHost {
    explicit TScriptedSerialHost(ISerialHost& inner = SystemSerialHost()) : Inner(inner) {}

    // Held by reference, so the wrapped host must outlive this one.
    ISerialHost& Inner;
    std::function<void()> Pump;
    std::function<std::int64_t()> Now;
    std::function<void(int ms)> Rest;
    std::function<void(const std::string&)> Status;
    std::function<void(const std::string&)> Logged;
    TPortOpener Opener;
    // One hook answers both WaitsAbandoned and ProgramEnding, so setting it changes both answers
    // together.
    std::function<bool()> Abandoned;

    void ProcessMessages() override { Pump ? Pump() : Inner.ProcessMessages(); }
    std::int64_t NowMs() override { return Now ? Now() : Inner.NowMs(); }
    void Idle(int ms) override { Rest ? Rest(ms) : Inner.Idle(ms); }
    void SetComStatus(const std::string& text) override {
        Status ? Status(text) : Inner.SetComStatus(text);
    }
    void LogAppended(const std::string& line) override {
        Logged ? Logged(line) : Inner.LogAppended(line);
    }
    bool WaitsAbandoned() override { return Abandoned ? Abandoned() : Inner.WaitsAbandoned(); }
    bool ProgramEnding() override { return Abandoned ? Abandoned() : Inner.ProgramEnding(); }
    // PumpedRadio sets Opener to OpenTermiosPort so that a path outside the listed ports still
    // opens.
    std::unique_ptr<ISerialPort> OpenPort(const std::string& path, std::string& error) override {
        return Opener ? Opener(path, error) : Inner.OpenPort(path, error);
    }
};
