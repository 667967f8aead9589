#include "platform/data/PgChangeListener.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/data/detail/PgDb.h"

TPgChangeListener::TPgChangeListener(std::function<std::unique_ptr<detail::TPgDb>()> connect,
                                     std::function<void()> onChange)
    : FConnect(std::move(connect)), FOnChange(std::move(onChange)) {
  if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw EDatabaseError("Cannot listen for other servers' changes: no pipe");
  FThread = std::thread([this] { Run(); });
}

TPgChangeListener::~TPgChangeListener() {
  FStop.store(true);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(FWake[1], &byte, 1);
  if (FThread.joinable()) FThread.join();
  ::close(FWake[0]);
  ::close(FWake[1]);
}

bool TPgChangeListener::Wait(int socket) {
  pollfd fds[2] = {{socket, POLLIN, 0}, {FWake[0], POLLIN, 0}};
  for (;;) {
    if (FStop.load()) return false;
    const int n = ::poll(fds, 2, -1);
    if (FStop.load()) return false;
    if (n > 0) return true;
  }
}

void TPgChangeListener::Pause(int seconds) {
  pollfd fd{FWake[0], POLLIN, 0};
  ::poll(&fd, 1, seconds * 1000);
}

void TPgChangeListener::Run() {
  int backoff = 1;
  while (!FStop.load()) {
    try {
      std::unique_ptr<detail::TPgDb> db = FConnect();
      db->Exec(std::string("LISTEN ") + kPgChangeChannel);
      backoff = 1;
      // What others committed before the LISTEN took hold.
      ++FTold;
      FOnChange();
      PGconn* conn = db->Handle();
      while (Wait(PQsocket(conn))) {
        if (!PQconsumeInput(conn)) break;  // the connection is gone: make it again
        bool any = false;
        while (PGnotify* note = PQnotifies(conn)) {
          any = true;
          PQfreemem(note);
        }
        if (any) {
          ++FTold;
          FOnChange();
        }
      }
    } catch (const std::exception&) {
      // Cannot connect now: try again in a while.
    }
    if (FStop.load()) break;
    Pause(backoff);
    backoff = std::min(backoff * 2, 8);
  }
}
