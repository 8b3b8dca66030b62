// Work on a thread of its own: it runs off the caller's thread, what it
// throws comes back to the thread that finishes it, and the end hook runs on
// the worker after the work, whether it returned or threw.
#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace razezi {
namespace {

TEST(WorkerThread, RunsTheWorkOffTheCallersThreadThenTheEndHookOnTheWorker) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id workThread, endThread;
  std::string order;
  WorkerThread worker(
      [&] {
        workThread = std::this_thread::get_id();
        order += "work ";
      },
      [&] {
        endThread = std::this_thread::get_id();
        order += "ended";
      });
  worker.finish();

  EXPECT_NE(workThread, caller);
  EXPECT_EQ(endThread, workThread);
  EXPECT_EQ(order, "work ended");
}

TEST(WorkerThread, FinishRethrowsWhatTheWorkThrewAfterTheEndHook) {
  bool ended = false;
  WorkerThread worker([] { throw std::runtime_error("Disk full"); }, [&] { ended = true; });
  try {
    worker.finish();
    ADD_FAILURE() << "nothing was rethrown";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Disk full");
  }
  EXPECT_TRUE(ended);
}

TEST(WorkerThread, JoinWaitsWithoutRethrowingAndFinishThenRethrows) {
  std::atomic<bool> done{false};
  WorkerThread worker([&] {
    done = true;
    throw std::logic_error("late");
  });
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_THROW(worker.finish(), std::logic_error);
  EXPECT_NO_THROW(worker.finish()) << "a failure is rethrown once";
}

TEST(WorkerThread, EndingWithoutFinishWaitsForTheWorkAndDropsItsFailure) {
  std::atomic<bool> done{false};
  {
    WorkerThread worker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = true;
      throw std::runtime_error("dropped");
    });
  }
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace razezi
