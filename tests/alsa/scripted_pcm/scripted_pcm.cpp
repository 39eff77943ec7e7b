// A test PCM whose answers a test scripts: an ALSA external (ioplug) plugin with a clock of its
// own. Left alone it runs like a sound card: capture gives a known pattern of frames
// (scripted_pcm_shared.h) at the stream's rate, playback takes frames at that rate, an overrun
// or underrun of the ring is an xrun, and its poll descriptor becomes ready when the clock
// allows frames (never before, so a caller that waits on it never spins). Its script makes it
// answer as a sound server may: slow to give its first frames, stalled for a while, slower than
// real time, gone for good (an error on every call, also after prepare), a start that fails, a
// read, write or open that does not return until the test releases it.
//
// Defined in an ALSA configuration as
//     pcm_type.rvv_scripted { lib "/path/libasound_module_pcm_rvv_scripted.so" }
//     pcm.NAME { type rvv_scripted control "/path/of/the/control/file" }
// The control file holds one instruction a line (a missing file or an empty one: run normally).
// Times are ms from the PCM's first start after its open; a length left out means for ever.
//     hold FROM [LENGTH]          the clock stands still: capture gives nothing, playback takes
//                                 nothing once its ring is full (-EAGAIN); holds may repeat
//     speed PERCENT               the clock runs at this share of real time
//     error NAME [FROM [LENGTH]]  every position query, read and write answers -NAME (EPIPE,
//                                 ESTRPIPE, EBADFD, ENODEV, EIO); without FROM from the open on
//     start_error NAME            every start fails with -NAME
//     block                       reads and writes do not return while this line is there
//     open_block                  opens do not return while this line is there
// The test may rewrite the file (as a new file renamed over the old one) while the device runs:
// each call looks whether it has changed. Held calls also end when the file is gone, and after
// a minute at most, so that no test process waits for ever.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/alsa/scripted_pcm/scripted_pcm_shared.h"

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kNsPerMs = 1000000;
constexpr double kNsPerS = 1e9;
constexpr int kHeldCheckMs = 5; // how often a held call looks at its script
constexpr std::int64_t kLongestHoldNs = 60000 * kNsPerMs; // a held call returns after this at most

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A span of time, ns; `To` may be kNever.
struct TSpan {
    std::int64_t From = 0, To = kNever;
    bool Has(std::int64_t t) const { return t >= From && t < To; }
};

struct TScript {
    std::vector<TSpan> Holds; // ms from the first start, in ns; sorted, not overlapping
    double Speed = 1.0;
    int Error = 0;             // negative errno, 0: none
    bool ErrorFromOpen = true; // the error holds from the open on, whether started or not
    TSpan ErrorSpan;           // else this span from the first start
    int StartError = 0;
    bool Block = false, OpenBlock = false;
};

int ErrorByName(const std::string& name) {
    static const std::pair<const char*, int> kErrors[] = {
        {"EPIPE", EPIPE},   {"ESTRPIPE", ESTRPIPE}, {"EBADFD", EBADFD},
        {"ENODEV", ENODEV}, {"EIO", EIO},           {"EAGAIN", EAGAIN}};
    for (const auto& [n, code] : kErrors)
        if (name == n)
            return -code;
    return -EIO;
}

// A span from "FROM [LENGTH]" in ms; false when FROM is missing.
bool ReadSpan(std::istringstream& in, TSpan& span) {
    double from = 0, length = 0;
    if (!(in >> from))
        return false;
    span.From = static_cast<std::int64_t>(from * kNsPerMs);
    span.To = in >> length ? span.From + static_cast<std::int64_t>(length * kNsPerMs) : kNever;
    return true;
}

TScript ParseScript(const std::string& text) {
    TScript s;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key;
        if (!(in >> key) || key[0] == '#')
            continue;
        std::string name;
        if (key == "hold") {
            TSpan span;
            if (ReadSpan(in, span))
                s.Holds.push_back(span);
        } else if (key == "speed") {
            double percent = 100;
            if (in >> percent)
                s.Speed = std::max(0.0, percent / 100.0);
        } else if (key == "error" && in >> name) {
            s.Error = ErrorByName(name);
            s.ErrorFromOpen = !ReadSpan(in, s.ErrorSpan);
        } else if (key == "start_error" && in >> name) {
            s.StartError = ErrorByName(name);
        } else if (key == "block") {
            s.Block = true;
        } else if (key == "open_block") {
            s.OpenBlock = true;
        }
    }
    // Overlapping holds become one, so that the clock's sums never count a moment twice.
    std::sort(s.Holds.begin(), s.Holds.end(),
              [](const TSpan& a, const TSpan& b) { return a.From < b.From; });
    std::vector<TSpan> merged;
    for (const TSpan& h : s.Holds) {
        if (!merged.empty() && h.From <= merged.back().To)
            merged.back().To = std::max(merged.back().To, h.To);
        else
            merged.push_back(h);
    }
    s.Holds = merged;
    return s;
}

// The control file, read again whenever it has been replaced or changed.
class TControlFile {
public:
    explicit TControlFile(std::string path) : path_(std::move(path)) { Reload(); }

    // True when the script changed.
    bool Reload() {
        struct stat st {};
        const bool there = stat(path_.c_str(), &st) == 0;
        const std::int64_t mtime =
            there ? static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                  : -1;
        const ino_t ino = there ? st.st_ino : 0;
        const off_t size = there ? st.st_size : -1;
        if (read_ && there == there_ && ino == ino_ && mtime == mtime_ && size == size_)
            return false;
        read_ = true;
        there_ = there;
        ino_ = ino;
        mtime_ = mtime;
        size_ = size;
        std::ifstream f(path_);
        std::stringstream text;
        text << f.rdbuf();
        script_ = ParseScript(there ? text.str() : std::string());
        return true;
    }
    const TScript& Script() const { return script_; }
    bool There() const { return there_; }
    const std::string& Path() const { return path_; }

private:
    const std::string path_;
    bool read_ = false, there_ = false;
    ino_t ino_ = 0;
    std::int64_t mtime_ = -1;
    off_t size_ = -1;
    TScript script_;
};

// The counters in their shared file; a private copy when the file cannot be made.
class TCounterFile {
public:
    explicit TCounterFile(const std::string& control) {
        const int fd =
            open(ScriptedPcmCountersPath(control).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 &&
                (st.st_size >= static_cast<off_t>(sizeof(TScriptedPcmCounters)) ||
                 ftruncate(fd, sizeof(TScriptedPcmCounters)) == 0)) {
                void* p = mmap(nullptr, sizeof(TScriptedPcmCounters), PROT_READ | PROT_WRITE,
                               MAP_SHARED, fd, 0);
                if (p != MAP_FAILED)
                    shared_ = static_cast<TScriptedPcmCounters*>(p);
            }
            close(fd);
        }
    }
    ~TCounterFile() {
        if (shared_ != nullptr)
            munmap(shared_, sizeof(TScriptedPcmCounters));
    }
    TCounterFile(const TCounterFile&) = delete;
    TCounterFile& operator=(const TCounterFile&) = delete;

    void Add(std::uint64_t TScriptedPcmCounters::*field, std::int64_t n = 1) {
        TScriptedPcmCounters& c = shared_ != nullptr ? *shared_ : own_;
        std::atomic_ref<std::uint64_t>(c.*field).fetch_add(static_cast<std::uint64_t>(n));
    }

private:
    TScriptedPcmCounters* shared_ = nullptr;
    TScriptedPcmCounters own_{};
};

// Holds the caller while `held` says so of the script, bounded; counted in Blocked meanwhile.
// `lock` (when given) is let go while the call is held.
template <class F>
void HoldWhile(TControlFile& control, TCounterFile& counters, F held,
               std::unique_lock<std::mutex>* lock) {
    if (!held(control.Script()))
        return;
    counters.Add(&TScriptedPcmCounters::Blocked);
    const std::int64_t end = NowNs() + kLongestHoldNs;
    while (held(control.Script()) && control.There() && NowNs() < end) {
        if (lock != nullptr)
            lock->unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(kHeldCheckMs));
        if (lock != nullptr)
            lock->lock();
        control.Reload();
    }
    counters.Add(&TScriptedPcmCounters::Blocked, -1);
}

// One open PCM of the plugin.
class TScriptedPcm {
public:
    TScriptedPcm(const std::string& control, snd_pcm_stream_t stream)
        : control_(control), counters_(control), capture_(stream == SND_PCM_STREAM_CAPTURE) {
        timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }
    ~TScriptedPcm() {
        if (timer_ >= 0)
            close(timer_);
        counters_.Add(&TScriptedPcmCounters::Closes);
    }
    TScriptedPcm(const TScriptedPcm&) = delete;
    TScriptedPcm& operator=(const TScriptedPcm&) = delete;

    snd_pcm_ioplug_t Io{};
    TControlFile control_;
    TCounterFile counters_;

    int Timer() const { return timer_; }

    int Start() {
        std::lock_guard lock(m_);
        counters_.Add(&TScriptedPcmCounters::Starts);
        Reload(NowNs());
        if (control_.Script().StartError != 0)
            return control_.Script().StartError;
        const std::int64_t now = NowNs();
        if (firstStartNs_ == 0)
            firstStartNs_ = now;
        running_ = true;
        starting_ = true;
        segmentNs_ = now;
        dueBase_ = hw_;
        Rearm(now);
        return 0;
    }
    int Stop() {
        std::lock_guard lock(m_);
        running_ = false;
        Rearm(NowNs());
        return 0;
    }
    int Prepare() {
        std::lock_guard lock(m_);
        running_ = false;
        xrun_ = faked_ = false;
        hw_ = appl_ = dueBase_ = 0;
        Rearm(NowNs());
        return 0;
    }
    void SetAvailMin(snd_pcm_uframes_t frames) {
        std::lock_guard lock(m_);
        availMin_ = std::max<snd_pcm_uframes_t>(frames, 1);
    }

    snd_pcm_sframes_t Pointer() {
        std::lock_guard lock(m_);
        counters_.Add(&TScriptedPcmCounters::Calls);
        const std::int64_t now = NowNs();
        Reload(now);
        Rearm(now);
        const std::uint64_t buffer = std::max<std::uint64_t>(Io.buffer_size, 1);
        if (const int err = ActiveError(now); err == -EPIPE || err == -ESTRPIPE) {
            // The answer of a server that has gone: an xrun once the stream runs. Prepare and
            // start still succeed; a write before the start fails in the transfer.
            if (running_ && !starting_)
                return err;
            starting_ = false;
            return static_cast<snd_pcm_sframes_t>(hw_ % buffer);
        } else if (err != 0) {
            // Any other error comes with the read or write: the device claims a frame to read
            // or room to write, so that the caller's call reaches the transfer. Once the error
            // is over the device is in an xrun, and a prepare starts it afresh.
            faked_ = true;
            return static_cast<snd_pcm_sframes_t>((capture_ ? std::max(hw_, appl_ + 1) : appl_) %
                                                  buffer);
        }
        if (faked_) {
            faked_ = false;
            Xrun();
        }
        Advance(now);
        if (xrun_)
            return -EPIPE;
        return static_cast<snd_pcm_sframes_t>(hw_ % buffer);
    }

    snd_pcm_sframes_t Transfer(const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                               snd_pcm_uframes_t size) {
        std::unique_lock lock(m_);
        counters_.Add(&TScriptedPcmCounters::Calls);
        Reload(NowNs());
        HoldWhile(
            control_, counters_, [](const TScript& s) { return s.Block; }, &lock);
        const std::int64_t now = NowNs();
        Reload(now);
        if (const int err = ActiveError(now); err != 0)
            return err;
        if (capture_) {
            for (snd_pcm_uframes_t i = 0; i < size; ++i, ++given_)
                for (unsigned c = 0; c < Io.channels; ++c) {
                    const snd_pcm_channel_area_t& a = areas[c];
                    auto* sample = reinterpret_cast<std::int16_t*>(
                        static_cast<char*>(a.addr) + (a.first + (offset + i) * a.step) / 8);
                    *sample = ScriptedPcmSample(given_, Io.channels, c);
                }
        }
        appl_ += size;
        counters_.Add(&TScriptedPcmCounters::Frames, static_cast<std::int64_t>(size));
        Advance(now);
        Rearm(now);
        return static_cast<snd_pcm_sframes_t>(size);
    }

    // The poll descriptor fired or was looked at: clears it, says whether the device is ready,
    // and sets it for the next time the device will be.
    int Revents(unsigned short* revents) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n = read(timer_, &expirations, sizeof expirations);
        std::lock_guard lock(m_);
        const std::int64_t now = NowNs();
        Reload(now);
        Advance(now);
        const bool ready = ReadyAt(now) <= now;
        const unsigned short io = capture_ ? POLLIN : POLLOUT;
        *revents = ready ? (ActiveError(now) != 0 || xrun_ ? io | POLLERR : io) : 0;
        Rearm(now);
        return 0;
    }

private:
    // Reads the control file again; a new script takes over the clock from now on.
    void Reload(std::int64_t now) {
        Advance(now); // what the old script has moved so far stands
        if (!control_.Reload())
            return;
        if (running_ && !xrun_) {
            dueBase_ = hw_;
            segmentNs_ = now;
        }
        Rearm(now);
    }

    int ActiveError(std::int64_t now) const {
        const TScript& s = control_.Script();
        if (s.Error == 0)
            return 0;
        if (s.ErrorFromOpen)
            return s.Error;
        return firstStartNs_ != 0 && s.ErrorSpan.Has(now - firstStartNs_) ? s.Error : 0;
    }

    // The ns in [a, b) the clock runs (outside every hold).
    std::int64_t RunningNs(std::int64_t a, std::int64_t b) const {
        std::int64_t ns = b - a;
        for (const TSpan& h : control_.Script().Holds) {
            const std::int64_t from = firstStartNs_ + h.From;
            const std::int64_t to = h.To == kNever ? kNever : firstStartNs_ + h.To;
            const std::int64_t overlap = std::min(b, to) - std::max(a, from);
            if (overlap > 0)
                ns -= overlap;
        }
        return ns;
    }
    // Frames the clock has moved since the last prepare, by `now`.
    std::uint64_t DueAt(std::int64_t now) const {
        const double frames = static_cast<double>(RunningNs(segmentNs_, now)) / kNsPerS * Io.rate *
                              control_.Script().Speed;
        return dueBase_ + static_cast<std::uint64_t>(std::max(0.0, frames));
    }
    // The first moment at which the clock has moved `frames` since the last prepare; kNever
    // when it never will under this script.
    std::int64_t TimeWhenDue(std::uint64_t frames) const {
        if (frames <= dueBase_)
            return segmentNs_;
        const double speed = control_.Script().Speed;
        if (speed <= 0 || Io.rate == 0)
            return kNever;
        double left =
            std::ceil(static_cast<double>(frames - dueBase_) * kNsPerS / (Io.rate * speed));
        std::int64_t t = segmentNs_;
        for (const TSpan& h : control_.Script().Holds) {
            const std::int64_t from = firstStartNs_ + h.From;
            const std::int64_t to = h.To == kNever ? kNever : firstStartNs_ + h.To;
            if (to <= t)
                continue;
            if (from > t) {
                if (left <= static_cast<double>(from - t))
                    return t + static_cast<std::int64_t>(left);
                left -= static_cast<double>(from - t);
            }
            if (to == kNever)
                return kNever;
            t = to;
        }
        return t + static_cast<std::int64_t>(left);
    }

    // Moves the device's clock up to `now`; an overrun or underrun stops it in an xrun.
    void Advance(std::int64_t now) {
        if (!running_ || xrun_ || Io.buffer_size == 0)
            return;
        const std::uint64_t due = DueAt(now);
        if (capture_) {
            hw_ = due;
            if (hw_ - appl_ >= Io.buffer_size)
                Xrun();
        } else if (due >= appl_) {
            hw_ = appl_;
            Xrun();
        } else {
            hw_ = due;
        }
    }
    void Xrun() {
        xrun_ = true;
        counters_.Add(&TScriptedPcmCounters::Xruns);
    }

    // When the device is next ready for its caller (frames to read, room to write, an error to
    // tell); kNever when it will not be by itself.
    std::int64_t ReadyAt(std::int64_t now) const {
        const TScript& s = control_.Script();
        if (ActiveError(now) != 0 || xrun_ || s.Block)
            return now;
        std::int64_t at = kNever;
        if (s.Error != 0 && !s.ErrorFromOpen && firstStartNs_ != 0 &&
            firstStartNs_ + s.ErrorSpan.From > now)
            at = firstStartNs_ + s.ErrorSpan.From;
        const std::uint64_t buffer = Io.buffer_size;
        if (capture_) {
            if (running_)
                at = std::min(at, hw_ - appl_ >= availMin_ ? now : TimeWhenDue(appl_ + availMin_));
        } else if (buffer - (appl_ - hw_) >= availMin_) {
            at = now;
        } else if (running_) {
            at = std::min(at, TimeWhenDue(appl_ + availMin_ - buffer));
        }
        return at;
    }
    void Rearm(std::int64_t now) {
        if (timer_ < 0)
            return;
        const std::int64_t at = ReadyAt(now);
        itimerspec spec{};
        if (at != kNever) {
            const std::int64_t when = std::max<std::int64_t>(at, 1); // zero would disarm it
            spec.it_value.tv_sec = static_cast<time_t>(when / 1000000000);
            spec.it_value.tv_nsec = static_cast<long>(when % 1000000000);
        }
        timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    const bool capture_;
    int timer_ = -1;
    std::mutex m_;
    bool running_ = false, xrun_ = false;
    bool starting_ = false; // ALSA asks the position as it starts: that query never fails
    bool faked_ = false;    // the position told was made up for an error: an xrun follows it
    std::int64_t firstStartNs_ = 0; // the first start since the open, 0: none yet
    std::int64_t segmentNs_ = 0;    // the clock runs under the present script from here
    std::uint64_t dueBase_ = 0;     // frames moved before segmentNs_ since the last prepare
    std::uint64_t hw_ = 0;          // frames the device has moved since the last prepare
    std::uint64_t appl_ = 0;        // frames the caller has moved since the last prepare
    std::uint64_t given_ = 0;       // capture frames given since the open (the pattern's count)
    snd_pcm_uframes_t availMin_ = 1;
};

TScriptedPcm* Of(snd_pcm_ioplug_t* io) {
    return static_cast<TScriptedPcm*>(io->private_data);
}

int CbStart(snd_pcm_ioplug_t* io) {
    return Of(io)->Start();
}
int CbStop(snd_pcm_ioplug_t* io) {
    return Of(io)->Stop();
}
snd_pcm_sframes_t CbPointer(snd_pcm_ioplug_t* io) {
    return Of(io)->Pointer();
}
snd_pcm_sframes_t CbTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                             snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    return Of(io)->Transfer(areas, offset, size);
}
int CbClose(snd_pcm_ioplug_t* io) {
    delete Of(io);
    return 0;
}
int CbPrepare(snd_pcm_ioplug_t* io) {
    return Of(io)->Prepare();
}
int CbSwParams(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params) {
    snd_pcm_uframes_t availMin = 1;
    snd_pcm_sw_params_get_avail_min(params, &availMin);
    Of(io)->SetAvailMin(availMin);
    return 0;
}
int CbPollRevents(snd_pcm_ioplug_t* io, struct pollfd*, unsigned int, unsigned short* revents) {
    return Of(io)->Revents(revents);
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = CbStart;
    c.stop = CbStop;
    c.pointer = CbPointer;
    c.transfer = CbTransfer;
    c.close = CbClose;
    c.prepare = CbPrepare;
    c.sw_params = CbSwParams;
    c.poll_revents = CbPollRevents;
    return c;
}();

// The formats and sizes the device takes: 16-bit interleaved frames of any usual rate.
int SetConstraints(snd_pcm_ioplug_t* io) {
    static const unsigned kAccess[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned kFormats[] = {SND_PCM_FORMAT_S16_LE};
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, kAccess);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, kFormats);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 22);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return err;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(rvv_scripted) {
    (void)root;
    std::string control;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* node = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(node, &id) < 0)
            continue;
        const std::string key = id;
        if (key == "comment" || key == "type" || key == "hint")
            continue;
        const char* value = nullptr;
        if (key == "control" && snd_config_get_string(node, &value) >= 0) {
            control = value;
            continue;
        }
        SNDERR("rvv_scripted: unknown field %s", id);
        return -EINVAL;
    }
    if (control.empty()) {
        SNDERR("rvv_scripted: no control file");
        return -EINVAL;
    }

    auto* pcm = new TScriptedPcm(control, stream);
    pcm->counters_.Add(&TScriptedPcmCounters::Opens);
    HoldWhile(
        pcm->control_, pcm->counters_, [](const TScript& s) { return s.OpenBlock; }, nullptr);
    pcm->counters_.Add(&TScriptedPcmCounters::OpensDone);
    snd_pcm_ioplug_t& io = pcm->Io;
    io.version = SND_PCM_IOPLUG_VERSION;
    io.name = "Scripted test PCM";
    io.poll_fd = pcm->Timer();
    io.poll_events = POLLIN; // a timer descriptor is readable when it fires
    io.mmap_rw = 0;
    io.callback = &kCallbacks;
    io.private_data = pcm;
    int err = pcm->Timer() >= 0 ? snd_pcm_ioplug_create(&io, name, stream, mode) : -errno;
    if (err < 0) {
        delete pcm;
        return err;
    }
    err = SetConstraints(&io);
    if (err < 0) {
        snd_pcm_ioplug_delete(&io); // closes, which deletes the device
        return err;
    }
    *pcmp = io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(rvv_scripted)

} // extern "C"
