// A thread object: created suspended, started by Resume, optionally freed by itself when Execute
// ends, and able to run a call in the main thread with Synchronize. Execute runs on a thread of a
// small pool that grows as needed, so a short-lived object per sound block costs no thread
// creation. The synchronised call is a queued
// event, so it is delivered by every event loop of the main thread: the application's, a nested
// ProcessMessages pump, a modal box.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TThread {
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts Execute on its own thread; only the first call counts.
    void Resume();
    // Asks Execute to end; Execute looks at Terminated().
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Waits until Execute has ended (not for free-on-terminate objects, which are gone then).
    void WaitFor();
    bool Finished() const;

    // When set before Resume, the object deletes itself after Execute and DoTerminate.
    bool FreeOnTerminate = false;

    // Runs `fn` in the main thread and waits until it ran; true when it ran. In the main thread
    // itself `fn` runs at once. When the application goes away before the call is delivered,
    // the call is dropped and false is returned.
    static bool Synchronize(const std::function<void()>& fn);

    // Waits until every thread object has ended, at most `timeout`; true when none is left.
    static bool WaitForAll(std::chrono::milliseconds timeout);
    static int LiveCount();

protected:
    virtual void Execute() = 0;
    virtual void DoTerminate() {}

private:
    friend struct TThreadRunner;
    static void Run(TThread* self);

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool finished_ = false;
    std::atomic<bool> terminated_{false};
    bool started_ = false;
};
