#include "platform/web/http/EventStream.h"

#include <utility>

bool THttpEventStream::Queue(std::string text) {
  std::shared_ptr<TSink> sink;
  {
    std::lock_guard lock(FMutex);
    if (FClosed) return false;
    if (!FAttached) {
      FEarly += text;
      return true;
    }
    sink = FSink.lock();
  }
  if (!sink) return false;
  sink->Write(std::move(text));
  return true;
}

bool THttpEventStream::Send(const std::string& name, const std::string& data) {
  std::string text;
  text.reserve(name.size() + data.size() + 16);
  text.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
  return Queue(std::move(text));
}

bool THttpEventStream::SendComment() {
  return Queue(":\n\n");
}

void THttpEventStream::Close() {
  std::shared_ptr<TSink> sink;
  {
    std::lock_guard lock(FMutex);
    if (FClosed) return;
    sink = FSink.lock();
  }
  // The connection calls Ended once it has closed; without one, end here.
  if (sink)
    sink->End();
  else
    Ended();
}

bool THttpEventStream::Closed() const {
  std::lock_guard lock(FMutex);
  return FClosed;
}

void THttpEventStream::SetOnClosed(std::function<void()> onClosed) {
  std::lock_guard lock(FMutex);
  FOnClosed = std::move(onClosed);
}

void THttpEventStream::Attach(std::shared_ptr<TSink> sink) {
  std::string early;
  {
    std::lock_guard lock(FMutex);
    if (FClosed) {
      sink->End();
      return;
    }
    FSink = sink;
    FAttached = true;
    early = std::exchange(FEarly, std::string());
  }
  if (!early.empty()) sink->Write(std::move(early));
}

void THttpEventStream::Ended() {
  std::function<void()> onClosed;
  {
    std::lock_guard lock(FMutex);
    if (FClosed) return;
    FClosed = true;
    FSink.reset();
    onClosed = std::move(FOnClosed);
  }
  if (onClosed) onClosed();
}
