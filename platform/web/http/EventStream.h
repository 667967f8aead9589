#pragma once
// THttpEventStream: one server-sent event stream (text/event-stream). A handler answers with a
// response that carries one (THttpResponse::SetEventStream); the server writes the head and
// keeps the connection open, holding no thread while the stream is idle, and the
// application keeps the stream to Send events on it later, from any thread.
//
// Thread safety: every call may come from any thread. OnClosed runs on a server thread (or
// on the thread calling Close), never under the stream's lock.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class THttpEventStream {
 public:
  // What the server gives the stream once the head is written: where its text goes.
  class TSink {
   public:
    virtual ~TSink() = default;
    // Queues text on the connection (on its own loop); End closes it.
    virtual void Write(std::string text) = 0;
    virtual void End() = 0;
  };

  // Queues one event: "event: <name>\ndata: <data>\n\n" (data must hold no line break).
  // False once the stream has closed.
  bool Send(const std::string& name, const std::string& data);
  // A comment line, which the browser ignores: keeps proxies from closing an idle stream.
  bool SendComment();
  // Ends the stream (the connection is closed); idempotent.
  void Close();
  bool Closed() const;
  // Called once when the stream ends, whichever side ended it. Set it before the stream is
  // answered.
  void SetOnClosed(std::function<void()> onClosed);

  // The server's side: the connection is ready (what was sent before goes out now), and the
  // connection has gone.
  void Attach(std::shared_ptr<TSink> sink);
  void Ended();

 private:
  bool Queue(std::string text);

  mutable std::mutex FMutex;
  std::weak_ptr<TSink> FSink;  // empty until attached
  std::string FEarly;          // sent before the connection was ready
  bool FAttached = false;
  bool FClosed = false;
  std::function<void()> FOnClosed;
};
