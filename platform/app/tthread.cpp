#include "platform/app/tthread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/app/sync_dispatcher.h"

namespace {

std::mutex g_liveMutex;
std::condition_variable g_liveCv;
int g_live = 0;

// One synchronised call: the worker waits on it until the main thread ran it, or until the
// event is discarded unrun (its receiver or the application went away).
struct SyncCall {
    std::function<void()> fn;
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;

    void Finish(bool didRun) {
        std::lock_guard lock(m);
        finished = true;
        ran = didRun;
        cv.notify_all();
    }
};

class SyncEvent : public QEvent {
public:
    explicit SyncEvent(std::shared_ptr<SyncCall> c) : QEvent(Type()), call(std::move(c)) {}
    ~SyncEvent() override {
        if (!handled)
            call->Finish(false);
    }
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void Run() {
        handled = true;
        struct Done {
            SyncCall* c;
            ~Done() { c->Finish(true); }
        } done{call.get()};
        call->fn();
    }
    std::shared_ptr<SyncCall> call;
    bool handled = false;
};

std::mutex g_dispatcherMutex;
SyncDispatcher* g_dispatcher = nullptr;

} // namespace

SyncDispatcher::SyncDispatcher() {
    std::lock_guard lock(g_dispatcherMutex);
    g_dispatcher = this;
}

SyncDispatcher::~SyncDispatcher() {
    {
        std::lock_guard lock(g_dispatcherMutex);
        if (g_dispatcher == this)
            g_dispatcher = nullptr;
    }
    // Pending calls are discarded: their workers are released unrun.
    QCoreApplication::removePostedEvents(this, SyncEvent::Type());
}

bool SyncDispatcher::event(QEvent* e) {
    if (e->type() != SyncEvent::Type())
        return QObject::event(e);
    static_cast<SyncEvent*>(e)->Run();
    return true;
}

TThread::TThread() {
    std::lock_guard lock(g_liveMutex);
    ++g_live;
}

TThread::~TThread() {
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    std::lock_guard lock(g_liveMutex);
    --g_live;
    g_liveCv.notify_all();
}

void TThread::Resume() {
    if (started_)
        return;
    started_ = true;
    // The new thread may end (and free the object) at once: it waits until thread_ is stored.
    std::lock_guard lock(startMutex_);
    thread_ = std::thread(&TThread::Run, this);
}

void TThread::Run(TThread* self) {
    { std::lock_guard lock(self->startMutex_); }
    self->Execute();
    self->DoTerminate();
    if (self->FreeOnTerminate)
        delete self;
}

void TThread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool TThread::Synchronize(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<SyncCall>();
    call->fn = fn;
    {
        std::lock_guard lock(g_dispatcherMutex);
        if (g_dispatcher == nullptr)
            return false;
        QCoreApplication::postEvent(g_dispatcher, new SyncEvent(call));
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
