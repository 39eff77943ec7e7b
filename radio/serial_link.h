// Folder radio: the serial link (this file), the radio's command set and the transmit and
// tuning logic over host interfaces. Plain C++; uses engine/, state/, common/ and
// platform/serial.
//
// The serial link to the radio: one "AL~" command at a time, written at once, then its echo and
// one reply line; "OK" acknowledges. Replies are read by PollSerial, which the per-block refresh
// calls once per processed 50 ms block, so the reply time-out is counted in polls (blocks).
// When no blocks flow, SerialFallbackTick (driven by a timer) polls every 50 ms instead, so no
// wait for the link can hang.
//
// Plain C++: the event pump, the clock, the status-bar text and the port opener come in through
// ISerialHost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"
#include "state/main_window_state.h"

inline constexpr int kReplyPolls = 20;           // the poll that finds ReplyWait > 20 ends it
inline constexpr int kTunerReplyPreset = -580;   // ReplyWait preset of an antenna-tuner run
inline constexpr std::size_t kRxChunk = 1025;    // bytes one poll reads at most
inline constexpr std::size_t kRxLineMax = 1024;  // bytes of a received line kept; more dropped
inline constexpr std::size_t kPortLogMax = 2000; // port-log lines kept; the oldest go first
inline constexpr int kPollPeriodMs = 50;         // one block
inline constexpr int kFallbackIdleMs = 200;      // no block poll for this long: fallback polls
inline constexpr int kWriteTimeoutMs = 1000;     // bound for handing one line to the driver
inline constexpr int kCloseDrainMs = 500;        // bound for the last bytes to leave on close
// Once the program is ending (ProgramEnding), the answer to a line sent before is not waited
// for, and the waits for the lines that put the radio back (PTT off, mode, RF gain, dial)
// together take this long at most: they are still written, in order, but a slow radio (a tuner
// that answers after 20 s) no longer holds the program.
inline constexpr int kQuitLinkBudgetMs = 600;
inline constexpr const char* kComFailText = "COM FAIL";

// What the link needs from the program around it: the window implements it; the link runs on
// its own with TSystemSerialHost until one is set.
struct ISerialHost {
    virtual ~ISerialHost() = default;

    virtual void ProcessMessages() = 0;                     // run pending events once
    virtual std::int64_t NowMs() = 0;                       // monotonic clock, ms
    virtual void Idle(int ms) = 0;                          // rest between pumps in a wait
    virtual void SetComStatus(const std::string& text) = 0; // status-bar panel of the port
    virtual void LogAppended(const std::string& line) = 0;  // a line was added to PortLog
    // A termination signal came: what only brings the radio in step (the start-up sync) is
    // left out. Unkeying never is.
    virtual bool WaitsAbandoned() = 0;
    // The program is ending in any way (a termination signal, a close of the window): the
    // waits for the link end within kQuitLinkBudgetMs.
    virtual bool ProgramEnding() { return WaitsAbandoned(); }
    // Opens a port by device path; null, with the reason in error, when it cannot.
    virtual std::unique_ptr<ISerialPort> OpenPort(const std::string& path, std::string& error) = 0;
};

// No pump, the steady clock, a real sleep, no status text, no log notice, and only termios ports
// of the system's listing opened, or a terminal device the user named (ListSerialPortsWith):
// opening raises DTR and RTS, which can key equipment.
struct TSystemSerialHost : ISerialHost {
    void ProcessMessages() override {}
    std::int64_t NowMs() override;
    void Idle(int ms) override;
    void SetComStatus(const std::string&) override {}
    void LogAppended(const std::string&) override {}
    bool WaitsAbandoned() override { return false; }
    std::unique_ptr<ISerialPort> OpenPort(const std::string& path, std::string& error) override;
};

// The one system host, shared by every link that has no other.
TSystemSerialHost& SystemSerialHost();

struct TSerialLink {
    std::unique_ptr<ISerialPort> ComHandle;            // the open port; null when closed
    std::array<std::uint8_t, kRxChunk + 1> RxBuffer{}; // bytes of one poll, then a NUL
    std::string RxLine;                                // the line being received, until its CR
    std::string LastSent;       // the last command written, without CR LF; emptied by its echo
    bool EchoSeen = false;      // the echo arrived: the next complete line is the reply
    int ReplyWait = 0;          // polls counted while ComBusy
    bool Acknowledged = false;  // the reply to the last command was "OK"
    bool Polling = false;       // PollSerial is running (it never runs inside itself)
    std::uint64_t Exchange = 0; // commands written so far
    // A line's write timed out: a fragment of it may have reached the radio without its CR LF.
    // The next line is sent with a CR LF in front, so the radio ends the fragment as a line of
    // its own instead of running it into the front of that next command.
    bool LineBroken = false;
    std::int64_t LastBlockPollMs = 0;    // time of the last poll driven by a block
    std::int64_t LastFallbackPollMs = 0; // time of the last poll driven by the fallback timer
    bool FallbackPoll = false;           // the poll running comes from the fallback timer
    std::deque<std::string> PortLog;     // "TX:...", "RX:...", "<port> Open", ...
    // Set by the first wait that found the program ending: when the waits stop waiting (-1
    // while it is not ending), and the last exchange begun before (never waited for after).
    std::int64_t QuitDeadlineMs = -1;
    std::uint64_t QuitExchange = 0;
    // Work a sender leaves for the moment the link is next free (one slot, a newer task
    // replaces it). PollSerial runs it after a poll that leaves the link free; Run returns false
    // to be kept for a later free poll. The link knows no command: the task builds its own line.
    struct TWhenFree {
        std::string Tag;           // what the task is, so its sender can find or drop it
        std::function<bool()> Run; // empty: no task
    };
    TWhenFree WhenFree;

    ISerialHost* Host = &SystemSerialHost(); // non-owning, never null

    // Back to a closed link with no exchange and an empty log; the host stays.
    void Reset();
};

// Opens and configures the port at `path` (a device path as listed). On failure writes the
// reason to stderr and returns false; ComOpen is left to the caller. On success the link is
// idle: ComBusy false, no exchange, no task left for when free.
bool OpenSerial(MainWindowState& s, TSerialLink& link, const std::string& path);

// Closes the port (letting written bytes leave, bounded) and ends any exchange in progress:
// ComBusy and ComOpen become false, and RadioTold is forgotten (as OpenSerial does).
void CloseSerial(MainWindowState& s, TSerialLink& link);

// Writes one command line (its text, with or without the final CR LF; CR LF is always sent).
// Dropped without a trace, returning false, while the port is closed or the link is busy.
// The link is claimed (ComBusy, a fresh exchange) before the first byte, and the whole line is
// handed to the driver without pumping events. After a write that timed out, the next line
// goes out behind a CR LF that ends the fragment left at the radio (LineBroken).
bool SendCommand(MainWindowState& s, TSerialLink& link, const std::string& line);

// Reads what the radio sent (at most kRxChunk bytes) and runs the echo, reply and time-out
// logic. Call once per processed block while ComOpen is set. Does nothing when called inside
// itself or while the port is closed. A port that has gone closes the link and shows
// "COM FAIL".
void PollSerial(MainWindowState& s, TSerialLink& link);

// Drive from a timer (every 50 ms or faster). Polls every kPollPeriodMs while no block has
// polled for kFallbackIdleMs; does nothing while blocks flow.
void SerialFallbackTick(MainWindowState& s, TSerialLink& link);

// Waits, pumping events, until the link is free. Bounded in wall time: the fallback polls run
// inside the wait, and an exchange that outlives twice its poll budget is ended as timed out.
// Once the program is ending, an exchange begun before is given up at once (as a time-out
// would), and all waits for later ones together end by QuitDeadlineMs. A caller that must stop
// waiting on an event of its own passes giveUp, asked after every pump: when it returns true
// the exchange is ended as timed out.
void WaitComIdle(MainWindowState& s, TSerialLink& link,
                 const std::function<bool()>& giveUp = nullptr);

// Adds a line to the port log (kept to kPortLogMax lines).
void AppendPortLog(TSerialLink& link, const std::string& line);

// Index of the first port equal to name; -1 for an empty name or none.
int FindListedPort(const std::vector<std::string>& ports, const std::string& name);

// Opens the saved port ComNoStr, sets ComOpen, logs "<port> Open" or "<port> Open fail" and
// shows the port name or "COM FAIL". Only listed paths are opened. Returns the index used, -1
// when none was opened from the list.
// - A saved port that is not listed (an adapter unplugged for this start) opens nothing: its
//   name stays, to be used again once it is back; the port log and stderr name it
//   ("<port> not found") and the status shows "COM FAIL".
// - No saved port (a first start): the first listed port, which becomes ComNoStr; none when the
//   list is empty. Not when the settings file was there but unreadable (SettingsUnreadable), or
//   its folder cannot be used (SettingsFolderUnusable): that is no first start, and nothing
//   opens (kNoSavedPortText or kNoSettingsFolderText in the log).
int OpenSavedPort(MainWindowState& s, TSerialLink& link, const std::vector<std::string>& ports);
inline constexpr const char* kPortNotFoundText = " not found"; // after the port's name
inline constexpr const char* kNoSavedPortText = "no saved port (the settings file is unreadable)";
inline constexpr const char* kNoSettingsFolderText =
    "no saved port (the settings folder cannot be used)";
