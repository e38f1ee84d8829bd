// One thread that runs jobs one at a time, in the order they were posted. The window uses it so
// that commands never overlap and never block the event loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvek {

class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();  // runs the jobs already posted, then joins
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);

    // Stops the thread after the running job; the jobs still waiting run first unless dropped.
    // Later posts are ignored.
    void finish(bool drop_waiting = false);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sorvek
