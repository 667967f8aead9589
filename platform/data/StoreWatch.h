// TStoreWatch: a thread that runs a check every interval while the check is wanted, and does
// not wake at all while it is not. A table store keeps one to notice what other processes and
// connections commit while it has subscribers (TTableStore::Subscribe): nothing announces
// such writes, so someone must ask, and it must be neither a request nor an event loop.
//
// The thread is made on the first SetWanted(true), so a store nobody subscribes to never has
// one. Each round waits the whole interval first; a change of interval or of wanted takes
// effect at once.
//
// Thread safety: every call may come from any thread but Check's own; the destructor from
// the owner, once nothing else calls in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TStoreWatch {
 public:
  // check runs on the watch's thread, never two at once; it must not throw.
  explicit TStoreWatch(std::function<void()> check);
  // Stop.
  ~TStoreWatch();
  TStoreWatch(const TStoreWatch&) = delete;
  TStoreWatch& operator=(const TStoreWatch&) = delete;

  void SetWanted(bool wanted);
  // Zero or less: no checks, whatever is wanted.
  void SetInterval(std::chrono::milliseconds interval);

  // Ends the thread for good, returning once it has (a running check finishes first); wanting
  // it afterwards does nothing. Not from the check itself.
  void Stop();

  // Checks made so far, for tests and benches.
  unsigned long Rounds() const;

 private:
  void Run();

  std::function<void()> FCheck;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;                      // FMutex
  bool FWanted = false;                    // FMutex
  std::chrono::milliseconds FInterval{0};  // FMutex
  unsigned long FRounds = 0;               // FMutex
  std::thread FThread;                     // made under FMutex
};
