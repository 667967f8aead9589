// The yardstick for the HTTP layer: the least a Boost.Beast server does to answer every
// request with one fixed page (the bytes of a file), keep-alive, on N threads; a session per
// connection as in the Beast examples, with Beast's own parser and serializer.
//
//   bench_http_beast FILE [--port P] [--threads N] [--type CONTENT-TYPE]
// Prints "port P" once it listens, then serves until SIGINT or SIGTERM.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string gPage;
std::string gType = "image/gif";

class TSession : public std::enable_shared_from_this<TSession> {
 public:
  explicit TSession(tcp::socket&& s) : FStream(std::move(s)) {}
  void Run() {
    net::dispatch(FStream.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

 private:
  void Read() {
    FReq = {};
    FStream.expires_after(std::chrono::seconds(30));
    http::async_read(FStream, FBuffer, FReq,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->Close();
                       self->Write();
                     });
  }
  void Write() {
    FRes.emplace(http::status::ok, FReq.version());
    FRes->set(http::field::content_type, gType);
    FRes->body() = gPage;
    FRes->keep_alive(FReq.keep_alive());
    FRes->prepare_payload();
    http::async_write(FStream, *FRes,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec || !self->FRes->keep_alive()) return self->Close();
                        self->Read();
                      });
  }
  void Close() {
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream FStream;
  beast::flat_buffer FBuffer;
  http::request<http::string_body> FReq;
  std::optional<http::response<http::string_body>> FRes;
};

// One event loop per thread, connections dealt round robin: the structure that scales
// past two threads (one shared io_context does not), as our server uses too.
std::vector<std::unique_ptr<net::io_context>> gLoops;
std::size_t gNext = 0;

void Accept(tcp::acceptor& acceptor) {
  auto& loop = *gLoops[gNext++ % gLoops.size()];
  acceptor.async_accept(net::make_strand(loop), [&](beast::error_code ec, tcp::socket s) {
    if (ec) return;
    s.set_option(tcp::no_delay(true), ec);
    std::make_shared<TSession>(std::move(s))->Run();
    Accept(acceptor);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_http_beast FILE [--port P] [--threads N] [--type CONTENT-TYPE]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  gPage.assign(std::istreambuf_iterator<char>(in), {});
  unsigned short port = 0;
  unsigned threads = 2;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--port") port = static_cast<unsigned short>(std::stoi(argv[i + 1]));
    if (a == "--threads") threads = static_cast<unsigned>(std::stoi(argv[i + 1]));
    if (a == "--type") gType = argv[i + 1];
  }
  for (unsigned i = 0; i < std::max(1u, threads); ++i)
    gLoops.push_back(std::make_unique<net::io_context>(1));
  tcp::acceptor acceptor(net::make_strand(*gLoops[0]), {net::ip::make_address("127.0.0.1"), port});
  std::cout << "port " << acceptor.local_endpoint().port() << std::endl;
  Accept(acceptor);
  net::signal_set signals(*gLoops[0], SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    for (auto& loop : gLoops) loop->stop();
  });
  std::vector<std::thread> pool;
  for (std::size_t i = 1; i < gLoops.size(); ++i)
    pool.emplace_back([&loop = *gLoops[i]] {
      auto work = net::make_work_guard(loop);
      loop.run();
    });
  gLoops[0]->run();
  for (auto& t : pool) t.join();
}
