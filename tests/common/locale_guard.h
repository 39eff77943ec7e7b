// Switches the C locale to a German one (decimal comma) for the life of the object, so
// a test can show that number texts do not follow the user's locale.
//
// When the machine has no compiled German locale, one is built once with localedef into the
// build tree and used through LOCPATH; the system is not changed.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class GermanLocale {
public:
    GermanLocale() {
        old_ = std::setlocale(LC_ALL, nullptr);
        active_ = TrySet() || (BuildLocal() && TrySet());
    }
    ~GermanLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // False when no German locale could be had (no locale sources on the machine).
    bool Active() const { return active_; }

private:
    static constexpr const char* kName = "de_DE.UTF-8";

    static bool TrySet() {
        for (const char* name : {kName, "de_DE.utf8", "de_DE", "de_DE@euro"})
            if (std::setlocale(LC_ALL, name) != nullptr)
                return true;
        return false;
    }

    static bool BuildLocal() {
        namespace fs = std::filesystem;
        const fs::path root = fs::path(RVV_BINARY_DIR) / "test-locale";
        const fs::path target = root / kName;
        std::error_code ec;
        if (!fs::exists(target / "LC_NUMERIC", ec)) {
            // Built under a private name, then moved into place: tests run in parallel.
            const fs::path tmp = root / ("build." + std::to_string(getpid()));
            fs::create_directories(tmp, ec);
            const std::string cmd =
                "localedef -i de_DE -f UTF-8 '" + (tmp / kName).string() + "' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0)
                fs::rename(tmp / kName, target, ec);
            fs::remove_all(tmp, ec);
        }
        if (!fs::exists(target / "LC_NUMERIC", ec))
            return false;
        setenv("LOCPATH", root.c_str(), 1);
        return true;
    }

    std::string old_;
    bool active_ = false;
};
