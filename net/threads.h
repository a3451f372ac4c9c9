// The thread layer of networking: a non-recursive mutex that reports misuse with errno-style
// numbers, thread start through a trampoline, join, sleep and yield.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// Results of the mutex operations.
inline constexpr int kMutexDone = 0;
inline constexpr int kMutexNotHolder = 1;
inline constexpr int kMutexNoMemory = 12;
inline constexpr int kMutexInvalid = 22;
inline constexpr int kMutexAlreadyHeld = 36;

struct ThreadMutex {
  std::recursive_mutex lock;
  std::atomic<uint32_t> owner{0};  // thread id of the holder; 0 = nobody
};

// Each takes the address of the pointer that holds the mutex: 22 when it or the mutex is null.
// 12 when no record can be had; else the new mutex is stored through out and 0 returned.
int CreateThreadMutex(ThreadMutex** out);
// 36 when the caller holds it already (it stays held once); else 0 once the caller holds it.
int LockThreadMutex(ThreadMutex** mutex);
// 1 when the caller does not hold it (nothing changes); else 0 and released.
int UnlockThreadMutex(ThreadMutex** mutex);
// Frees the mutex and clears the pointer.
int DestroyThreadMutex(ThreadMutex** mutex);

using ThreadProc = uint32_t (*)(void* argument);
// A handle (greater than 0) only with wantHandle, else 0; -1 when the thread cannot start.
using ThreadHandle = intptr_t;
ThreadHandle StartThread(ThreadProc proc, void* argument, bool wantHandle);
// Waits for the thread's end and releases its handle; exitCode (may be null) receives the
// procedure's result. 22 for a handle that is unknown or already joined.
int JoinThread(ThreadHandle handle, uint32_t* exitCode);
void SleepThread(int ms);
// How often the calling thread has slept through SleepThread: tests count a command's waits.
int ThreadSleepCount();
void YieldThread();
