/*
 * Runs a simulated radio over a pseudo-terminal. The constructor opens and unlocks the master side
 * and records the slave's path. Each Service call reads the bytes that arrived, splits them into
 * CR-ended lines and passes each line to HandleLine. HandleLine takes the next scripted action, or
 * the default "OK" answer, updates the model through Apply and queues echo and reply bytes, each
 * tagged with the service count at which it is due. Flush writes the due items, so delays and
 * split replies unfold over successive services.
 */
#include "tools/simradio/sim_radio.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool AllDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Accepts only a line that is exactly the prefix plus `digits` characters, all of them digits. For
// example, "AL~RW_RFG02" with prefix "AL~RW_RFG0" and 1 digit yields arg "2".
bool TakeArg(const std::string& line, const char* prefix, std::size_t digits, std::string& arg) {
    const std::size_t n = std::strlen(prefix);
    if (line.size() != n + digits || line.compare(0, n, prefix) != 0)
        return false;
    arg = line.substr(n);
    return AllDigits(arg);
}

} // namespace

TSimRadio::TSimRadio() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        return;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = std::string("ptsname: ") + std::strerror(errno);
        ::close(master_);
        master_ = -1;
        return;
    }
    slave_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TSimRadio::~TSimRadio() {
    Hangup();
}

void TSimRadio::Hangup() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

int TSimRadio::Service(int waitMs) {
    if (master_ < 0)
        return 0;
    // The counter advances on every call, even one that reads nothing. Queued items fall due by
    // this count, so a caller waiting for a delayed reply must keep calling Service.
    ++services_;
    if (waitMs > 0) {
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, waitMs);
        // With no program on the slave side the master reports a hang-up at once; rest anyway.
        if (r > 0 && !(p.revents & POLLIN))
            ::usleep(static_cast<useconds_t>(waitMs) * 1000);
    }
    int handled = 0;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break; // EAGAIN: nothing more; EIO: no program on the slave side
        raw_.append(buf, static_cast<std::size_t>(n));
        // Only CR ends a line, and LF bytes are dropped. Once a partial line holds 4096 bytes,
        // further characters are discarded until the next CR.
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\r') {
                HandleLine(partial_);
                partial_.clear();
                ++handled;
            } else if (c != '\n' && partial_.size() < 4096) {
                partial_.push_back(c);
            }
        }
    }
    Flush();
    return handled;
}

void TSimRadio::HandleLine(const std::string& line) {
    lines_.push_back(line);
    TSimAction act;
    const bool scripted = !script_.empty();
    if (scripted) {
        act = std::move(script_.front());
        script_.pop_front();
    }
    const std::string echo = line + "\r\n";
    // The radio carries out a command it knows and acknowledges; unscripted, it refuses
    // ("NG") what it does not know.
    if ((act.kind == TSimAction::Answer || act.kind == TSimAction::Split) && act.text == "OK") {
        // Apply runs only when the reply would be "OK". A scripted "OK" stays "OK" even for an
        // unknown command, and a scripted reply other than "OK" leaves the model unchanged.
        if (!Apply(line) && !scripted)
            act.text = "NG";
    }
    const std::string reply = act.text + "\r\n";
    switch (act.kind) {
    case TSimAction::Answer:
        Queue(services_, echo);
        Queue(services_ + act.delay, reply);
        break;
    case TSimAction::Silence:
        break;
    case TSimAction::EchoOnly:
        Queue(services_, echo);
        break;
    case TSimAction::Split: {
        const std::string all = echo + reply;
        const std::size_t count = static_cast<std::size_t>(act.parts > 0 ? act.parts : 1);
        // Ceiling division spreads echo plus reply evenly. For example, "AL~RS_TUN\r\nOK\r\n" is
        // 15 bytes; with 3 parts the size is 5, and the three 5-byte writes fall due at services_,
        // +1 and +2.
        const std::size_t size = (all.size() + count - 1) / count;
        for (std::size_t i = 0; i * size < all.size(); ++i)
            Queue(services_ + static_cast<std::int64_t>(i), all.substr(i * size, size));
        break;
    }
    case TSimAction::Bytes:
        Queue(services_, act.text);
        break;
    }
}

bool TSimRadio::Apply(const std::string& line) {
    std::string arg;
    if (TakeArg(line, "AL~RW_RXF", 8, arg)) {
        model_.dial = std::atoi(arg.c_str());
    } else if (TakeArg(line, "AL~RW_RFG0", 1, arg) && arg[0] <= '3') {
        model_.rfGain = arg[0] - '0';
    } else if (TakeArg(line, "AL~RW_RFM", 2, arg) &&
               (arg == "00" || arg == "01" || arg == "02" || arg == "04" || arg == "05")) {
        model_.mode = arg;
    } else if (TakeArg(line, "AL~RW_PWR0", 1, arg) && arg[0] <= '2') {
        model_.power = arg[0] - '0';
    } else if (line == "AL~RW_PTT01") {
        model_.ptt = true;
    } else if (line == "AL~RW_PTT00") {
        model_.ptt = false;
    } else if (line == "AL~RS_TUN") {
        ++model_.tunerRuns;
    } else {
        return false;
    }
    return true;
}

void TSimRadio::Queue(std::int64_t at, std::string bytes) {
    outbox_.push_back({at, std::move(bytes)});
}

void TSimRadio::Flush() {
    // Items go out strictly in queue order. An item that is already due waits behind an earlier
    // item whose count has not been reached.
    while (master_ >= 0 && !outbox_.empty() && outbox_.front().at <= services_) {
        const std::string& b = outbox_.front().bytes;
        std::size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(master_, b.data() + done, b.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                // If the slave side accepts nothing within one second, the rest of this item is
                // dropped and the item is still popped.
                if (::poll(&p, 1, 1000) <= 0)
                    break;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        outbox_.pop_front();
    }
}
