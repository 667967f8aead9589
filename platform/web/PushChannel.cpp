#include "platform/web/PushChannel.h"

#include <utility>

#include "platform/web/http/EventStream.h"

TPushChannel::~TPushChannel() {
  // The session has ended: its page has nothing more to hear.
  if (FStream) FStream->Close();
}

void TPushChannel::Open(const std::shared_ptr<THttpEventStream>& stream) {
  std::weak_ptr<TPushChannel> self = weak_from_this();
  const THttpEventStream* raw = stream.get();
  stream->SetOnClosed([self, raw] {
    if (auto channel = self.lock()) channel->Gone(raw);
  });
  std::shared_ptr<THttpEventStream> before;
  {
    std::lock_guard lock(FMutex);
    before = std::exchange(FStream, stream);
  }
  // Outside the lock: closing runs the stream's OnClosed, which takes it.
  if (before) {
    before->Send("replaced", "");
    before->Close();
  }
  stream->Send("push", "");
}

bool TPushChannel::Nudge() {
  std::shared_ptr<THttpEventStream> stream;
  {
    std::lock_guard lock(FMutex);
    stream = FStream;
  }
  return stream && stream->Send("push", "");
}

bool TPushChannel::Connected() const {
  std::lock_guard lock(FMutex);
  return FStream != nullptr;
}

void TPushChannel::Gone(const THttpEventStream* stream) {
  std::lock_guard lock(FMutex);
  if (FStream.get() == stream) FStream.reset();
}
