// One TApplication for a whole test program, made on first use and ended after the last test;
// and a bounded event pump for waits.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/app/application.h"
#include "tests/support/machine_pace.h"

inline TApplication& TestApp() {
    static int argc = 1;
    static char name[] = "rvv-test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<TApplication> app;
    if (!app) {
        app = std::make_unique<TApplication>(argc, argv, "RV-Test");
        struct End : ::testing::Environment {
            void TearDown() override { app.reset(); }
        };
        ::testing::AddGlobalTestEnvironment(new End);
    }
    return *app;
}

// Pumps events until `done` holds or `timeout` passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        TApplication::ProcessMessages();
    }
    return true;
}

// Under a window manager (the xcb platform) a window's frame comes some time after the window
// is shown: waits for it (3 s, stretched to the build and the machine's load), then lets the
// manager's moves arrive. On the offscreen platform the frame is there at once.
inline void WaitForTheFrame(const QWidget& w) {
    if (QGuiApplication::platformName() != "xcb")
        return;
    PumpUntil([&] { return w.frameGeometry() != w.geometry(); },
              TPacedDeadline(std::chrono::seconds(3)).Bound());
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
}
