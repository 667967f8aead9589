// TPgChangeListener: hears, on one connection of its own, what other servers commit to the
// PostgreSQL tables they share with this one. Every table store that announces its writes
// (TTableStore::ListenToOtherServers) sends NOTIFY on the channel kPgChangeChannel once each
// write has committed; the listener LISTENs there and calls OnChange on its own thread, once
// per batch of notifications that arrived together, and once after every (re)connect, so that
// what was committed while it was not listening is caught up on too.
//
// A lost connection is made again (a second later, then every few seconds); OnChange is told
// nothing meanwhile and the stores' own Sync on requests goes on as before.
//
// Thread safety: constructor and destructor on one thread; OnChange runs on the listener's.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace detail {
class TPgDb;
}

inline constexpr const char* kPgChangeChannel = "zam_change";

class TPgChangeListener {
 public:
  // connect: a new connection to the database (raises when it cannot be made); onChange must
  // not throw.
  TPgChangeListener(std::function<std::unique_ptr<detail::TPgDb>()> connect,
                    std::function<void()> onChange);
  // Stops listening; returns once the thread has ended.
  ~TPgChangeListener();
  TPgChangeListener(const TPgChangeListener&) = delete;
  TPgChangeListener& operator=(const TPgChangeListener&) = delete;

  // Times the listener has been told (after a connect or a batch of notifications), for tests.
  unsigned long Told() const { return FTold.load(); }

 private:
  void Run();
  // Waits until the connection has input or Stop; false on Stop.
  bool Wait(int socket);
  void Pause(int seconds);

  std::function<std::unique_ptr<detail::TPgDb>()> FConnect;
  std::function<void()> FOnChange;
  int FWake[2] = {-1, -1};  // a pipe: the destructor writes, the thread's poll wakes
  std::atomic<bool> FStop{false};
  std::atomic<unsigned long> FTold{0};
  std::thread FThread;
};
