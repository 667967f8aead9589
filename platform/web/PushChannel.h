#pragma once
// TPushChannel: one session's push connection, the server's side. A page with a form that
// hears of outside changes (TIWAppForm::OnPush) opens an event stream at
// TIWApplication::PushPath; the session's push turns tell it through this channel that
// changes wait ("push"), and the page fetches them as an event. At most one stream per
// session: the stream of a newer page replaces the one before, which is told "replaced" so
// that its page stops asking (and does not reconnect).
//
// Thread safety: every call may come from any thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class THttpEventStream;

class TPushChannel : public std::enable_shared_from_this<TPushChannel> {
 public:
  ~TPushChannel();

  // Takes the stream a page opened and tells it at once to fetch what push turns kept for it
  // (the server then runs a push turn for what changed while no page listened).
  void Open(const std::shared_ptr<THttpEventStream>& stream);
  // Tells the page that changes wait; false when no page listens.
  bool Nudge();
  bool Connected() const;

  // Coalesces wake-ups: true for the first Ask since the last Begin (the caller schedules a
  // push turn), false while one is scheduled already. A push turn calls Begin first, so that
  // what changes while it runs asks for another.
  bool Ask() { return !FAsked.exchange(true, std::memory_order_acq_rel); }
  void Begin() { FAsked.store(false, std::memory_order_release); }

 private:
  void Gone(const THttpEventStream* stream);

  mutable std::mutex FMutex;
  std::shared_ptr<THttpEventStream> FStream;  // FMutex
  std::atomic<bool> FAsked{false};
};
