#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace web {

// A fixed number of threads that make sheets, with a bounded queue in front:
// work beyond what the threads and the queue hold is refused at once (the
// caller answers 503), so a burst costs neither unbounded memory nor
// unbounded waiting.
class RenderPool {
public:
    RenderPool(int threads, int queueLimit);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    // Runs `work` on a worker; false when the queue is full (nothing runs).
    // `work` must not throw.
    bool submit(std::function<void()> work);
    // Lets the queued work finish, then ends the threads.
    void stop();

    int threads() const { return static_cast<int>(threads_.size()); }

private:
    void loop();

    const std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Runs `work` on the pool and waits for its result; nullopt when the pool
// refused it.
template <typename Result> std::optional<Result> runOn(RenderPool& pool, std::function<Result()> work) {
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    if (!pool.submit([task] { (*task)(); }))
        return std::nullopt;
    return result.get();
}

} // namespace web
