/*
 * Runs posted jobs on one thread, fed through a queue that the mutex guards together with the stop
 * flag. post appends and wakes the loop; finish sets the flag and joins; the loop leaves only when
 * it is stopping and the queue is empty.
 */
#include "common/serial_worker.h"

namespace sorvek {

SerialWorker::SerialWorker() : thread_([this] { loop(); }) {}

SerialWorker::~SerialWorker() { finish(); }

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialWorker::finish(bool drop_waiting) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (drop_waiting) jobs_.clear();
    }
    wake_.notify_one();
    // A job that calls finish runs on this thread, which cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void SerialWorker::loop() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so a job may post further jobs.
        job();
    }
}

}  // namespace sorvek
