#include "platform/app/tthread.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <thread>

#include "platform/app/notifier.h"
#include "tests/support/test_application.h"

namespace {

struct Probe : TThread {
    std::function<void()> body;
    std::atomic<bool>* destroyed = nullptr;
    std::atomic<bool> ran{false};
    ~Probe() override {
        if (destroyed != nullptr)
            *destroyed = true;
    }
    void Execute() override {
        ran = true;
        if (body)
            body();
    }
};

TEST(TThread, StartsOnlyWhenResumedAndFreesItselfWhenAsked) {
    TestApp();
    std::atomic<bool> destroyed{false};
    auto* t = new Probe;
    t->destroyed = &destroyed;
    t->FreeOnTerminate = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(t->ran);
    t->Resume();
    EXPECT_TRUE(PumpUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(2)));
}

TEST(TThread, SynchronizeRunsInTheMainThreadAndWaitsForIt) {
    TestApp();
    const auto mainId = std::this_thread::get_id();
    std::thread::id ranOn;
    bool afterCall = false;
    bool sawResult = false;
    Probe t;
    t.body = [&] {
        const bool ran = TThread::Synchronize([&] { ranOn = std::this_thread::get_id(); });
        sawResult = ran && ranOn == mainId; // the call has finished when Synchronize returns
        afterCall = true;
    };
    t.Resume();
    EXPECT_TRUE(PumpUntil([&] { return ranOn == mainId; }));
    t.WaitFor();
    EXPECT_TRUE(afterCall);
    EXPECT_TRUE(sawResult);
}

// Calls from many threads reach the main thread inside a handler that pumps, and inside a
// modal message box: waits and modal dialogs must not stop the block loop.
TEST(TThread, SynchronizedCallsRunInsideNestedPumpsAndModalBoxes) {
    TestApp();
    std::atomic<int> calls{0};
    auto fire = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto* t = new Probe;
            t->FreeOnTerminate = true;
            t->body = [&] { TThread::Synchronize([&] { ++calls; }); };
            t->Resume();
        }
    };
    // Nested pump.
    bool nestedDone = false;
    TThread::Synchronize([&] {}); // main thread: runs at once
    fire(5);
    QTimer::singleShot(0, [&] { nestedDone = PumpUntil([&] { return calls == 5; }); });
    EXPECT_TRUE(PumpUntil([&] { return nestedDone; }));

    // Modal box: the calls arrive while it is open; the box is closed once they all ran.
    int seenInBox = -1;
    QTimer::singleShot(0, [&] {
        fire(5);
        auto* poll = new QTimer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        QObject::connect(poll, &QTimer::timeout, [&, poll, deadline] {
            if (calls < 10 && std::chrono::steady_clock::now() < deadline)
                return;
            if (QWidget* box = QApplication::activeModalWidget()) {
                seenInBox = calls;
                box->close();
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(5);
    });
    TQtNotifier().Error("Waiting");
    EXPECT_EQ(seenInBox, 10);
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(2)));
}

} // namespace
