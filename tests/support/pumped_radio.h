// The simulated radio on a pseudo-terminal, serviced from the event loop.
#pragma once

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/serial/serial_port.h"
#include "radio/serial_link.h"
#include "tests/support/machine_pace.h"
#include "tests/support/scripted_serial_host.h"
#include "tools/simradio/sim_radio.h"

// The simulated radio, answering whenever the event loop runs (a nested pump included).
struct PumpedRadio {
    std::unique_ptr<TScriptedSerialHost> host; // the form's host, opening the pseudo-terminal
    TSimRadio sim;
    QTimer timer;
    PumpedRadio() {
        QObject::connect(&timer, &QTimer::timeout, [this] { sim.Service(0); });
        timer.start(2);
    }
    // Opens the form's link on the simulator's pseudo-terminal (not a listed port, so opened
    // directly); true when the port is open.
    template <class Form> bool Connect(Form& form) {
        host = std::make_unique<TScriptedSerialHost>(*form.Link.Host);
        host->Opener = OpenTermiosPort;
        form.Link.Host = host.get();
        form.ComOpen = OpenSerial(form, form.Link, sim.SlavePath());
        return form.ComOpen;
    }
    // Services until `lines` command lines have come: a second, stretched to the build and the
    // machine's load (a loaded scheduler may keep the writer from running for a while).
    void AwaitLines(std::size_t lines) {
        TPacedDeadline deadline(std::chrono::seconds(1));
        while (sim.Lines().size() < lines && !deadline.Passed())
            sim.Service(2);
    }
};
