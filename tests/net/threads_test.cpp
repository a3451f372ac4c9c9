#include "net/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

class ThreadMutexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateThreadMutex(&mutex_), 0); }
  void TearDown() override { DestroyThreadMutex(&mutex_); }

  // The result of one operation run on another thread.
  template <typename Op>
  int OnOtherThread(Op op) {
    int result = -1;
    std::thread t([&] { result = op(&mutex_); });
    t.join();
    return result;
  }

  ThreadMutex* mutex_ = nullptr;
};

// Whether the thread of this process with that id is asleep in the kernel (waiting, as on a lock
// that someone else holds).
bool Asleep(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::stringstream text;
  text << stat.rdbuf();
  const std::string line = text.str();
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

uint32_t ReturnArgument(void* argument) { return uint32_t(reinterpret_cast<uintptr_t>(argument)); }

std::atomic<int> g_ran{0};
uint32_t CountRun(void*) {
  ++g_ran;
  return 0;
}

}  // namespace

TEST_F(ThreadMutexTest, LockingTwiceHoldsOnceAndOneUnlockReleases) {
  EXPECT_EQ(LockThreadMutex(&mutex_), 0);
  EXPECT_EQ(LockThreadMutex(&mutex_), 36);
  EXPECT_EQ(UnlockThreadMutex(&mutex_), 0);
  EXPECT_EQ(OnOtherThread([](ThreadMutex** m) {
              int locked = LockThreadMutex(m);
              return locked == 0 ? UnlockThreadMutex(m) : locked;
            }),
            0);
  EXPECT_EQ(UnlockThreadMutex(&mutex_), 1);
}

TEST_F(ThreadMutexTest, OnlyTheHolderUnlocks) {
  EXPECT_EQ(UnlockThreadMutex(&mutex_), 1);
  ASSERT_EQ(LockThreadMutex(&mutex_), 0);
  EXPECT_EQ(OnOtherThread(UnlockThreadMutex), 1);
  // Still held by this thread: another one cannot take it until it is released. The waiter
  // either takes it (a broken mutex) or falls asleep on it; wait for one or the other.
  std::atomic<bool> taken{false};
  std::atomic<long> tid{0};
  std::thread waiter([&] {
    tid = long(syscall(SYS_gettid));
    LockThreadMutex(&mutex_);
    taken = true;
    UnlockThreadMutex(&mutex_);
  });
  while (!taken && (tid == 0 || !Asleep(tid))) std::this_thread::yield();
  EXPECT_FALSE(taken.load());
  EXPECT_EQ(UnlockThreadMutex(&mutex_), 0);
  waiter.join();
  EXPECT_TRUE(taken.load());
}

TEST_F(ThreadMutexTest, KeepsCountersExactUnderContention) {
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 5000; ++i) {
      LockThreadMutex(&mutex_);
      ++counter;
      UnlockThreadMutex(&mutex_);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 10000);
}

TEST(ThreadMutex, NullPointersAreInvalidAndDestroyClearsThePointer) {
  ThreadMutex* none = nullptr;
  EXPECT_EQ(CreateThreadMutex(nullptr), 22);
  for (ThreadMutex** m : {static_cast<ThreadMutex**>(nullptr), &none}) {
    EXPECT_EQ(LockThreadMutex(m), 22);
    EXPECT_EQ(UnlockThreadMutex(m), 22);
    EXPECT_EQ(DestroyThreadMutex(m), 22);
  }
  ThreadMutex* m = nullptr;
  ASSERT_EQ(CreateThreadMutex(&m), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DestroyThreadMutex(&m), 0);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(DestroyThreadMutex(&m), 22);
}

TEST(Threads, StartWaitAndExitCode) {
  ThreadHandle h = StartThread(ReturnArgument, reinterpret_cast<void*>(uintptr_t(4242)), true);
  ASSERT_GT(h, 0);
  uint32_t code = 0;
  EXPECT_EQ(JoinThread(h, &code), 0);
  EXPECT_EQ(code, 4242u);
  EXPECT_EQ(JoinThread(h, &code), 22);
  EXPECT_EQ(JoinThread(0, nullptr), 22);
  EXPECT_EQ(JoinThread(-1, nullptr), 22);
  ThreadHandle other = StartThread(ReturnArgument, nullptr, true);
  EXPECT_NE(other, h);
  EXPECT_EQ(JoinThread(other, nullptr), 0);

  // Without a handle: 0, and the thread runs all the same.
  g_ran = 0;
  EXPECT_EQ(StartThread(CountRun, nullptr, false), 0);
  for (int i = 0; i < 2000 && g_ran.load() == 0; ++i) SleepThread(1);
  EXPECT_EQ(g_ran.load(), 1);
  YieldThread();
}
