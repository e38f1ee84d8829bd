#include "common/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace sorvek {
namespace {

TEST(SerialWorker, RunsJobsOneAtATimeInArrivalOrderOnOneThread) {
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        SerialWorker worker;
        for (int i = 0; i < 200; ++i) {
            worker.post([&, i] {
                if (running.fetch_add(1) != 0) overlapped = true;
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                running.fetch_sub(1);
            });
        }
    }  // the destructor runs what was posted
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_FALSE(overlapped);
}

TEST(SerialWorker, FinishingWithDropLetsTheRunningJobEndAndDropsTheWaitingOnes) {
    std::vector<int> ran;
    {
        SerialWorker worker;
        std::promise<void> queued;
        auto ready = queued.get_future().share();
        worker.post([&] {
            ready.wait();            // job 2 is waiting behind this one
            worker.finish(true);     // as the window does when it has closed
            ran.push_back(1);
        });
        worker.post([&] { ran.push_back(2); });
        queued.set_value();
        worker.finish();  // joins after the running job
        worker.post([&] { ran.push_back(3); });  // ignored after finish
    }
    EXPECT_EQ(ran, std::vector<int>{1});
}

}  // namespace
}  // namespace sorvek
