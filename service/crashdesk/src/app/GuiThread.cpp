#include "GuiThread.h"

#include <deque>
#include <future>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace {

class GuiRunner : public QObject {
public:
    struct Request {
        std::function<void()> task;
        std::promise<void> done;
    };
    static GuiRunner*& instance() {
        static GuiRunner* runner = nullptr;
        return runner;
    }
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    std::deque<std::shared_ptr<Request>> requests;

protected:
    // A task may run a modal loop, which delivers the next wake-up: that request then runs nested in it.
    void customEvent(QEvent*) override {
        for (;;) {
            std::shared_ptr<Request> request;
            {
                std::lock_guard<std::mutex> guard(lock());
                if (requests.empty()) return;
                request = requests.front();
                requests.pop_front();
            }
            request->task();
            request->done.set_value();
        }
    }
};

bool onGuiThread(QCoreApplication* app) { return QThread::currentThread() == app->thread(); }

}  // namespace

void PrepareGuiThread() {
    auto* app = QCoreApplication::instance();
    if (!app || !onGuiThread(app)) return;
    std::lock_guard<std::mutex> guard(GuiRunner::lock());
    if (!GuiRunner::instance()) GuiRunner::instance() = new GuiRunner();
}

bool RunOnGuiThread(const std::function<void()>& task) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    if (onGuiThread(app)) {
        task();
        return true;
    }
    auto request = std::make_shared<GuiRunner::Request>();
    request->task = task;
    std::future<void> done = request->done.get_future();
    {
        std::lock_guard<std::mutex> guard(GuiRunner::lock());
        GuiRunner* runner = GuiRunner::instance();
        if (!runner) return false;
        runner->requests.push_back(request);
        QCoreApplication::postEvent(runner, new QEvent(QEvent::User));
    }
    done.wait();
    return true;
}
