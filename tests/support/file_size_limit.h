// A file-size limit stands for a full disk, for root as well: writes beyond it fail as on a full
// file system (EFBIG), and the signal the kernel sends for them is ignored while the limit holds,
// as the programs ignore it from the start of main() (IgnoreWriteSignals). That the programs
// survive the signal itself is shown by tests/apps, which start them with it at its default.
// When stderr is a file (a test capturing it), a message past the limit fails too: std::cerr is
// made usable again when the limit goes.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <iostream>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        std::cerr.clear();
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};
