/*
 * Runs TThread objects on a pool of detached threads and carries Synchronize calls to the main
 * thread as posted events. Resume hands the object to TThreadRunner, whose Loop calls Run, which
 * calls Execute and DoTerminate, then either deletes the object or marks it finished and wakes
 * WaitFor. Synchronize wraps the call in a shared TSyncCall, posts a TSyncEvent to the registered
 * TSyncDispatcher, and blocks until the event has run or was destroyed unrun. A global count of
 * live objects, raised in the constructor and lowered in the destructor, backs WaitForAll and
 * LiveCount.
 */
#include "platform/app/tthread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/app/sync_dispatcher.h"

namespace {

// Counts TThread objects that were constructed and not yet destroyed, whether started or not;
// WaitForAll waits on g_liveCv for it to reach zero.
std::mutex g_liveMutex;
std::condition_variable g_liveCv;
int g_live = 0;

// One synchronised call: the worker waits on it until the main thread ran it, or until the
// event is discarded unrun (its receiver or the application went away).
struct TSyncCall {
    std::function<void()> fn;
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;

    // Both flags are set under the lock before the notify, so the worker waiting in Synchronize
    // reads ran together with finished.
    void Finish(bool didRun) {
        std::lock_guard lock(m);
        finished = true;
        ran = didRun;
        cv.notify_all();
    }
};

class TSyncEvent : public QEvent {
public:
    explicit TSyncEvent(std::shared_ptr<TSyncCall> c) : QEvent(Type()), call(std::move(c)) {}
    // An event Qt destroys without delivering it, as removePostedEvents does, still releases its
    // worker, with false.
    ~TSyncEvent() override {
        if (!handled)
            call->Finish(false);
    }
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void Run() {
        handled = true;
        // Finish runs from a destructor, so the worker is released even when fn throws.
        struct Done {
            TSyncCall* c;
            ~Done() { c->Finish(true); }
        } done{call.get()};
        call->fn();
    }
    std::shared_ptr<TSyncCall> call;
    bool handled = false;
};

std::mutex g_dispatcherMutex;
TSyncDispatcher* g_dispatcher = nullptr;

} // namespace

TSyncDispatcher::TSyncDispatcher() {
    std::lock_guard lock(g_dispatcherMutex);
    g_dispatcher = this;
}

TSyncDispatcher::~TSyncDispatcher() {
    {
        std::lock_guard lock(g_dispatcherMutex);
        if (g_dispatcher == this)
            g_dispatcher = nullptr;
    }
    // Pending calls are discarded: their workers are released unrun.
    QCoreApplication::removePostedEvents(this, TSyncEvent::Type());
}

bool TSyncDispatcher::event(QEvent* e) {
    if (e->type() != TSyncEvent::Type())
        return QObject::event(e);
    static_cast<TSyncEvent*>(e)->Run();
    return true;
}

// The threads Execute runs on: idle ones wait for the next object (at most kIdle, then end);
// when none is idle a new one starts.
struct TThreadRunner {
    static constexpr auto kIdle = std::chrono::seconds(10);
    std::mutex m;
    std::condition_variable cv;
    std::deque<TThread*> work;
    std::size_t idle = 0;

    static TThreadRunner& Get() {
        static auto* runner = new TThreadRunner; // lives as long as the process
        return *runner;
    }
    void Submit(TThread* t) {
        std::lock_guard lock(m);
        work.push_back(t);
        // Starts a thread only when the idle threads cannot cover the queue: with 1 idle and the
        // queue now 1 long, one is woken; with 1 idle and 2 queued, a new thread starts.
        if (idle >= work.size())
            cv.notify_one();
        else
            std::thread([this] { Loop(); }).detach();
    }
    void Loop() {
        std::unique_lock lock(m);
        for (;;) {
            ++idle;
            // Waits at most kIdle for work; a thread that gets none in that time ends, so the pool
            // shrinks again after a burst.
            const bool got = cv.wait_for(lock, kIdle, [&] { return !work.empty(); });
            --idle;
            if (!got)
                return;
            TThread* t = work.front();
            work.pop_front();
            // The lock is dropped while the object runs, so Submit and the other runners are not
            // held up by Execute.
            lock.unlock();
            TThread::Run(t);
            lock.lock();
        }
    }
};

TThread::TThread() {
    std::lock_guard lock(g_liveMutex);
    ++g_live;
}

TThread::~TThread() {
    WaitFor();
    std::lock_guard lock(g_liveMutex);
    --g_live;
    g_liveCv.notify_all();
}

void TThread::Resume() {
    if (started_)
        return;
    started_ = true;
    TThreadRunner::Get().Submit(this);
}

void TThread::Run(TThread* self) {
    self->Execute();
    self->DoTerminate();
    // A self-freeing object is deleted here and never signals cv_; WaitFor returns at once for
    // such an object instead.
    if (self->FreeOnTerminate) {
        {
            std::lock_guard lock(self->m_);
            self->finished_ = true;
        }
        delete self;
        return;
    }
    std::lock_guard lock(self->m_);
    self->finished_ = true;
    self->cv_.notify_all();
}

void TThread::WaitFor() {
    std::unique_lock lock(m_);
    if (!started_ || FreeOnTerminate)
        return;
    cv_.wait(lock, [&] { return finished_; });
}

bool TThread::Finished() const {
    std::lock_guard lock(m_);
    return finished_;
}

bool TThread::Synchronize(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    // In the main thread the call runs directly, since posting and then waiting there would block
    // the very loop that must deliver the event.
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<TSyncCall>();
    call->fn = fn;
    {
        // Posting under g_dispatcherMutex means the dispatcher cannot clear itself and remove its
        // events between the check and the post, so each posted event is either run or discarded
        // unrun.
        std::lock_guard lock(g_dispatcherMutex);
        if (g_dispatcher == nullptr)
            return false;
        QCoreApplication::postEvent(g_dispatcher, new TSyncEvent(call));
    }
    std::unique_lock lock(call->m);
    call->cv.wait(lock, [&] { return call->finished; });
    return call->ran;
}

bool TThread::WaitForAll(std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_liveMutex);
    return g_liveCv.wait_for(lock, timeout, [] { return g_live == 0; });
}

int TThread::LiveCount() {
    std::lock_guard lock(g_liveMutex);
    return g_live;
}
