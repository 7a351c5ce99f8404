/*
 * Runs submitted work on a fixed set of threads that share one locked queue, and refuses work when
 * the queue is full or stopping has begun.
 */
#include "render_pool.h"

namespace web {

RenderPool::RenderPool(int threads, int queueLimit) : queueLimit_(static_cast<std::size_t>(queueLimit)) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { loop(); });
}

RenderPool::~RenderPool() {
    stop();
}

bool RenderPool::submit(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= queueLimit_)
            return false;
        queue_.push_back(std::move(work));
    }
    ready_.notify_one();
    return true;
}

void RenderPool::stop() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty())
            return;
        stopping_ = true;
    }
    ready_.notify_all();
    // Joined without the lock, since the workers need it to take what is still queued.
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

void RenderPool::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping alone does not end a worker; it leaves only once the queue is empty.
            if (queue_.empty())
                return; // stopping, and nothing left
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so other workers and submit can go on meanwhile.
        work();
    }
}

} // namespace web
