#include "radio/serial_link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <thread>

#include "platform/serial/port_list.h"

namespace {

std::int64_t Now(const TSerialLink& link) {
    return link.Host->NowMs();
}

void Pump(const TSerialLink& link) {
    link.Host->ProcessMessages();
}

void Rest(const TSerialLink& link, int ms) {
    link.Host->Idle(ms);
}

void ShowStatus(const TSerialLink& link, const std::string& text) {
    link.Host->SetComStatus(text);
}

// Everything of an exchange, the received line and the task left for when free; not the port or
// the log.
void ClearExchange(TSerialLink& link) {
    link.RxLine.clear();
    link.LastSent.clear();
    link.EchoSeen = false;
    link.ReplyWait = 0;
    link.Acknowledged = false;
    link.WhenFree = {};
}

// The device has gone (USB adapter pulled, far end closed): nothing will come back, so free the
// link at once instead of letting waits run into their time-outs.
void PortVanished(MainWindowState& s, TSerialLink& link) {
    std::fprintf(stderr, "%s: serial port lost\n", s.ComNoStr.c_str());
    if (link.ComHandle) {
        link.ComHandle->Close(0);
        link.ComHandle.reset();
    }
    ClearExchange(link);
    s.ComOpen = false;
    s.ComBusy = false;
    ShowStatus(link, kComFailText);
}

void CompleteLine(MainWindowState& s, TSerialLink& link) {
    if (link.EchoSeen) {
        AppendPortLog(link, "RX:" + link.RxLine);
        if (link.RxLine == "OK") {
            link.EchoSeen = false;
            link.Acknowledged = true;
        }
        s.ComBusy = false; // any reply line ends the exchange
    } else if (link.RxLine == link.LastSent) {
        AppendPortLog(link, "RX:" + link.RxLine + " (same)");
        link.EchoSeen = true;
        link.LastSent.clear();
    } else {
        AppendPortLog(link, "RX:" + link.RxLine);
    }
    link.RxLine.clear();
}

// Polls a busy exchange may still take: the one that finds ReplyWait > kReplyPolls ends it.
std::int64_t ExchangeBoundMs(const TSerialLink& link) {
    const std::int64_t polls = kReplyPolls + 1 - std::min(link.ReplyWait, kReplyPolls);
    return 2 * polls * kPollPeriodMs + kFallbackIdleMs + 1000;
}

constexpr std::string_view kCrLf = "\r\n";

} // namespace

std::int64_t TSystemSerialHost::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TSystemSerialHost::Idle(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<ISerialPort> TSystemSerialHost::OpenPort(const std::string& path,
                                                         std::string& error) {
    const std::vector<std::string> ports = ListSerialPortsWith(path);
    if (std::find(ports.begin(), ports.end(), path) == ports.end()) {
        error = "not a listed serial port";
        return nullptr;
    }
    return OpenTermiosPort(path, error);
}

TSystemSerialHost& SystemSerialHost() {
    static TSystemSerialHost host;
    return host;
}

void TSerialLink::Reset() {
    if (ComHandle)
        ComHandle->Close(0);
    ISerialHost* keep = Host;
    *this = TSerialLink{};
    Host = keep;
}

void AppendPortLog(TSerialLink& link, const std::string& line) {
    link.PortLog.push_back(line);
    while (link.PortLog.size() > kPortLogMax)
        link.PortLog.pop_front();
    link.Host->LogAppended(line);
}

bool OpenSerial(MainWindowState& s, TSerialLink& link, const std::string& path) {
    if (link.ComHandle) {
        link.ComHandle->Close(kCloseDrainMs);
        link.ComHandle.reset();
    }
    ClearExchange(link);
    // CloseSerial forgets it too; kept here so that no open ever starts from an old record.
    s.RadioTold = {}; // whatever opens now, nothing is known of what its radio was told
    std::string error;
    std::unique_ptr<ISerialPort> port = link.Host->OpenPort(path, error);
    if (!port) {
        std::fprintf(stderr, "%s: cannot open serial port: %s\n", path.c_str(), error.c_str());
        return false;
    }
    link.ComHandle = std::move(port);
    link.LineBroken = false; // a fresh port: the driver dropped what it held
    link.LastBlockPollMs = Now(link);
    link.LastFallbackPollMs = link.LastBlockPollMs;
    s.ComBusy = false;
    return true;
}

void CloseSerial(MainWindowState& s, TSerialLink& link) {
    if (link.ComHandle) {
        link.ComHandle->Close(kCloseDrainMs);
        link.ComHandle.reset();
    }
    ClearExchange(link);
    s.ComBusy = false;
    s.ComOpen = false;
    s.RadioTold = {}; // OpenSerial forgets it as well; kept so a closed port keeps no record
}

bool SendCommand(MainWindowState& s, TSerialLink& link, const std::string& line) {
    if (!s.ComOpen || !link.ComHandle || s.ComBusy)
        return false;
    std::string text = line;
    if (text.ends_with(kCrLf))
        text.resize(text.size() - kCrLf.size());

    // Claim the link before the first byte: a handler that runs before the exchange ends finds
    // it busy, and the echo can only meet an exchange that exists.
    s.ComBusy = true;
    link.Acknowledged = false;
    link.ReplyWait = 0;
    link.EchoSeen = false;
    link.LastSent = text;
    ++link.Exchange;
    AppendPortLog(link, "TX:" + text);

    // Behind a broken line the radio holds a fragment without its line end: the CR LF in front
    // makes it a line of its own, which the radio refuses as incomplete (or, if only the line end
    // was missing, carries out as the very command it was), and this command starts a line. The
    // exchange takes no notice: the fragment's echo and answer differ from this line and are
    // only logged.
    const std::string wire =
        (link.LineBroken ? std::string(kCrLf) : std::string()) + text + std::string(kCrLf);
    const auto bytes = std::as_bytes(std::span(wire));
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    const TWriteResult result = link.ComHandle->Write(data, kWriteTimeoutMs);
    if (result == TWriteResult::Failed) {
        PortVanished(s, link);
        return true;
    }
    // A write that timed out leaves the exchange to its time-out, like a radio that is off, and
    // the next line to end what part of this one went out.
    link.LineBroken = result == TWriteResult::TimedOut;
    return true;
}

void PollSerial(MainWindowState& s, TSerialLink& link) {
    if (link.Polling || !s.ComOpen || !link.ComHandle)
        return;
    link.Polling = true;
    if (!link.FallbackPoll)
        link.LastBlockPollMs = Now(link);

    const TPortStatus st = link.ComHandle->Status();
    if (!st.ok) {
        link.Polling = false;
        PortVanished(s, link);
        return;
    }
    const std::size_t want = std::min(st.inQueue, kRxChunk);
    if (want > 0) {
        const long got = link.ComHandle->Read(std::span(link.RxBuffer.data(), want));
        if (got < 0) {
            link.Polling = false;
            PortVanished(s, link);
            return;
        }
        link.RxBuffer[static_cast<std::size_t>(got)] = 0;
        for (long i = 0; i < got; ++i) {
            const std::uint8_t b = link.RxBuffer[static_cast<std::size_t>(i)];
            if (b == '\r')
                CompleteLine(s, link);
            else if (b != '\n' && link.RxLine.size() < kRxLineMax)
                link.RxLine.push_back(static_cast<char>(b));
        }
    }

    if (s.ComBusy) {
        ++link.ReplyWait;
        if (link.ReplyWait > kReplyPolls) {
            s.ComBusy = false;
            link.ReplyWait = 0;
        }
    }

    // Work left for a free link runs now; a task that is not done yet stays for a later poll
    // unless it has left a newer one in its place.
    if (!s.ComBusy && link.WhenFree.Run) {
        TSerialLink::TWhenFree task = std::move(link.WhenFree);
        link.WhenFree = {};
        if (!task.Run() && !link.WhenFree.Run)
            link.WhenFree = std::move(task);
    }
    link.Polling = false;
}

void SerialFallbackTick(MainWindowState& s, TSerialLink& link) {
    if (!s.ComOpen || !link.ComHandle || link.Polling)
        return;
    const std::int64_t now = Now(link);
    if (now - link.LastBlockPollMs < kFallbackIdleMs ||
        now - link.LastFallbackPollMs < kPollPeriodMs)
        return;
    link.LastFallbackPollMs = now;
    link.FallbackPoll = true;
    PollSerial(s, link);
    link.FallbackPoll = false;
}

void WaitComIdle(MainWindowState& s, TSerialLink& link, const std::function<bool()>& giveUp) {
    std::uint64_t exchange = link.Exchange;
    std::int64_t deadline = Now(link) + ExchangeBoundMs(link);
    while (s.ComBusy) {
        if (!s.ComOpen || !link.ComHandle) {
            s.ComBusy = false; // nothing can answer a closed port
            break;
        }
        Pump(link);
        if (!s.ComBusy)
            break;
        if (giveUp && giveUp()) {
            s.ComBusy = false;
            link.ReplyWait = 0;
            break;
        }
        SerialFallbackTick(s, link);
        if (!s.ComBusy)
            break;
        if (link.Exchange != exchange) { // a nested handler sent its own command meanwhile
            exchange = link.Exchange;
            deadline = Now(link) + ExchangeBoundMs(link);
        }
        if (link.Host->ProgramEnding()) {
            if (link.QuitDeadlineMs < 0) {
                link.QuitDeadlineMs = Now(link) + kQuitLinkBudgetMs;
                link.QuitExchange = link.Exchange;
            }
            // What was asked before the quit (a tuner run, a PTT sequence's lines) is not waited
            // for at all; the lines that put the radio back share the budget.
            deadline = link.Exchange <= link.QuitExchange ? Now(link)
                                                          : std::min(deadline, link.QuitDeadlineMs);
        }
        if (Now(link) >= deadline) {
            s.ComBusy = false;
            link.ReplyWait = 0;
            break;
        }
        Rest(link, 1);
    }
}

int FindListedPort(const std::vector<std::string>& ports, const std::string& name) {
    if (name.empty())
        return -1;
    const auto it = std::find(ports.begin(), ports.end(), name);
    return it == ports.end() ? -1 : static_cast<int>(it - ports.begin());
}

int OpenSavedPort(MainWindowState& s, TSerialLink& link, const std::vector<std::string>& ports) {
    int index = FindListedPort(ports, s.ComNoStr);
    if (index < 0 && (!s.ComNoStr.empty() || s.SettingsUnreadable)) {
        // Never another device in place of the user's: opening one raises its DTR and RTS.
        const std::string line = !s.ComNoStr.empty()        ? s.ComNoStr + kPortNotFoundText
                                 : s.SettingsFolderUnusable ? std::string(kNoSettingsFolderText)
                                                            : std::string(kNoSavedPortText);
        std::fprintf(stderr, "rvvesk: %s; no serial port is opened\n", line.c_str());
        CloseSerial(s, link);
        AppendPortLog(link, line);
        ShowStatus(link, kComFailText);
        return -1;
    }
    if (index < 0)
        index = 0;
    s.ComNoStr = static_cast<std::size_t>(index) < ports.size() ? ports[index] : std::string();
    s.ComOpen = OpenSerial(s, link, s.ComNoStr);
    AppendPortLog(link, s.ComNoStr + (s.ComOpen ? " Open" : " Open fail"));
    ShowStatus(link, s.ComOpen ? s.ComNoStr : std::string(kComFailText));
    return index;
}
