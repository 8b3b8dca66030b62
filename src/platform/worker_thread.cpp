/*
 * Runs the work on a thread of its own and stores what it throws; finish() joins before reading
 * that, then rethrows it on the caller's thread.
 */
#include "platform/worker_thread.h"

#include <utility>

namespace razezi {

WorkerThread::WorkerThread(std::function<void()> work, std::function<void()> ended)
    : work_(std::move(work)), ended_(std::move(ended)), thread_([this] {
        try {
          work_();
        } catch (...) {
          failure_ = std::current_exception();
        }
        if (ended_) ended_();
      }) {}

WorkerThread::~WorkerThread() { join(); }

void WorkerThread::join() {
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::finish() {
  join();
  // exchange empties the slot, so a second finish() throws nothing.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace razezi
