/*
 * Wraps pthreads for the networking code. A heap-allocated start block carries the procedure and
 * its argument to the new thread. Joinable threads sit under small integer handles in a map
 * guarded by one mutex. ThreadMutex pairs a recursive lock with the holder's id, so a second lock
 * or a foreign unlock is reported instead of acted on. Sleeps are counted per thread.
 */
#include "net/threads.h"

#include <pthread.h>

#include <map>
#include <new>

#include "platform/clock.h"

namespace {

struct ThreadStartBlock {
  ThreadProc proc;
  void* argument;
};

std::atomic<uint32_t> g_nextThreadId{1};
std::mutex g_handleMutex;
std::map<ThreadHandle, pthread_t> g_joinable;
ThreadHandle g_lastHandle = 0;

// Runs on the new thread, which owns the block from here: it copies both fields before freeing it.
// The procedure's 32-bit result travels back to JoinThread inside the thread's pointer-sized exit
// value.
void* ThreadTrampoline(void* start) {
  ThreadStartBlock* block = static_cast<ThreadStartBlock*>(start);
  ThreadProc proc = block->proc;
  void* argument = block->argument;
  delete block;
  return reinterpret_cast<void*>(uintptr_t(proc(argument)));
}

// A small number for the calling thread, never 0.
uint32_t CurrentThreadId() {
  // The number is taken on the thread's first call; the counter starts at 1.
  thread_local uint32_t id = g_nextThreadId.fetch_add(1);
  return id;
}

}  // namespace

int CreateThreadMutex(ThreadMutex** out) {
  if (!out) return kMutexInvalid;
  ThreadMutex* m = new (std::nothrow) ThreadMutex;
  if (!m) return kMutexNoMemory;
  *out = m;
  return kMutexDone;
}

int LockThreadMutex(ThreadMutex** mutex) {
  if (!mutex || !*mutex) return kMutexInvalid;
  ThreadMutex& m = **mutex;
  uint32_t me = CurrentThreadId();
  // The lock is recursive, so its holder gets in again without blocking. Only then is the owner
  // compared, and the extra level is undone before 36 is returned.
  m.lock.lock();
  if (m.owner.load() == me) {
    m.lock.unlock();
    return kMutexAlreadyHeld;
  }
  m.owner.store(me);
  return kMutexDone;
}

int UnlockThreadMutex(ThreadMutex** mutex) {
  if (!mutex || !*mutex) return kMutexInvalid;
  ThreadMutex& m = **mutex;
  uint32_t owner = m.owner.load();
  if (owner == 0 || owner != CurrentThreadId()) return kMutexNotHolder;
  m.owner.store(0);
  m.lock.unlock();
  return kMutexDone;
}

int DestroyThreadMutex(ThreadMutex** mutex) {
  if (!mutex || !*mutex) return kMutexInvalid;
  delete *mutex;
  *mutex = nullptr;
  return kMutexDone;
}

ThreadHandle StartThread(ThreadProc proc, void* argument, bool wantHandle) {
  ThreadStartBlock* block = new (std::nothrow) ThreadStartBlock{proc, argument};
  if (!block) return -1;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, ThreadTrampoline, block) != 0) {
    delete block;
    return -1;
  }
  if (!wantHandle) {
    pthread_detach(thread);
    return 0;
  }
  std::lock_guard<std::mutex> hold(g_handleMutex);
  // Handles count up from 1, under the same mutex that guards the map.
  ThreadHandle handle = ++g_lastHandle;
  g_joinable[handle] = thread;
  return handle;
}

int JoinThread(ThreadHandle handle, uint32_t* exitCode) {
  pthread_t thread;
  {
    std::lock_guard<std::mutex> hold(g_handleMutex);
    // The handle leaves the map before the join, so a second join of it finds nothing and gets 22,
    // and the mutex is not held while this thread waits. A failed join puts the handle back.
    auto it = g_joinable.find(handle);
    if (it == g_joinable.end()) return kMutexInvalid;
    thread = it->second;
    g_joinable.erase(it);
  }
  void* result = nullptr;
  if (pthread_join(thread, &result) != 0) {
    std::lock_guard<std::mutex> hold(g_handleMutex);
    g_joinable[handle] = thread;
    return kMutexInvalid;
  }
  if (exitCode) *exitCode = uint32_t(reinterpret_cast<uintptr_t>(result));
  return 0;
}

namespace {
thread_local int t_sleeps = 0;
}  // namespace

void SleepThread(int ms) {
  ++t_sleeps;
  plat::Sleep(ms);
}

int ThreadSleepCount() { return t_sleeps; }

void YieldThread() { plat::Sleep(0); }
