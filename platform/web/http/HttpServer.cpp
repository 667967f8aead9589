// The only translation unit of the web framework that sees Boost.Beast and Asio.
// Structure after the Beast examples: a listener accepts; each connection runs
// read -> handle -> write -> read on the one-thread event loop it was given, with a deadline
// on every step.

#include "platform/web/http/HttpServer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/rtl/SysUtils.h"
#include "platform/web/http/EventStream.h"
#include "platform/web/http/Gzip.h"
#include "platform/web/http/HttpsHardening.h"
#include "platform/web/http/detail/HttpText.h"
#include "platform/web/http/detail/HttpWire.h"
#include "platform/web/http/detail/RequestDecoder.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Every loop is run by one thread, so no strands are needed, and the concrete executor type
// spares the type erasure of any_io_executor on every operation.
using TExecutor = net::io_context::executor_type;
using TSocket = net::basic_stream_socket<tcp, TExecutor>;
using TAcceptor = net::basic_socket_acceptor<tcp, TExecutor>;
using TTimer = net::basic_waitable_timer<std::chrono::steady_clock,
                                         net::wait_traits<std::chrono::steady_clock>, TExecutor>;
using TStream = beast::basic_stream<tcp, TExecutor, beast::unlimited_rate_policy>;

namespace detail {

namespace {

// After the server decides to close, it reads and drops what the client still sends for a
// little while, so that closing with unread input does not reset the connection before the
// client has read our answer.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kMinLingerBytes = 256 * 1024;

// Read buffer a connection may keep between requests; a big upload's buffer is given back.
constexpr std::size_t kIdleBufferBytes = 8 * 1024;
// What an event stream may have waiting for a client that does not read: past it the
// client is taken for gone. Events of a push are a few dozen bytes each.
constexpr std::size_t kMaxStreamBacklog = 64 * 1024;

// Pages are compressed for every answer: a fast level, most of the saving at a fraction of
// the time of the best (static files are compressed once, at the best level). 3 is the
// last of zlib's levels without lazy matching: on a 13 KB tree click's answer it costs
// about half of 4's instructions for 4% more bytes (1,152 rather than 1,107), and is
// smaller than 1 (1,170) for the same work.
constexpr int kDynamicGzipLevel = 3;

// The key a peer's connections are counted under for MaxConnectionsPerAddress: an IPv4
// address, or an IPv6 address's /64 (one subscriber usually holds a whole /64 and could
// spread its connections over it).
std::string ShareKey(const net::ip::address& address) {
  if (address.is_v6()) {
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
  }
  return address.to_string();
}

using TParser = http::request_parser<http::string_body>;
using TBeastRequest = http::request<http::string_body>;

void LimitParser(TParser& parser, const TWebServerConfig& config) {
  parser.header_limit(static_cast<std::uint32_t>(config.MaxHeaderBytes));
  parser.body_limit(config.MaxBodyBytes);
}

// The answer to a parse error that the client is told of (framing: the connection closes
// after it); status 0 for the errors that end the connection without a word.
struct TFramingRefusal {
  int Status = 0;
  std::string_view Why;
};
TFramingRefusal FramingRefusal(beast::error_code ec) {
  if (ec == http::error::header_limit) return {431, "The request header is too large."};
  if (ec == http::error::body_limit) return {413, "The request body is too large."};
  if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
      ec != http::error::partial_message)
    return {400, "The request is not valid HTTP."};
  return {};
}

// The request as the handler sees it; takes the body out of `from`.
THttpRequest ToHttpRequest(TBeastRequest& from, const std::string& remote, bool trustedPeer) {
  THttpRequest request;
  request.SetMethod(std::string(from.method_string()));
  request.SetTarget(std::string(from.target()));
  for (const auto& f : from)
    request.Headers().Add(std::string(f.name_string()), std::string(f.value()));
  request.SetBody(std::move(from.body()));
  request.SetRemoteAddress(remote);
  if (trustedPeer) {
    // A chain of proxies lists its hops; the first is the one the browser talked to.
    std::string_view proto = request.Header("X-Forwarded-Proto");
    request.SetHttps(detail::IEquals(Trim(proto.substr(0, proto.find(','))), "https"));
  }
  return request;
}

// False (and the reason) for a request answered 400 before the handler sees it.
bool Admissible(const TBeastRequest& from, THttpRequest& request, std::string& why) {
  // The Origin check compares with Host, so it must be there, and only once.
  const auto hosts = from.count(http::field::host);
  if (hosts > 1 || (hosts == 0 && from.version() >= 11)) {
    why = "The request needs exactly one Host header.";
    return false;
  }
  return request.Prepare(&why);
}

}  // namespace

TDecodedRequest DecodeRequest(std::string_view wire, const TWebServerConfig& config,
                              const std::string& remote, bool trustedPeer, bool endOfInput) {
  TDecodedRequest out;
  auto refuse = [&](int status, std::string_view why) {
    out.Outcome = TDecodedRequest::Refused;
    out.Status = status;
    out.Why = std::string(why);
    out.KeepAlive = false;
    out.Consumed = wire.size();
    return std::move(out);
  };
  auto dropped = [&] {
    out.Outcome = TDecodedRequest::Dropped;
    out.Consumed = wire.size();
    return std::move(out);
  };
  TParser parser;
  LimitParser(parser, config);
  beast::error_code ec;
  // As TConnection::ReadWholeHead: the raw head is judged before the parser sees it.
  const std::size_t end = wire.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (wire.size() > config.MaxHeaderBytes) return refuse(431, "The request header is too large.");
    if (!endOfInput) return out;
    // As TConnection::OnHeadReadError.
    if (wire.empty()) return dropped();
    parser.put(net::buffer(wire.data(), wire.size()), ec);
    if (ec == http::error::need_more) parser.put_eof(ec);
    if (const TFramingRefusal r =
            FramingRefusal(ec ? ec : make_error_code(http::error::partial_message));
        r.Status)
      return refuse(r.Status, r.Why);
    return dropped();
  }
  if (std::string_view fault = RequestHeadFault(wire.substr(0, end + 4)); !fault.empty())
    return refuse(400, fault);
  std::size_t used = 0;
  while (!parser.is_done()) {
    const std::size_t n = parser.put(net::buffer(wire.data() + used, wire.size() - used), ec);
    used += n;
    if (ec == http::error::need_more) {
      ec = {};
      if (n > 0 && used < wire.size()) continue;
      break;
    }
    if (ec || n == 0) break;
  }
  if (!ec && !parser.is_done()) {
    if (!endOfInput) return out;
    parser.put_eof(ec);
    if (!ec && !parser.is_done()) ec = http::error::partial_message;
  }
  if (ec) {
    if (const TFramingRefusal r = FramingRefusal(ec); r.Status) return refuse(r.Status, r.Why);
    return dropped();
  }
  TBeastRequest from = parser.release();
  out.Consumed = used;
  out.KeepAlive = from.keep_alive();
  THttpRequest request = ToHttpRequest(from, remote, trustedPeer);
  if (!Admissible(from, request, out.Why)) {
    out.Outcome = TDecodedRequest::Refused;
    out.Status = 400;
    return out;
  }
  out.Outcome = TDecodedRequest::Accepted;
  out.Request = std::move(request);
  return out;
}

class TConnection;

class THttpServerImpl {
 public:
  THttpServerImpl(TWebServerConfig config, THttpHandler handler, THttpAsyncHandler async)
      : Config(std::move(config)), Handler(std::move(handler)), AsyncHandler(std::move(async)) {
    const unsigned n =
        Config.Threads ? Config.Threads : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) Loops.push_back(std::make_unique<net::io_context>(1));
  }
  ~THttpServerImpl();

  void Start();
  void Stop();
  void RunUntilSignal();
  void ReportError(const std::string& text) {
    if (OnError) {
      try {
        OnError(text);
      } catch (...) {
      }
    } else {
      std::cerr << "http: " << text << "\n";
    }
  }

  void Register(TConnection* c, std::weak_ptr<TConnection> w) {
    std::lock_guard lock(ConnMutex);
    Connections.emplace(c, std::move(w));
  }
  void Unregister(TConnection* c) {
    std::lock_guard lock(ConnMutex);
    Connections.erase(c);
    if (Connections.empty()) ConnGone.notify_all();
  }

  // Takes a place in the address's share; false when it has none left.
  bool TakeShare(const std::string& key) {
    std::lock_guard lock(ShareMutex);
    std::size_t& n = Shares[key];
    if (n >= Config.MaxConnectionsPerAddress) return false;
    ++n;
    return true;
  }
  void GiveShare(const std::string& key) {
    std::lock_guard lock(ShareMutex);
    auto it = Shares.find(key);
    if (it != Shares.end() && --it->second == 0) Shares.erase(it);
  }

  const TWebServerConfig Config;
  const THttpHandler Handler;
  const THttpAsyncHandler AsyncHandler;  // used instead of Handler when set
  THttpStaticAnswers StaticAnswers;      // tried first, on the loop; set before Start
  THttpObserver Observer;
  std::function<void(const std::string&)> OnError;
  std::atomic<std::uint16_t> BoundPort{0};
  std::atomic<bool> Stopping{false};
  std::atomic<std::size_t> Served{0};    // connections that count towards the bound
  std::atomic<std::size_t> Refusing{0};  // connections being told 503

  mutable std::mutex ConnMutex;
  std::condition_variable ConnGone;
  std::unordered_map<TConnection*, std::weak_ptr<TConnection>> Connections;  // ConnMutex

  // Open connections per client address (ShareKey), for MaxConnectionsPerAddress; taken on
  // the acceptor's loop, given back on whichever loop a connection ends.
  std::mutex ShareMutex;
  std::unordered_map<std::string, std::size_t> Shares;  // ShareMutex

 private:
  void DoAccept();
  void OnAccept(beast::error_code ec, TSocket socket);

  std::mutex StateMutex;  // Start/Stop/RunUntilSignal
  bool Started = false;
  bool Stopped = false;
  std::vector<std::thread> Threads;
  std::vector<std::thread::id> ThreadIds;
  net::io_context* SignalIoc = nullptr;  // guarded by StateMutex

  // One event loop per thread, each connection on one loop (round robin at accept): one
  // shared loop stops scaling at about two threads, because every completion goes through
  // its one queue. The handler runs on the connection's loop, so a slow handler delays the
  // other connections of that loop only.
  //
  // Declared after everything their pending handlers (connections) use, so that when they
  // are destroyed with handlers still queued, those members are alive; the I/O objects
  // below go before them, as Asio requires.
  std::vector<std::unique_ptr<net::io_context>> Loops;
  std::size_t NextLoop = 0;  // on the acceptor's loop
  std::vector<net::executor_work_guard<net::io_context::executor_type>> Work;
  std::optional<TAcceptor> Acceptor;
  std::optional<TTimer> AcceptRetry;
  std::optional<TTimer> Heartbeat;  // event streams' comment lines (EventStreamHeartbeat)
  void Beat();

 public:
  // Runs the handler when TWebServerConfig::HandlerThreads is set. Destroyed (joined) before
  // the loops, so the answers it posts to them are released with them.
  std::optional<net::thread_pool> HandlerPool;
};

// One client connection. Lives as long as an operation on it is pending (shared_from_this
// in every completion handler); all its steps run on its loop's one thread. After an answer
// with an event stream it is that stream's sink: it writes what the stream sends and reads
// only to see the client go; an idle one is a socket, this object and one pending read.
class TConnection : public std::enable_shared_from_this<TConnection>,
                    public THttpEventStream::TSink {
 public:
  // shareKey: the place this connection holds in its address's share, "" when it holds
  // none (a trusted proxy, no share configured).
  TConnection(THttpServerImpl& server, TSocket&& socket, bool refuse, std::string remote,
              bool trustedPeer, std::string shareKey)
      : FServer(server),
        FStream(std::move(socket)),
        FRemote(std::move(remote)),
        FShareKey(std::move(shareKey)),
        FTrustedPeer(trustedPeer),
        FRefuse(refuse) {}

  ~TConnection() override {
    if (FEventStream) FEventStream->Ended();
    (FRefuse ? FServer.Refusing : FServer.Served)--;
    if (!FShareKey.empty()) FServer.GiveShare(FShareKey);
    FServer.Unregister(this);
  }

  void Run() {
    FServer.Register(this, weak_from_this());
    net::dispatch(FStream.get_executor(), [self = shared_from_this()] {
      if (self->FRefuse) {
        self->Refuse(503, "The server is busy. Try again in a moment.");
      } else if (self->FServer.Stopping) {
        self->Refuse(503, "The server is shutting down.");
      } else {
        self->DoReadHeader();
      }
    });
  }

  // Called (on any thread) when the server stops.
  void Shutdown() {
    net::dispatch(FStream.get_executor(), [self = shared_from_this()] {
      if (self->FState == TState::Streaming) return self->EndStream();
      // Waiting for a request that has not begun: nothing is in flight, close now.
      if (self->FState == TState::ReadingHeader && self->FParser && !self->FParser->got_some() &&
          self->FBuffer.size() == 0) {
        beast::error_code ec;
        self->FStream.socket().shutdown(tcp::socket::shutdown_both, ec);
        self->FStream.socket().close(ec);
      }
      // Otherwise the answer under way goes out with "Connection: close" and we close then.
    });
  }

  // A comment line on an event stream; nothing on any other connection. From any thread.
  void Heartbeat() { Write(":\n\n"); }

  // From any thread (THttpEventStream::TSink).
  void Write(std::string text) override {
    net::post(FStream.get_executor(),
              [self = shared_from_this(), text = std::move(text)]() mutable {
                if (self->FState != TState::Streaming) return;
                if (self->FPending.size() + text.size() > kMaxStreamBacklog)
                  return self->EndStream();
                self->FPending += text;
                if (!self->FStreamWriting) self->DoStreamWrite();
              });
  }
  // What was sent before goes out first.
  void End() override {
    net::post(FStream.get_executor(), [self = shared_from_this()] {
      if (self->FStreamWriting || !self->FPending.empty())
        self->FEndWhenWritten = true;
      else
        self->EndStream();
    });
  }

 private:
  enum class TState { ReadingHeader, ReadingBody, Writing, Streaming, Closing };

  // The head of an event stream is out: from now on the stream writes, for as long as the
  // client stays. No deadline: an idle stream is meant to last; the kernel's keep-alive
  // probes find a peer that vanished without a word.
  void BeginStream() {
    FState = TState::Streaming;
    FStream.expires_never();
    FBuffer = beast::flat_buffer();
    beast::error_code ec;
    FStream.socket().set_option(net::socket_base::keep_alive(true), ec);
    std::shared_ptr<THttpEventStream> stream = FEventStream;
    stream->Attach(shared_from_this());
    WatchClient();
  }

  // A client has nothing to say on an event stream; what it sends is dropped, and its end
  // (or a reset) ends the stream.
  void WatchClient() {
    FStream.socket().async_read_some(
        net::buffer(FDrain), [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec) return self->EndStream();
          self->WatchClient();
        });
  }

  void DoStreamWrite() {
    FStreamWriting = true;
    FBody = std::exchange(FPending, std::string());
    net::async_write(FStream.socket(), net::buffer(FBody),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->FStreamWriting = false;
                       self->FBody = std::string();
                       if (ec) return self->EndStream();
                       if (self->FState != TState::Streaming) return;
                       if (!self->FPending.empty()) return self->DoStreamWrite();
                       if (self->FEndWhenWritten) self->EndStream();
                     });
  }

  void EndStream() {
    if (FState != TState::Streaming) return;
    FState = TState::Closing;
    FPending = std::string();
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_both, ec);
    FStream.socket().close(ec);
    if (std::shared_ptr<THttpEventStream> stream = std::exchange(FEventStream, nullptr))
      stream->Ended();
  }

  void DoReadHeader() {
    FState = TState::ReadingHeader;
    FParser.emplace();
    LimitParser(*FParser, FServer.Config);
    if (FRequests == 0 || FBuffer.size() > 0) return StartHeader();
    // Keep-alive: the next request may be a long time coming (IdleTimeout), but once it has
    // begun, its header must arrive as quickly as the first one's.
    FStream.expires_after(FServer.Config.IdleTimeout);
    FStream.async_read_some(FBuffer.prepare(kIdleBufferBytes),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->OnReadError(ec);
                              self->FBuffer.commit(n);
                              self->StartHeader();
                            });
  }

  void StartHeader() {
    const auto& c = FServer.Config;
    FRequestStart = std::chrono::steady_clock::now();
    // A slow-loris client sends its header a byte at a time to hold the connection; it
    // gets HeaderTimeout for the whole header, however steadily it trickles.
    FStream.expires_at(FRequestStart + std::min(c.HeaderTimeout, c.RequestTimeout));
    ReadWholeHead();
  }

  // The parser would unfold folded lines and read a request with an unknown final transfer
  // coding as bodiless, so the raw head is checked before it parses: read until the empty
  // line is in the buffer, then let it parse from there.
  void ReadWholeHead() {
    const std::string_view buffered(static_cast<const char*>(FBuffer.data().data()),
                                    FBuffer.size());
    const std::size_t end = buffered.find("\r\n\r\n");
    if (end != std::string_view::npos) {
      if (std::string_view fault = RequestHeadFault(buffered.substr(0, end + 4)); !fault.empty())
        return Refuse(400, fault);
      http::async_read_header(
          FStream, FBuffer, *FParser,
          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
      return;
    }
    if (buffered.size() > FServer.Config.MaxHeaderBytes)
      return Refuse(431, "The request header is too large.");
    FStream.async_read_some(FBuffer.prepare(kIdleBufferBytes),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->OnHeadReadError(ec);
                              self->FBuffer.commit(n);
                              self->ReadWholeHead();
                            });
  }

  // A head cut short by the client's end: what the parser makes of the bytes that came is
  // the answer, as when it read them itself.
  void OnHeadReadError(beast::error_code ec) {
    if (ec != net::error::eof) return OnReadError(ec);
    if (FBuffer.size() == 0) return OnReadError(http::error::end_of_stream);
    FParser->put(FBuffer.data(), ec);
    if (ec == http::error::need_more) FParser->put_eof(ec);
    OnReadError(ec ? ec : make_error_code(http::error::partial_message));
  }

  // The deadline for the next piece of the body: the body has HeaderTimeout to begin, then
  // must keep up MinBodyBytesPerSecond on average; never past RequestTimeout in all.
  void SetBodyDeadline() {
    const auto& c = FServer.Config;
    auto deadline = FRequestStart + c.RequestTimeout;
    if (c.MinBodyBytesPerSecond > 0) {
      const auto earned = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(FBodyBytes) /
                                        static_cast<double>(c.MinBodyBytesPerSecond)));
      deadline = std::min(deadline, FBodyStart + c.HeaderTimeout + earned);
    }
    FStream.expires_at(deadline);
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    auto& req = FParser->get();
    if (FParser->is_done()) return Handle();
    FState = TState::ReadingBody;
    FBodyStart = std::chrono::steady_clock::now();
    FBodyBytes = 0;
    SetBodyDeadline();
    // A client that asks before sending its body is told to go on (the limit was already
    // checked against Content-Length by the parser).
    auto expect = req[http::field::expect];
    if (req.version() >= 11 &&
        detail::IEquals(std::string_view(expect.data(), expect.size()), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(FStream, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return self->OnReadError(ec);
                         self->DoReadBody();
                       });
      return;
    }
    DoReadBody();
  }

  // In pieces, so that each piece moves the deadline on by what it earned.
  void DoReadBody() {
    SetBodyDeadline();
    http::async_read_some(FStream, FBuffer, *FParser,
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->OnReadError(ec);
                            self->FBodyBytes += n;
                            if (self->FParser->is_done()) return self->Handle();
                            self->DoReadBody();
                          });
  }

  void OnReadError(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == net::error::eof) return CloseSend();
    if (ec == net::error::operation_aborted || (FServer.Stopping && !FParser->got_some()))
      return Abort();
    // The stream has closed the socket on its deadline already: a slow client gets nothing.
    if (ec == beast::error::timeout) return Abort();
    if (const TFramingRefusal r = FramingRefusal(ec); r.Status) return Refuse(r.Status, r.Why);
    // Connection reset, a client that went away mid-request, and the like.
    Abort();
  }

  void Handle() {
    ++FRequests;
    FState = TState::Writing;
    auto beastReq = FParser->release();
    FParser.reset();
    const bool keepAlive = beastReq.keep_alive() && !FServer.Stopping;
    const bool isHead = beastReq.method() == http::verb::head;

    THttpRequest request = ToHttpRequest(beastReq, FRemote, FTrustedPeer);
    FHttps = request.IsHttps();
    if (FServer.Observer)
      FNote.Begin(request, FServer.Config.TrustedProxies, FServer.Config.Session.CookieName);
    const unsigned version = beastReq.version();
    if (std::string why; !Admissible(beastReq, request, why)) {
      THttpResponse refusal;
      SetErrorPage(refusal, 400, why);
      return Finish(std::move(refusal), version, isHead, keepAlive);
    }
    if (THttpResponse answer; FServer.StaticAnswers && RunStatic(request, answer))
      return Finish(std::move(answer), version, isHead, keepAlive);
    if (FServer.AsyncHandler) return RunAsync(std::move(request), version, isHead, keepAlive);
    if (!FServer.HandlerPool) return Finish(RunHandler(request), version, isHead, keepAlive);
    // The handler runs on the handler pool; the answer goes back to this connection's loop.
    net::post(*FServer.HandlerPool, [self = shared_from_this(), request = std::move(request),
                                     version, isHead, keepAlive]() mutable {
      THttpResponse response = self->RunHandler(request);
      net::dispatch(self->FStream.get_executor(),
                    [self, response = std::move(response), version, isHead, keepAlive]() mutable {
                      self->Finish(std::move(response), version, isHead, keepAlive);
                    });
    });
  }

  // The asynchronous handler is called on the handler pool (or this loop without one); its
  // answer may come from any thread, and goes back to this connection's loop.
  void RunAsync(THttpRequest request, unsigned version, bool isHead, bool keepAlive) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::string what = request.Method() + " " + request.Path();
    const bool gzip = FServer.Config.Gzip && AcceptsGzip(request.Header("Accept-Encoding"));
    THttpResponder responder;
    responder.Send = [self = shared_from_this(), answered, version, isHead, keepAlive,
                      gzip](THttpResponse response) {
      if (answered->exchange(true)) return;
      // On the answering thread, so that the loop only writes.
      if (self->FServer.Config.Gzip) self->Compress(response, gzip);
      net::dispatch(self->FStream.get_executor(),
                    [self, response = std::move(response), version, isHead, keepAlive]() mutable {
                      self->Finish(std::move(response), version, isHead, keepAlive);
                    });
    };
    responder.Fail = [self = shared_from_this(), send = responder.Send,
                      what = std::move(what)](std::exception_ptr error) {
      try {
        if (error) std::rethrow_exception(error);
        self->FServer.ReportError("handler failed on " + what);
      } catch (const std::exception& e) {
        self->FServer.ReportError("handler failed on " + what + ": " + e.what());
      } catch (...) {
        self->FServer.ReportError("handler failed with an unknown exception");
      }
      THttpResponse response;
      SetErrorPage(response, 500, "The server could not answer this request.");
      send(std::move(response));
    };
    auto call = [self = shared_from_this(), request = std::move(request),
                 responder = std::move(responder)]() mutable {
      try {
        self->FServer.AsyncHandler(std::move(request), responder);
      } catch (...) {
        responder.Fail(std::current_exception());
      }
    };
    if (FServer.HandlerPool)
      net::post(*FServer.HandlerPool, std::move(call));
    else
      call();
  }

  THttpResponse RunHandler(const THttpRequest& request) {
    THttpResponse response;
    try {
      FServer.Handler(request, response);
      if (FServer.Config.Gzip) Compress(response, AcceptsGzip(request.Header("Accept-Encoding")));
    } catch (const std::exception& e) {
      FServer.ReportError(std::string("handler failed on ") + request.Method() + " " +
                          request.Path() + ": " + e.what());
      response = THttpResponse();
      SetErrorPage(response, 500, "The server could not answer this request.");
    } catch (...) {
      FServer.ReportError("handler failed with an unknown exception");
      response = THttpResponse();
      SetErrorPage(response, 500, "The server could not answer this request.");
    }
    return response;
  }

  bool RunStatic(const THttpRequest& request, THttpResponse& response) {
    try {
      return FServer.StaticAnswers(request, response);
    } catch (const std::exception& e) {
      FServer.ReportError(std::string("static answer failed on ") + request.Method() + " " +
                          request.Path() + ": " + e.what());
    } catch (...) {
      FServer.ReportError("static answer failed with an unknown exception");
    }
    response = THttpResponse();
    SetErrorPage(response, 500, "The server could not answer this request.");
    return true;
  }

  // A response that cannot be compressed goes out as it is: compression is only a saving.
  void Compress(THttpResponse& response, bool accepted) {
    try {
      GzipAnswer(response, accepted, kDynamicGzipLevel);
    } catch (const std::exception& e) {
      FServer.ReportError(std::string("gzip: ") + e.what());
    }
  }

  void Finish(THttpResponse response, unsigned version, bool isHead, bool keepAlive) {
    const bool close = !keepAlive || response.CloseConnection() || FServer.Stopping;
    Send(std::move(response), version, isHead, close);
  }

  void Send(THttpResponse response, unsigned version, bool isHead, bool close) {
    if (!IsSendable(response)) {
      FServer.ReportError("handler set a status or header field that cannot be sent");
      response = THttpResponse();
      SetErrorPage(response, 500, "The server could not answer this request.");
    }
    if (FHttps) HardenForHttps(response, FServer.Config);
    // An event stream over HEAD, or one refused (not 200), is a plain answer.
    if (response.EventStream() && (isHead || response.Status() != 200))
      response.SetEventStream(nullptr);
    FEventStream = response.EventStream();
    if (FEventStream) close = true;
    SerializeResponse(response, version, isHead, close, FHead, FBody);
    if (FServer.Observer) FNote.Answer(response, FBody.size(), FServer.Config.Session.CookieName);
    FClose = close;
    FStream.expires_after(FServer.Config.WriteTimeout);
    std::array<net::const_buffer, 2> buffers{net::buffer(FHead), net::buffer(FBody)};
    net::async_write(
        FStream, buffers,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    if (FServer.Observer) {
      FServer.Observer(FNote.Take(FRequestStart, !ec, FRemote));
      FNote.Clear();
    }
    // An idle keep-alive connection keeps no page or upload buffer alive.
    FBody = std::string();
    if (FBuffer.size() == 0 && FBuffer.capacity() > kIdleBufferBytes) FBuffer.shrink_to_fit();
    if (ec) return Abort();
    if (FEventStream) return BeginStream();
    if (FClose || FServer.Stopping) return CloseLingering();
    DoReadHeader();
  }

  // Answers with an error page and closes: after a refusal the rest of the input cannot be
  // trusted to be framed right.
  void Refuse(int status, std::string_view detail) {
    THttpResponse response;
    SetErrorPage(response, status, detail);
    FParser.reset();
    Send(std::move(response), 11, false, true);
  }

  void CloseSend() {
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  void CloseLingering() {
    FState = TState::Closing;
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return;
    FStream.expires_after(kLingerTime);
    DoDrain();
  }

  void DoDrain() {
    FStream.async_read_some(net::buffer(FDrain), [self = shared_from_this()](beast::error_code ec,
                                                                             std::size_t n) {
      self->FDrained += n;
      // Enough for the body of a refused request in flight, but not without end.
      const auto& c = self->FServer.Config;
      if (ec || self->FDrained > std::max(kMinLingerBytes, 2 * (c.MaxBodyBytes + c.MaxHeaderBytes)))
        return self->Abort();
      self->DoDrain();
    });
  }

  void Abort() {
    beast::error_code ec;
    FStream.socket().close(ec);
  }

  THttpServerImpl& FServer;
  TStream FStream;
  beast::flat_buffer FBuffer;
  std::optional<http::request_parser<http::string_body>> FParser;
  std::string FHead;  // status line and fields of the answer being written
  std::string FBody;
  const std::string FRemote;
  const std::string FShareKey;
  const bool FTrustedPeer;
  const bool FRefuse;
  bool FClose = false;
  TState FState = TState::ReadingHeader;
  std::size_t FRequests = 0;
  std::size_t FDrained = 0;
  std::chrono::steady_clock::time_point FRequestStart{};  // the request's header began
  std::chrono::steady_clock::time_point FBodyStart{};     // its header was complete
  std::size_t FBodyBytes = 0;                             // of its body, received so far
  std::array<char, 4096> FDrain;
  TExchangeNote FNote;  // the current request, for FServer.Observer
  // The event stream this connection answers with (set from its head on), what it has
  // waiting and whether a write is under way.
  std::shared_ptr<THttpEventStream> FEventStream;
  std::string FPending;
  bool FStreamWriting = false;
  bool FEndWhenWritten = false;
  bool FHttps = false;  // the current request came over https
};

THttpServerImpl::~THttpServerImpl() {
  Stop();
  Acceptor.reset();
  AcceptRetry.reset();
  Heartbeat.reset();
}

void THttpServerImpl::Start() {
  std::lock_guard lock(StateMutex);
  if (Started) throw Exception("THttpServer.Start: the server was already started");
  beast::error_code ec;
  auto address = net::ip::make_address(Config.Address, ec);
  if (ec) throw Exception("THttpServer.Start: invalid address " + Config.Address);
  tcp::endpoint endpoint(address, Config.Port);
  Acceptor.emplace(Loops[0]->get_executor());
  auto fail = [&](const char* what) {
    throw Exception("THttpServer.Start: cannot " + std::string(what) + " " + Config.Address + ":" +
                    std::to_string(Config.Port) + ": " + ec.message());
  };
  Acceptor->open(endpoint.protocol(), ec);
  if (ec) fail("open");
  Acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (ec) fail("configure");
  Acceptor->bind(endpoint, ec);
  if (ec) fail("bind");
  Acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) fail("listen on");
  BoundPort = Acceptor->local_endpoint().port();
  AcceptRetry.emplace(Acceptor->get_executor());
  Heartbeat.emplace(Acceptor->get_executor());
  Started = true;

  if (Config.HandlerThreads > 0) HandlerPool.emplace(Config.HandlerThreads);
  for (auto& loop : Loops) Work.push_back(net::make_work_guard(*loop));
  DoAccept();
  if (Config.EventStreamHeartbeat.count() > 0) Beat();
  for (auto& loop : Loops) {
    Threads.emplace_back([&loop = *loop] { loop.run(); });
    ThreadIds.push_back(Threads.back().get_id());
  }
}

// One timer for the whole server: each beat asks every connection, and only event streams
// write. An idle stream keeps no timer of its own.
void THttpServerImpl::Beat() {
  Heartbeat->expires_after(Config.EventStreamHeartbeat);
  Heartbeat->async_wait([this](beast::error_code ec) {
    if (ec || Stopping) return;
    std::vector<std::shared_ptr<TConnection>> live;
    {
      std::lock_guard lock(ConnMutex);
      live.reserve(Connections.size());
      for (auto& [ptr, weak] : Connections)
        if (auto c = weak.lock()) live.push_back(std::move(c));
    }
    for (auto& c : live) c->Heartbeat();
    Beat();
  });
}

void THttpServerImpl::DoAccept() {
  auto& loop = *Loops[NextLoop++ % Loops.size()];
  Acceptor->async_accept(loop.get_executor(),
                         [this](beast::error_code ec, TSocket s) { OnAccept(ec, std::move(s)); });
}

void THttpServerImpl::OnAccept(beast::error_code ec, TSocket socket) {
  if (Stopping || ec == net::error::operation_aborted) return;
  if (ec) {
    // Out of descriptors and the like: wait a little instead of spinning on the error.
    ReportError("accept: " + ec.message());
    AcceptRetry->expires_after(std::chrono::milliseconds(50));
    AcceptRetry->async_wait([this](beast::error_code ec) {
      if (!ec && !Stopping) DoAccept();
    });
    return;
  }
  socket.set_option(tcp::no_delay(true), ec);
  std::string remote, shareKey;
  bool trusted = false;
  const auto peer = socket.remote_endpoint(ec);
  if (!ec) {
    remote = peer.address().to_string();
    trusted = std::find(Config.TrustedProxies.begin(), Config.TrustedProxies.end(), remote) !=
              Config.TrustedProxies.end();
    // One client may not hold more than its share, so that it cannot fill MaxConnections
    // with slow connections and shut out the others. Past it the connection is closed
    // without an answer: writing one would cost more than the client spent asking.
    if (!trusted && Config.MaxConnectionsPerAddress > 0) {
      shareKey = ShareKey(peer.address());
      if (!TakeShare(shareKey)) {
        socket.close(ec);
        return DoAccept();
      }
    }
  }
  bool refuse = Served >= Config.MaxConnections;
  if (refuse && Refusing >= Config.MaxConnections) {
    // Even the refusals are bounded: past that, drop without a word.
    if (!shareKey.empty()) GiveShare(shareKey);
    socket.close(ec);
  } else {
    (refuse ? Refusing : Served)++;
    std::make_shared<TConnection>(*this, std::move(socket), refuse, std::move(remote), trusted,
                                  std::move(shareKey))
        ->Run();
  }
  DoAccept();
}

void THttpServerImpl::Stop() {
  std::unique_lock stateLock(StateMutex);
  if (!Started || Stopped) return;
  const bool onServerThread = std::find(ThreadIds.begin(), ThreadIds.end(),
                                        std::this_thread::get_id()) != ThreadIds.end() ||
                              (HandlerPool && HandlerPool->get_executor().running_in_this_thread());
  if (onServerThread) throw Exception("THttpServer.Stop: must not be called from the handler");
  Stopped = true;
  Stopping = true;
  if (SignalIoc) SignalIoc->stop();

  std::promise<void> closed;
  net::dispatch(Acceptor->get_executor(), [this, &closed] {
    beast::error_code ec;
    Acceptor->close(ec);
    AcceptRetry->cancel();
    Heartbeat->cancel();
    closed.set_value();
  });
  closed.get_future().wait();

  std::vector<std::shared_ptr<TConnection>> live;
  {
    std::lock_guard lock(ConnMutex);
    for (auto& [ptr, weak] : Connections)
      if (auto c = weak.lock()) live.push_back(std::move(c));
  }
  for (auto& c : live) c->Shutdown();
  live.clear();

  {
    std::unique_lock lock(ConnMutex);
    ConnGone.wait_for(lock, Config.ShutdownTimeout, [this] { return Connections.empty(); });
  }
  Work.clear();
  for (auto& loop : Loops) loop->stop();
  for (auto& t : Threads) t.join();
  Threads.clear();
  if (HandlerPool) HandlerPool->join();
}

void THttpServerImpl::RunUntilSignal() {
  {
    net::io_context signalIoc;
    net::signal_set signals(signalIoc, SIGINT, SIGTERM);
    signals.async_wait([](beast::error_code, int) {});
    {
      std::lock_guard lock(StateMutex);
      if (!Started) throw Exception("THttpServer.RunUntilSignal: the server was not started");
      if (Stopped) return;
      SignalIoc = &signalIoc;
    }
    signalIoc.run_one();
    std::lock_guard lock(StateMutex);
    SignalIoc = nullptr;
  }
  Stop();
}

}  // namespace detail

THttpServer::THttpServer(TWebServerConfig config, THttpHandler handler)
    : FImpl(std::make_unique<detail::THttpServerImpl>(std::move(config), std::move(handler),
                                                      THttpAsyncHandler{})) {}

THttpServer::THttpServer(TWebServerConfig config, THttpAsyncHandler handler)
    : FImpl(std::make_unique<detail::THttpServerImpl>(std::move(config), THttpHandler{},
                                                      std::move(handler))) {}

// No lock: the pool is made by Start and lives until the server goes, and Stop holds the
// state lock while it joins the pool, whose threads call this.
bool THttpServer::Post(std::function<void()> work) {
  if (!FImpl->HandlerPool) return false;
  net::post(*FImpl->HandlerPool, std::move(work));
  return true;
}

THttpServer::~THttpServer() = default;

const TWebServerConfig& THttpServer::Config() const {
  return FImpl->Config;
}

void THttpServer::SetOnError(std::function<void(const std::string&)> onError) {
  FImpl->OnError = std::move(onError);
}

void THttpServer::SetStaticAnswers(THttpStaticAnswers answers) {
  FImpl->StaticAnswers = std::move(answers);
}

void THttpServer::SetObserver(THttpObserver observer) {
  FImpl->Observer = std::move(observer);
}

void THttpServer::Start() {
  FImpl->Start();
}

std::uint16_t THttpServer::Port() const {
  return FImpl->BoundPort;
}

std::size_t THttpServer::ConnectionCount() const {
  std::lock_guard lock(FImpl->ConnMutex);
  return FImpl->Connections.size();
}

void THttpServer::Stop() {
  FImpl->Stop();
}

void THttpServer::RunUntilSignal() {
  FImpl->RunUntilSignal();
}
