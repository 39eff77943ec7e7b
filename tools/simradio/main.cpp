// simradio: a simulated radio for trying rvvesk without one. Prints the pseudo-terminal path
// to save as the port (ComNoStr in rvvesk.ini: rvvesk then lists and opens it), then echoes
// every command line and answers "OK" until interrupted.
#include <csignal>
#include <cstdio>

#include "tools/simradio/sim_radio.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
} // namespace

int main() {
    TSimRadio radio;
    if (!radio.Ok()) {
        std::fprintf(stderr, "simradio: %s\n", radio.Error().c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("%s\n", radio.SlavePath().c_str());
    std::fflush(stdout);
    std::size_t shown = 0;
    while (!g_stop) {
        radio.Service(100);
        for (; shown < radio.Lines().size(); ++shown) {
            std::printf("RX:%s\n", radio.Lines()[shown].c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
