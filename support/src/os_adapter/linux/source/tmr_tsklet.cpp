// Tasklet queues: requests from any thread, run by the timer thread before it processes the next ticks; a
// request wakes the thread when it idles.
#include <cstdlib>

#include "tmr_internal.h"

namespace kelto_os::timer {

// Keeps a linked list of heap nodes under lock_, head_ and tail_ both null when it is empty;
// requests join at either end, and invokeAll detaches the whole list, then runs and frees each
// node.
int TaskletQueue::invokeLater(TaskletFunc func, void* argument) {
    auto* n = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (n == nullptr) {
        return 12;
    }
    *n = Node{func, argument, nullptr};
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (tail_ == nullptr) {
            head_ = tail_ = n;
        } else {
            tail_->next = n;
            tail_ = n;
        }
    }
    wakeTimerThread();
    return 0;
}

int TaskletQueue::invokeFirst(TaskletFunc func, void* argument) {
    auto* n = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (n == nullptr) {
        return 12;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        *n = Node{func, argument, head_};
        head_ = n;
        // Without this, a later invokeLater would find tail_ null and overwrite head_, losing this
        // node.
        if (tail_ == nullptr) {
            tail_ = n;
        }
    }
    wakeTimerThread();
    return 0;
}

bool TaskletQueue::empty() {
    std::lock_guard<std::mutex> guard(lock_);
    return head_ == nullptr;
}

void TaskletQueue::invokeAll() {
    Node* batch;
    {
        std::lock_guard<std::mutex> guard(lock_);
        batch = head_;
        // Detached under the lock but run outside it, so a func may queue more without deadlock;
        // those wait for the next invokeAll.
        head_ = tail_ = nullptr;
    }
    while (batch != nullptr) {
        Node* n = batch;
        batch = n->next;
        n->func(n->argument);
        std::free(n);
    }
}

}  // namespace kelto_os::timer
