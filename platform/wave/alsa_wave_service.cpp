#include "platform/wave/alsa_wave_service.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/wave/device_watch.h"
#include "platform/wave/wave_queue.h"

namespace {

// ALSA prints its own diagnostics on stderr; the program reports failures itself.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(SilentAlsaErrors); });
}

constexpr unsigned kBufferTimeUs = 200000; // ALSA ring: 200 ms
constexpr unsigned kPeriodTimeUs = 50000;  // ALSA period: 50 ms
constexpr int kIdlePollMs = 200;           // wait for commands while idle
constexpr int kBusyPollMs = 10;            // wait while data moves or is awaited
constexpr int kAgainSleepMs = 2;           // pause after a wake-up that brought no data
// The shortest timed wait of playback: a sound server moves data in quanta of several ms, so a
// shorter one would mostly look in vain.
constexpr int kMinBusyWaitMs = 5;
// The longest an open waits for ALSA: a device that has not opened by then does not open.
constexpr auto kOpenTimeout = std::chrono::seconds(1);

bool CleanName(const std::string& s) {
    if (s.empty() || s.size() > 256)
        return false;
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string CleanDescription(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c == '\n' || static_cast<unsigned char>(c) >= 0x20)
            out += c;
    return out;
}

std::vector<TAlsaHint> ReadHints() {
    std::vector<TAlsaHint> out;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr)
        return out;
    auto take = [](void* hint, const char* id) {
        char* v = snd_device_name_get_hint(hint, id);
        std::string s = v != nullptr ? v : "";
        std::free(v);
        return s;
    };
    for (void** h = hints; *h != nullptr; ++h)
        out.push_back({take(*h, "NAME"), take(*h, "DESC"), take(*h, "IOID")});
    snd_device_name_free_hint(hints);
    return out;
}

// The stream's format and the ALSA ring; `period` and `buffer` get the sizes granted, in frames.
int SetParams(snd_pcm_t* pcm, const WAVEFORMATEX& f, snd_pcm_uframes_t& period,
              snd_pcm_uframes_t& buffer) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels(pcm, hw, f.nChannels);
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate(pcm, hw, f.nSamplesPerSec, 0);
    unsigned bufferTime = kBufferTimeUs, periodTime = kPeriodTimeUs;
    if (err >= 0)
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    if (err >= 0)
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if (err >= 0)
        err = snd_pcm_hw_params(pcm, hw);
    if (err < 0)
        return err;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    if (period == 0)
        period = 1024;
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    buffer = std::max(buffer, period);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    err = snd_pcm_sw_params_current(pcm, sw);
    if (err >= 0)
        err = snd_pcm_sw_params_set_start_threshold(pcm, sw, period);
    if (err >= 0)
        err = snd_pcm_sw_params(pcm, sw);
    return err;
}

// What a sound server shows and remembers of a stream of each role.
struct TStreamIdentity {
    TWaveStreamRole Role;
    const char* Program;     // application.name: the program in the server's mixer
    const char* NodeName;    // node.name
    const char* Description; // node.description
    const char* MediaName;   // media.name: the stream under the program's name
    const char* MediaRole;   // media.role: the key of the server's remembered volume and device
};

constexpr const char* kVesk = "RV-Vesk";
constexpr const char* kLumet = "RV-Lumet";
constexpr TStreamIdentity kStreamIdentities[] = {
    {TWaveStreamRole::IqInput, kVesk, "rvvesk.iq_input", "RV-Vesk I/Q input", "I/Q input",
     "rvvesk-iq-input"},
    {TWaveStreamRole::Speaker, kVesk, "rvvesk.speaker", "RV-Vesk speaker", "Speaker",
     "rvvesk-speaker"},
    {TWaveStreamRole::Microphone, kVesk, "rvvesk.microphone", "RV-Vesk microphone", "Microphone",
     "rvvesk-microphone"},
    {TWaveStreamRole::IqOutput, kVesk, "rvvesk.iq_output", "RV-Vesk I/Q output", "I/Q output",
     "rvvesk-iq-output"},
    {TWaveStreamRole::AnalyserInput, kLumet, "rvlumet.input", "RV-Lumet input", "Input",
     "rvlumet-input"},
    {TWaveStreamRole::AnalyserMonitor, kLumet, "rvlumet.monitor", "RV-Lumet monitor", "Monitor",
     "rvlumet-monitor"},
};

// The environment variables through which the sound servers' ALSA plugins take a stream's
// properties as the PCM opens.
constexpr const char* kStreamPropertyVariables[] = {"PIPEWIRE_ALSA", "PULSE_PROP_OVERRIDE"};

// Puts the stream properties of a role into the plugins' variables for the time of one open.
// A variable the user has set (not empty) is left as it is: the user's properties are then the
// ones the server gets. A variable that was empty or unset is left empty afterwards, so that no
// program started later (the mixer) takes a stream's properties for its own; it is not removed,
// since adding and removing variables reallocates the environment under the threads that read
// it. Opens take a lock of their own, so that two opens never meet in the variables.
class TStreamPropertyScope {
public:
    explicit TStreamPropertyScope(TWaveStreamRole role) : lock_(Mutex()) {
        const std::string properties = SoundServerStreamProperties(role);
        if (properties.empty())
            return;
        for (const char* name : kStreamPropertyVariables) {
            const char* user = std::getenv(name);
            if (user != nullptr && *user != '\0')
                continue;
            setenv(name, properties.c_str(), 1);
            set_.push_back(name);
        }
    }
    ~TStreamPropertyScope() {
        for (const char* name : set_)
            setenv(name, "", 1);
    }
    TStreamPropertyScope(const TStreamPropertyScope&) = delete;
    TStreamPropertyScope& operator=(const TStreamPropertyScope&) = delete;

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> lock_;
    std::vector<const char*> set_;
};

// The devices (by direction and ALSA name) whose open was given up and has not come back yet.
// A new open of one of them fails at once: it would block the same way, and each would leave
// one more thread behind. Never destroyed: a late open may end while the program ends.
class TStuckOpens {
public:
    static TStuckOpens& Get() {
        static auto* stuck = new TStuckOpens;
        return *stuck;
    }
    bool Has(bool capture, const std::string& name) {
        std::lock_guard lock(m_);
        return keys_.count({capture, name}) != 0;
    }
    void Add(bool capture, const std::string& name) {
        std::lock_guard lock(m_);
        keys_.insert({capture, name});
    }
    void Remove(bool capture, const std::string& name) {
        std::lock_guard lock(m_);
        if (auto it = keys_.find({capture, name}); it != keys_.end())
            keys_.erase(it);
    }

private:
    std::mutex m_;
    std::multiset<std::pair<bool, std::string>> keys_;
};

// The PCM open and its stream set-up, run on a thread of their own: ALSA may block in either
// without bound (a `file` PCM opens its output file while it sets up the stream and its input
// file while it opens, and a FIFO there without a peer blocks; a sound server may not answer).
// The caller waits at most until its deadline and then gives the open up. The thread owns this
// state through its own reference; an open that comes back after it was given up closes what it
// opened and ends, touching nothing of the caller's.
class TPcmOpening {
public:
    struct TResult {
        MMRESULT Code = MMSYSERR_ERROR;
        snd_pcm_t* Pcm = nullptr; // the open PCM, the caller's, when Code is MMSYSERR_NOERROR
        snd_pcm_uframes_t Period = 0, Buffer = 0;
    };

    // Starts the open; null when no thread could be made.
    static std::shared_ptr<TPcmOpening> Start(const std::string& name, bool capture,
                                              const WAVEFORMATEX& format) {
        auto opening = std::make_shared<TPcmOpening>(name, capture, format);
        try {
            std::thread([opening] { opening->Run(); }).detach();
        } catch (const std::system_error&) {
            return nullptr;
        }
        return opening;
    }

    TPcmOpening(std::string name, bool capture, const WAVEFORMATEX& format)
        : name_(std::move(name)), capture_(capture), format_(format) {}

    // Waits (until `deadline` at most) for the open; one that has not ended by then is given up
    // and fails.
    TResult Finish(std::chrono::steady_clock::time_point deadline) {
        {
            std::unique_lock lock(m_);
            if (cv_.wait_until(lock, deadline, [this] { return done_; }))
                return result_;
            abandoned_ = true;
            TStuckOpens::Get().Add(capture_, name_); // before the thread can take it off again
        }
        std::fprintf(stderr, "%s: the sound device did not open in time; it is given up\n",
                     name_.c_str());
        return {};
    }

private:
    void Run() {
        TResult r;
        const int opened = snd_pcm_open(&r.Pcm, name_.c_str(),
                                        capture_ ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                                        SND_PCM_NONBLOCK);
        if (opened < 0) {
            r.Pcm = nullptr;
        } else if (SetParams(r.Pcm, format_, r.Period, r.Buffer) < 0) {
            snd_pcm_close(r.Pcm);
            r.Pcm = nullptr;
            r.Code = WAVERR_BADFORMAT;
        } else {
            r.Code = MMSYSERR_NOERROR;
        }
        bool abandoned = false;
        {
            std::lock_guard lock(m_);
            abandoned = abandoned_;
            if (!abandoned) {
                result_ = r;
                done_ = true;
            }
        }
        if (!abandoned) {
            cv_.notify_all();
            return;
        }
        if (r.Pcm != nullptr)
            snd_pcm_close(r.Pcm);
        TStuckOpens::Get().Remove(capture_, name_);
    }

    const std::string name_;
    const bool capture_;
    const WAVEFORMATEX format_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;      // the open has ended; result_ holds what it gives the caller
    bool abandoned_ = false; // the caller has given the open up
    TResult result_;
};

} // namespace

std::string SoundServerStreamProperties(TWaveStreamRole role) {
    for (const TStreamIdentity& id : kStreamIdentities) {
        if (id.Role != role)
            continue;
        // key="value" pairs apart by spaces: the form both the PipeWire plugin (relaxed JSON)
        // and the PulseAudio client library (property list) read. No value holds a quote.
        std::string out;
        auto add = [&out](const char* key, const char* value) {
            out += out.empty() ? "" : " ";
            out += std::string(key) + "=\"" + value + "\"";
        };
        add("application.name", id.Program);
        add("node.name", id.NodeName);
        add("node.description", id.Description);
        add("media.name", id.MediaName);
        add("media.role", id.MediaRole);
        return out;
    }
    return {};
}

std::vector<TAlsaPcmEntry> SelectAlsaPcms(const std::vector<TAlsaHint>& hints, bool capture) {
    // Families that are not devices to choose: raw hardware, channel layouts, digital outputs,
    // mixing and rate plug-ins.
    static const char* const kSkip[] = {
        "default",    "hw:",   "front:",   "rear:",   "center_lfe:", "side:",    "surround",
        "iec958:",    "spdif", "hdmi:",    "dmix:",   "dsnoop:",     "modem:",   "phoneline:",
        "usbstream:", "upmix", "vdownmix", "lavrate", "samplerate",  "speexrate"};
    static const char* const kServers[] = {"pulse", "pipewire", "jack", "oss"};
    std::vector<TAlsaPcmEntry> out;
    for (const TAlsaHint& h : hints) {
        if (!CleanName(h.Name))
            continue;
        if (!h.Ioid.empty() && h.Ioid != (capture ? "Input" : "Output"))
            continue;
        bool wanted = StartsWith(h.Name, "plughw:") || StartsWith(h.Name, "sysdefault:") ||
                      std::any_of(std::begin(kServers), std::end(kServers),
                                  [&](const char* s) { return h.Name == s; });
        if (!wanted) {
            const bool skipped = std::any_of(std::begin(kSkip), std::end(kSkip),
                                             [&](const char* s) { return StartsWith(h.Name, s); });
            wanted = !skipped && !h.Description.empty();
        }
        if (!wanted)
            continue;
        if (std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.Name == h.Name; }))
            continue;
        out.push_back({h.Name, CleanDescription(h.Description)});
    }
    return out;
}

// PCMs without a clock of their own (`null`, and `file` over it, as the tests use) would move
// data as fast as the thread can: they are run at the stream's rate by the wall clock instead,
// like a sound card.
struct TWallClockPacer {
    bool On = false;
    double Rate = 48000.0;
    std::chrono::steady_clock::time_point Start;
    std::uint64_t Frames = 0; // frames already moved since Start

    void Restart() {
        Start = std::chrono::steady_clock::now();
        Frames = 0;
    }
    // Frames the clock allows now beyond those already moved.
    std::uint64_t Due() const {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        const auto allowed = static_cast<std::uint64_t>(elapsed * Rate);
        return allowed > Frames ? allowed - Frames : 0;
    }
    // Milliseconds until `n` more frames are due (at least 1).
    int MsUntil(std::uint64_t n) const {
        const double at = static_cast<double>(Frames + n) / Rate;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        return std::max(1, static_cast<int>((at - elapsed) * 1000.0) + 1);
    }
};

// The monotonic clock in ms, cheap enough to be read around every call into ALSA (its few ms of
// resolution are nothing against the bounds it serves).
std::int64_t CoarseNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One open PCM with its service thread. Only that thread calls ALSA after open.
//
// A call into ALSA may block without bound (a `file` PCM writing into a FIFO whose reader has
// stopped, a wedged driver): the thread marks each call it enters and leaves, so that the
// callers judge it from their side. Once it has been inside one call for longer than
// kStuckCallMs, its status says it has failed; a command it has not carried out within
// kCommandWaitMs marks it as not answering, and later commands to it (and its close) return at
// once. The close of such a device leaves it to its thread: the close fails, so the caller keeps
// its buffers and callback data valid; the thread, once it comes back, looks at nothing of the
// caller's any more, closes its PCM and frees the device. Until then the device is not opened
// again (TStuckOpens).
class TAlsaWaveService::Device : public TWaveDevice {
public:
    enum class Cmd { Start, Stop, Reset, Pause, Quit };

    Device(bool capture, std::string name, snd_pcm_t* pcm, unsigned frameBytes, unsigned rate,
           snd_pcm_uframes_t period, snd_pcm_uframes_t buffer, TWaveCallback cb,
           std::uintptr_t instance)
        : capture_(capture), name_(std::move(name)), pcm_(pcm), frameBytes_(frameBytes),
          rate_(std::max(rate, 1u)), period_(period),
          ringBytes_(static_cast<std::size_t>(buffer) * frameBytes), callback_(cb),
          instance_(instance), watch_(RingMs(buffer, rate)) {
        const snd_pcm_type_t type = snd_pcm_type(pcm_);
        pacer_.On = type == SND_PCM_TYPE_NULL || type == SND_PCM_TYPE_FILE;
        pacer_.Rate = rate;
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        scratch_.resize(static_cast<std::size_t>(period_) * frameBytes_);
        watch_.Start(NowMs()); // a new stream's first frames may come late
        thread_ = std::thread([this] {
            capture_ ? CaptureLoop() : PlaybackLoop();
            bool abandoned = false;
            {
                std::lock_guard lock(m_);
                loopEnded_ = true;
                abandoned = abandoned_;
            }
            if (abandoned)
                delete this; // the close gave up waiting; nobody else holds the device now
        });
    }

    ~Device() override {
        Shutdown();
        if (!pcmClosed_)
            snd_pcm_close(pcm_);
        if (wake_ >= 0)
            close(wake_);
        if (abandoned_)
            TStuckOpens::Get().Remove(capture_, name_);
    }

    // Ends the service thread. False when it did not answer in time (stuck in the sound
    // system): it is then left to end by itself, and it frees the device when it does, so the
    // caller must not delete it. Waits kCommandWaitMs at most, not at all for a thread known
    // to be stuck.
    bool Shutdown() {
        if (!thread_.joinable())
            return true;
        const bool answered = Command(Cmd::Quit) == MMSYSERR_NOERROR;
        {
            std::lock_guard lock(m_);
            if (!answered && !loopEnded_) {
                abandoned_ = true;
                TStuckOpens::Get().Add(capture_, name_); // before the thread can take it off
                abandonedFlag_.store(true, std::memory_order_release);
                thread_.detach();
                std::fprintf(stderr, "%s: the sound device does not answer; it is left behind\n",
                             name_.c_str());
                return false;
            }
        }
        thread_.join(); // past its last command: it only leaves its loop
        return true;
    }

    bool Capture() const { return capture_; }
    const std::string& Name() const { return name_; }
    TWaveQueue& Queue() { return queue_; }

    // Runs a command on the service thread and waits (bounded) until it is done. A thread that
    // did not carry out an earlier command in time, or is stuck inside a call, is not waited
    // for: the command stays queued for it and fails at once.
    MMRESULT Command(Cmd c) {
        std::unique_lock lock(m_);
        const std::uint64_t seq = ++issued_;
        cmds_.push_back(c);
        Wake();
        auto answered = [&] { return done_ >= seq || exited_; };
        if (!answered() && (notAnswering_ || InStuckCall()))
            return MMSYSERR_ERROR;
        if (!cv_.wait_for(lock, std::chrono::milliseconds(kCommandWaitMs), answered)) {
            notAnswering_ = true;
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }
    // The thread has not carried out a command in time, or is stuck inside a call.
    bool NotAnswering() {
        std::lock_guard lock(m_);
        return (notAnswering_ && done_ < issued_ && !exited_) || InStuckCall();
    }

    // Playback: the bytes the card has taken since the open, and the error of a write that
    // failed (set by the service thread, read by the main thread); failed too while the thread
    // is stuck inside a call.
    TWaveOutStatus Status() const {
        MMRESULT error = writeError_.load(std::memory_order_acquire);
        if (error == MMSYSERR_NOERROR && InStuckCall())
            error = MMSYSERR_NODRIVER;
        return {bytesTaken_.load(std::memory_order_acquire), error};
    }
    // Capture: the bytes read since the open, and whether the device has failed.
    TWaveInStatus InStatus() const {
        const bool failed = failed_.load(std::memory_order_acquire) || InStuckCall();
        return {bytesRecorded_.load(std::memory_order_acquire),
                failed ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR};
    }

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
    }

private:
    static int RingMs(snd_pcm_uframes_t frames, unsigned rate) {
        return rate == 0 ? 0 : static_cast<int>(static_cast<std::uint64_t>(frames) * 1000 / rate);
    }
    static std::int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The thread has been inside one call into ALSA for longer than kStuckCallMs.
    bool InStuckCall() const {
        const std::int64_t since = callSinceMs_.load(std::memory_order_acquire);
        return since != 0 && CallStuck(CoarseNowMs() - since);
    }
    // Runs a call into ALSA that may block, marked for the callers' side. A call that came back
    // only after the stuck bound leaves the device failed, as its status has said meanwhile.
    template <class F> auto Alsa(F call) {
        callSinceMs_.store(std::max<std::int64_t>(CoarseNowMs(), 1), std::memory_order_release);
        const auto result = call();
        const std::int64_t since = callSinceMs_.exchange(0, std::memory_order_acq_rel);
        if (CallStuck(CoarseNowMs() - since) && !Failed())
            MarkFailed("a call did not return in time");
        return result;
    }
    // The close has given the device up: its thread touches nothing of the caller's any more.
    bool Abandoned() const { return abandonedFlag_.load(std::memory_order_acquire); }

    // The device has failed: said once on stderr, and in its status.
    void MarkFailed(const char* why) {
        failed_.store(true, std::memory_order_release);
        if (!capture_) {
            MMRESULT none = MMSYSERR_NOERROR;
            writeError_.compare_exchange_strong(none, MMSYSERR_NODRIVER, std::memory_order_acq_rel);
        }
        std::fprintf(stderr, "%s: the sound device has stopped (%s); it is given up\n",
                     name_.c_str(), why);
    }

    // A try that moved no frames (`err`: the answer, 0 for none): the device fails once its
    // watch says so; until then the next try waits the watch's pause (when `pause`), pumping
    // commands.
    void NoProgress(int err, bool pause = true) {
        if (watch_.NoProgress(NowMs(), NoProgressOf(err))) {
            MarkFailed(err == 0 ? "nothing moves" : snd_strerror(err));
            return;
        }
        if (const int ms = watch_.PauseMs(); pause && ms > 0)
            Wait(false, ms);
    }
    bool Failed() const { return failed_.load(std::memory_order_acquire); }

    void Notify(std::vector<WAVEHDR*>& done) {
        const unsigned msg = capture_ ? MM_WIM_DATA : MM_WOM_DONE;
        for (WAVEHDR* h : done)
            if (callback_ != nullptr && !Abandoned())
                callback_(this, msg, instance_, reinterpret_cast<std::uintptr_t>(h), 0);
        done.clear();
    }

    // Takes the pending commands; runs `apply` for each outside the lock, then acknowledges.
    // The last command, Quit, closes the PCM before it is acknowledged, so that a close that
    // blocks is waited for no longer than any command. Returns false once Quit was seen, or
    // once the device was given up (then nothing is run).
    template <class F> bool RunCommands(F apply) {
        if (Abandoned())
            return false;
        std::deque<Cmd> cmds;
        std::uint64_t upto = 0;
        {
            std::lock_guard lock(m_);
            cmds.swap(cmds_);
            upto = issued_;
        }
        bool quit = false;
        for (Cmd c : cmds) {
            apply(c);
            quit = quit || c == Cmd::Quit;
            if (Abandoned())
                return false;
        }
        if (quit) {
            Alsa([&] { return snd_pcm_close(pcm_); });
            pcmClosed_ = true;
        }
        std::lock_guard lock(m_);
        done_ = upto;
        notAnswering_ = false;
        if (quit)
            exited_ = true;
        cv_.notify_all();
        return !quit;
    }

    // Waits for the device (when `withPcm`) or a command, at most `ms`.
    void Wait(bool withPcm, int ms) {
        std::array<pollfd, 9> fds{};
        fds[0] = {wake_, POLLIN, 0};
        int n = 1;
        if (withPcm) {
            const int count = snd_pcm_poll_descriptors_count(pcm_);
            if (count > 0 && count < static_cast<int>(fds.size()))
                n += snd_pcm_poll_descriptors(pcm_, fds.data() + 1, static_cast<unsigned>(count));
        }
        if (poll(fds.data(), static_cast<nfds_t>(n), ms) <= 0)
            return; // the time is up: nothing to clear
        if (n > 1) {
            // Plugin PCMs (the sound servers') signal through their own descriptors; letting
            // ALSA translate the events also clears them, so the next poll waits again.
            unsigned short revents = 0;
            snd_pcm_poll_descriptors_revents(pcm_, fds.data() + 1, static_cast<unsigned>(n - 1),
                                             &revents);
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t v = 0;
            [[maybe_unused]] ssize_t r = read(wake_, &v, sizeof v);
        }
    }

    void Recover(int err) {
        if (err == -ESTRPIPE) {
            for (int i = 0; i < 50 && Alsa([&] { return snd_pcm_resume(pcm_); }) == -EAGAIN; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Restart();
    }
    // Drops what the ring holds and prepares it again.
    void Restart() {
        Alsa([&] { return snd_pcm_drop(pcm_); });
        Alsa([&] { return snd_pcm_prepare(pcm_); });
    }

    // A write that failed for a reason other than an underrun (a file PCM that cannot write
    // its file, a full disk): said once per open on stderr, since the device goes on taking and
    // returning the buffers and nothing else would show that the sound is lost.
    void ReportWriteFailure(int err) {
        if (writeFailureReported_)
            return;
        writeFailureReported_ = true;
        writeError_.store(MMSYSERR_ERROR, std::memory_order_release);
        std::fprintf(stderr, "%s: writing to the sound device failed: %s\n", name_.c_str(),
                     snd_strerror(err));
    }

    void CaptureLoop() {
        bool running = false;
        std::vector<WAVEHDR*> done;
        auto apply = [&](Cmd c) {
            switch (c) {
            case Cmd::Start:
                if (!running && !Failed()) {
                    Restart();
                    Alsa([&] { return snd_pcm_start(pcm_); });
                    pacer_.Restart();
                    watch_.Start(NowMs()); // its first frames may come late
                    running = true;
                }
                break;
            case Cmd::Stop:
                if (running)
                    Alsa([&] { return snd_pcm_drop(pcm_); });
                running = false;
                if (!Abandoned())
                    queue_.ReturnPartial(done);
                break;
            case Cmd::Reset:
            case Cmd::Quit:
                if (running)
                    Alsa([&] { return snd_pcm_drop(pcm_); });
                running = false;
                if (!Abandoned())
                    queue_.ReturnAll(done);
                break;
            case Cmd::Pause:
                break;
            }
            Notify(done);
        };
        for (;;) {
            if (!RunCommands(apply))
                return;
            if (!running || Failed()) {
                // A failed device is touched no more: it waits to be closed.
                Wait(false, kIdlePollMs);
                continue;
            }
            const bool starved = queue_.Empty();
            if (starved) {
                // A driver without buffers: what arrives is lost until one is queued, which
                // wakes the thread.
                if (queue_.BeginWait(false))
                    Wait(false, kBusyPollMs);
                queue_.EndWait();
            } else if (!pacer_.On)
                Wait(true, kBusyPollMs * 10); // a paced PCM is always ready: the clock waits

            snd_pcm_uframes_t want = period_;
            if (pacer_.On) {
                const std::uint64_t due = pacer_.Due();
                if (due < period_) {
                    Wait(false, pacer_.MsUntil(period_));
                    continue;
                }
                want = static_cast<snd_pcm_uframes_t>(std::min<std::uint64_t>(due, period_));
            }
            const snd_pcm_sframes_t n =
                Alsa([&] { return snd_pcm_readi(pcm_, scratch_.data(), want); });
            if (Abandoned())
                return;
            if (n > 0) {
                watch_.Progress();
                pacer_.Frames += static_cast<std::uint64_t>(n);
                bytesRecorded_.fetch_add(static_cast<std::uint64_t>(n) * frameBytes_,
                                         std::memory_order_release);
                queue_.Fill(scratch_.data(), static_cast<std::size_t>(n) * frameBytes_, done);
                Notify(done);
            } else if (n == -EPIPE || n == -ESTRPIPE) {
                Recover(static_cast<int>(n));
                Alsa([&] { return snd_pcm_start(pcm_); });
                pacer_.Restart();
                NoProgress(static_cast<int>(n));
            } else if (n == -EAGAIN || n == 0) {
                // Woken without data: never spin on a descriptor that stays readable.
                std::this_thread::sleep_for(std::chrono::milliseconds(kAgainSleepMs));
                NoProgress(static_cast<int>(n));
            } else if (n < 0) {
                if (Alsa([&] { return snd_pcm_recover(pcm_, static_cast<int>(n), 1); }) < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPollMs));
                Alsa([&] { return snd_pcm_start(pcm_); });
                NoProgress(static_cast<int>(n));
            }
        }
    }

    // How long the front buffer takes to play at the stream's rate, ms: the next moment at which
    // a look at the ring may return a buffer.
    int MsUntilFrontPlayed() const {
        const std::uint64_t frames = queue_.FrontUnplayed() / frameBytes_;
        const auto ms = static_cast<int>(frames * 1000 / rate_) + 1;
        return std::clamp(ms, kMinBusyWaitMs, kIdlePollMs);
    }

    void PlaybackLoop() {
        bool paused = false;
        std::size_t pendingOff = 0, pendingLen = 0; // taken from the queue, not yet in ALSA
        std::vector<WAVEHDR*> done;
        auto apply = [&](Cmd c) {
            switch (c) {
            case Cmd::Pause:
                paused = true;
                Restart();
                break;
            case Cmd::Reset:
            case Cmd::Quit:
                paused = false;
                Restart();
                pendingOff = pendingLen = 0;
                if (!Abandoned())
                    queue_.ReturnAll(done);
                break;
            case Cmd::Start:
            case Cmd::Stop:
                break;
            }
            Notify(done);
        };
        for (;;) {
            if (!RunCommands(apply))
                return;
            if (paused || Failed()) {
                // A failed device is touched no more: it waits to be closed.
                watch_.Idle();
                Wait(false, kIdlePollMs);
                continue;
            }
            // What ALSA has played since the last look returns its buffers.
            const std::size_t inAlsa = queue_.TakenUnplayed() - pendingLen;
            if (pacer_.On && inAlsa == 0 && pendingLen == 0)
                pacer_.Restart(); // the clock runs from the first frame after a pause in data
            if (pacer_.On && inAlsa > 0) {
                const std::size_t played = std::min<std::size_t>(
                    inAlsa, static_cast<std::size_t>(pacer_.Due()) * frameBytes_);
                pacer_.Frames += played / frameBytes_;
                if (played > 0)
                    watch_.Progress();
                queue_.Played(played, done);
                Notify(done);
            } else if (inAlsa > 0) {
                snd_pcm_sframes_t delay = 0;
                const snd_pcm_state_t st = snd_pcm_state(pcm_);
                if (st == SND_PCM_STATE_XRUN) {
                    delay = 0; // underrun: all that was written has played
                    Alsa([&] { return snd_pcm_prepare(pcm_); });
                } else if (Alsa([&] { return snd_pcm_delay(pcm_, &delay); }) < 0) {
                    delay = 0;
                }
                if (Abandoned())
                    return;
                const std::size_t left = std::min(
                    inAlsa,
                    static_cast<std::size_t>(std::max<snd_pcm_sframes_t>(delay, 0)) * frameBytes_);
                // Only a delay that went down is progress of the card. A ring that holds data
                // and does not drain is slow (a sound server that has not started the stream,
                // or stalls): counted, without a pause, since the next look is timed anyway.
                if (RingDrained(st == SND_PCM_STATE_XRUN, inAlsa, left))
                    watch_.Progress();
                else if (st != SND_PCM_STATE_XRUN && pendingLen == 0)
                    NoProgress(0, false);
                queue_.Played(inAlsa - left, done);
                Notify(done);
            }
            if (Failed())
                continue;
            // Feed ALSA with what fits. A paced PCM takes data at once, so it is given no more
            // than its ring holds beyond what the clock has played, as a sound card would take:
            // the data never run ahead of the device's time, and a reset drops what is queued.
            std::size_t room = scratch_.size();
            if (pacer_.On) {
                const std::size_t held = queue_.TakenUnplayed();
                room = std::min(room, held < ringBytes_ ? ringBytes_ - held : 0);
                room -= room % frameBytes_;
            }
            if (pendingLen == 0 && room > 0 && queue_.HasUntaken()) {
                pendingLen = queue_.Take(scratch_.data(), room);
                pendingOff = 0;
            }
            if (pendingLen > 0) {
                const snd_pcm_sframes_t n = Alsa([&] {
                    return snd_pcm_writei(pcm_, scratch_.data() + pendingOff,
                                          pendingLen / frameBytes_);
                });
                if (Abandoned())
                    return;
                if (n > 0) {
                    watch_.Progress();
                    bytesTaken_.fetch_add(static_cast<std::uint64_t>(n) * frameBytes_,
                                          std::memory_order_release);
                    pendingOff += static_cast<std::size_t>(n) * frameBytes_;
                    pendingLen -= static_cast<std::size_t>(n) * frameBytes_;
                    continue; // more may fit at once
                }
                if (n == -EPIPE || n == -ESTRPIPE) {
                    Recover(static_cast<int>(n));
                    NoProgress(static_cast<int>(n));
                    continue;
                }
                if (n < 0 && n != -EAGAIN) {
                    ReportWriteFailure(static_cast<int>(n));
                    if (Alsa([&] { return snd_pcm_recover(pcm_, static_cast<int>(n), 1); }) < 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPollMs));
                    NoProgress(static_cast<int>(n));
                } else {
                    // The card's ring is full (or took nothing): it has to play first.
                    NoProgress(static_cast<int>(n));
                }
            } else if (inAlsa > 0 && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) {
                // Less than the start threshold and nothing more to come.
                Alsa([&] { return snd_pcm_start(pcm_); });
            }
            const bool busy = pendingLen > 0 || queue_.TakenUnplayed() > 0;
            if (busy) {
                // A paced PCM has played nothing more before the next period is due. Any other
                // waits on its descriptors while data waits to go in (they say when the ring
                // has room), and until the front buffer has played; a buffer written meanwhile
                // waits for this look, while the device still has data.
                int busyMs = kBusyPollMs;
                if (pacer_.On && pendingLen == 0)
                    busyMs = pacer_.MsUntil(period_);
                else if (!pacer_.On)
                    busyMs = MsUntilFrontPlayed();
                Wait(pendingLen > 0, busyMs);
            } else {
                // Nothing to play: the next buffer written wakes the thread.
                watch_.Idle();
                if (queue_.BeginWait(true))
                    Wait(false, kIdlePollMs);
                queue_.EndWait();
            }
        }
    }

    const bool capture_;
    const std::string name_;
    snd_pcm_t* const pcm_;
    const unsigned frameBytes_;
    const unsigned rate_;
    const snd_pcm_uframes_t period_;
    const std::size_t ringBytes_; // the ALSA ring
    const TWaveCallback callback_;
    const std::uintptr_t instance_;
    TWaveQueue queue_;
    TWallClockPacer pacer_;
    TDeviceWatch watch_;              // service thread only
    std::atomic<bool> failed_{false}; // the watch has given the device up
    std::atomic<std::uint64_t> bytesRecorded_{0};
    std::vector<char> scratch_;
    int wake_ = -1;
    bool writeFailureReported_ = false; // service thread only
    bool pcmClosed_ = false;            // service thread, then whoever deletes the device
    std::atomic<std::uint64_t> bytesTaken_{0};
    std::atomic<MMRESULT> writeError_{MMSYSERR_NOERROR};
    // When the thread entered the call into ALSA it is inside (CoarseNowMs), 0 when none.
    std::atomic<std::int64_t> callSinceMs_{0};
    std::atomic<bool> abandonedFlag_{false}; // abandoned_, for the thread's looks

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Cmd> cmds_;
    std::uint64_t issued_ = 0, done_ = 0;
    bool exited_ = false;
    bool notAnswering_ = false; // a command was not carried out in time
    bool loopEnded_ = false;    // the thread has left its loop
    bool abandoned_ = false;    // the close gave up on the thread; it frees the device
    std::thread thread_;
};

namespace {
std::mutex g_liveMutex;
std::set<TWaveDevice*> g_live; // open handles, so a stale handle is refused, not followed

TAlsaWaveService::Device* Live(TWaveDevice* h, bool capture) {
    std::lock_guard lock(g_liveMutex);
    if (g_live.count(h) == 0)
        return nullptr;
    auto* d = static_cast<TAlsaWaveService::Device*>(h);
    return d->Capture() == capture ? d : nullptr;
}
} // namespace

TAlsaWaveService::TAlsaWaveService() {
    SilenceAlsa();
}
TAlsaWaveService::~TAlsaWaveService() = default;

std::vector<TAlsaPcmEntry> TAlsaWaveService::List(bool capture) {
    std::lock_guard lock(m_);
    std::vector<TAlsaPcmEntry> list = SelectAlsaPcms(ReadHints(), capture);
    (capture ? in_ : out_) = list;
    (capture ? inListed_ : outListed_) = true;
    return list;
}

unsigned TAlsaWaveService::waveInGetNumDevs() {
    return static_cast<unsigned>(List(true).size());
}
unsigned TAlsaWaveService::waveOutGetNumDevs() {
    return static_cast<unsigned>(List(false).size());
}

MMRESULT TAlsaWaveService::waveInGetDevCapsA(unsigned device, WAVECAPS& caps) {
    std::lock_guard lock(m_);
    if (device >= in_.size())
        return MMSYSERR_BADDEVICEID;
    caps.szPname = in_[device].Name;
    caps.Description = in_[device].Description;
    return MMSYSERR_NOERROR;
}

MMRESULT TAlsaWaveService::waveOutGetDevCapsA(unsigned device, WAVECAPS& caps) {
    std::lock_guard lock(m_);
    if (device >= out_.size())
        return MMSYSERR_BADDEVICEID;
    caps.szPname = out_[device].Name;
    caps.Description = out_[device].Description;
    return MMSYSERR_NOERROR;
}

MMRESULT TAlsaWaveService::Open(bool capture, TWaveDevice** handle, unsigned device,
                                const WAVEFORMATEX& format, TWaveCallback callback,
                                std::uintptr_t instance, TWaveStreamRole role) {
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (!PcmFormatSupported(format))
        return WAVERR_BADFORMAT;
    std::string name = "default";
    if (device != WAVE_MAPPER) {
        bool listed = false;
        {
            std::lock_guard lock(m_);
            listed = capture ? inListed_ : outListed_;
        }
        if (!listed)
            List(capture);
        std::lock_guard lock(m_);
        const auto& list = capture ? in_ : out_;
        if (device >= list.size())
            return MMSYSERR_BADDEVICEID;
        name = list[device].Name;
    }
    if (TStuckOpens::Get().Has(capture, name))
        return MMSYSERR_ERROR;
    TPcmOpening::TResult opened;
    {
        // The plugins read the stream's properties while the PCM opens.
        const TStreamPropertyScope properties(role);
        const std::shared_ptr<TPcmOpening> opening = TPcmOpening::Start(name, capture, format);
        if (opening == nullptr)
            return MMSYSERR_NOMEM;
        opened = opening->Finish(std::chrono::steady_clock::now() + kOpenTimeout);
    }
    if (opened.Code != MMSYSERR_NOERROR)
        return opened.Code;
    auto* d = new Device(capture, name, opened.Pcm, format.nBlockAlign, format.nSamplesPerSec,
                         opened.Period, opened.Buffer, callback, instance);
    {
        std::lock_guard lock(g_liveMutex);
        g_live.insert(d);
    }
    *handle = d;
    return MMSYSERR_NOERROR;
}

std::string TAlsaWaveService::OpenedName(TWaveDevice* h) {
    std::lock_guard lock(g_liveMutex);
    return g_live.count(h) != 0 ? static_cast<Device*>(h)->Name() : std::string();
}

MMRESULT TAlsaWaveService::waveInOpen(HWAVEIN* handle, unsigned device, const WAVEFORMATEX& format,
                                      TWaveCallback callback, std::uintptr_t instance) {
    return Open(true, handle, device, format, callback, instance, TWaveStreamRole::Unnamed);
}

MMRESULT TAlsaWaveService::waveOutOpen(HWAVEOUT* handle, unsigned device,
                                       const WAVEFORMATEX& format, TWaveCallback callback,
                                       std::uintptr_t instance) {
    return Open(false, handle, device, format, callback, instance, TWaveStreamRole::Unnamed);
}

MMRESULT TAlsaWaveService::waveInOpenAs(TWaveStreamRole role, HWAVEIN* handle, unsigned device,
                                        const WAVEFORMATEX& format, TWaveCallback callback,
                                        std::uintptr_t instance) {
    return Open(true, handle, device, format, callback, instance, role);
}

MMRESULT TAlsaWaveService::waveOutOpenAs(TWaveStreamRole role, HWAVEOUT* handle, unsigned device,
                                         const WAVEFORMATEX& format, TWaveCallback callback,
                                         std::uintptr_t instance) {
    return Open(false, handle, device, format, callback, instance, role);
}

#define RVV_LIVE_OR_FAIL(h, capture)                                                               \
    Device* d = Live(h, capture);                                                                  \
    if (d == nullptr)                                                                              \
    return MMSYSERR_INVALHANDLE

MMRESULT TAlsaWaveService::waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr) {
    RVV_LIVE_OR_FAIL(h, true);
    return d->Queue().Prepare(hdr);
}

MMRESULT TAlsaWaveService::waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr) {
    RVV_LIVE_OR_FAIL(h, true);
    return d->Queue().Unprepare(hdr);
}

MMRESULT TAlsaWaveService::waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr) {
    RVV_LIVE_OR_FAIL(h, true);
    bool wake = false;
    const MMRESULT r = d->Queue().Add(hdr, &wake);
    if (wake)
        d->Wake();
    return r;
}

MMRESULT TAlsaWaveService::waveInStart(HWAVEIN h) {
    RVV_LIVE_OR_FAIL(h, true);
    return d->Command(Device::Cmd::Start);
}

MMRESULT TAlsaWaveService::waveInStop(HWAVEIN h) {
    RVV_LIVE_OR_FAIL(h, true);
    return d->Command(Device::Cmd::Stop);
}

MMRESULT TAlsaWaveService::waveInReset(HWAVEIN h) {
    RVV_LIVE_OR_FAIL(h, true);
    return d->Command(Device::Cmd::Reset);
}

MMRESULT TAlsaWaveService::waveInGetStatus(HWAVEIN h, TWaveInStatus& status) {
    RVV_LIVE_OR_FAIL(h, true);
    status = d->InStatus();
    return MMSYSERR_NOERROR;
}

MMRESULT TAlsaWaveService::waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr) {
    RVV_LIVE_OR_FAIL(h, false);
    return d->Queue().Prepare(hdr);
}

MMRESULT TAlsaWaveService::waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr) {
    RVV_LIVE_OR_FAIL(h, false);
    return d->Queue().Unprepare(hdr);
}

MMRESULT TAlsaWaveService::waveOutWrite(HWAVEOUT h, WAVEHDR* hdr) {
    RVV_LIVE_OR_FAIL(h, false);
    bool wake = false;
    const MMRESULT r = d->Queue().Add(hdr, &wake);
    if (wake)
        d->Wake();
    return r;
}

MMRESULT TAlsaWaveService::waveOutPause(HWAVEOUT h) {
    RVV_LIVE_OR_FAIL(h, false);
    return d->Command(Device::Cmd::Pause);
}

MMRESULT TAlsaWaveService::waveOutReset(HWAVEOUT h) {
    RVV_LIVE_OR_FAIL(h, false);
    return d->Command(Device::Cmd::Reset);
}

MMRESULT TAlsaWaveService::waveOutGetStatus(HWAVEOUT h, TWaveOutStatus& status) {
    RVV_LIVE_OR_FAIL(h, false);
    status = d->Status();
    return MMSYSERR_NOERROR;
}

#undef RVV_LIVE_OR_FAIL

namespace {
MMRESULT CloseDevice(TWaveDevice* h, bool capture) {
    TAlsaWaveService::Device* d = nullptr;
    {
        std::lock_guard lock(g_liveMutex);
        if (g_live.count(h) == 0)
            return MMSYSERR_INVALHANDLE;
        d = static_cast<TAlsaWaveService::Device*>(h);
        if (d->Capture() != capture)
            return MMSYSERR_INVALHANDLE;
        // A device whose thread does not answer still holds the buffers its reset could not
        // return: it is closed all the same (given up below), so it is not waited for again.
        if (!d->Queue().Empty() && !d->NotAnswering())
            return WAVERR_STILLPLAYING;
        g_live.erase(h);
    }
    // A thread that does not answer keeps the device (and may still hold the caller's
    // buffers): the close fails, so the caller keeps them valid.
    if (!d->Shutdown())
        return MMSYSERR_ERROR;
    delete d; // no callback runs after this
    return MMSYSERR_NOERROR;
}
} // namespace

MMRESULT TAlsaWaveService::waveInClose(HWAVEIN h) {
    return CloseDevice(h, true);
}
MMRESULT TAlsaWaveService::waveOutClose(HWAVEOUT h) {
    return CloseDevice(h, false);
}

IWaveService& SystemWaveService() {
    static TAlsaWaveService service;
    return service;
}
