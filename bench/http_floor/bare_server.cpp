// The floor: a bare Boost.Beast server (one coroutine per connection, keep-alive) answering every request
// with the fixed body. Usage: bench_http_floor_bare <port, 0 for any> [threads]; prints the port it listens on.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "fixed_body.hpp"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Serves one connection until a read or write fails, the deadline passes or the client does not
// ask for keep-alive. as_tuple returns errors as values, so an ordinary disconnect does not throw.
net::awaitable<void> SessionAsync(beast::tcp_stream stream) {
  // Kept across rounds because a read may take in bytes of the next request, which the following
  // read must find.
  beast::flat_buffer buffer;
  for (;;) {
    // Renewed each round; one deadline covers both the read and the write.
    stream.expires_after(std::chrono::seconds(30));
    http::request<http::string_body> request;
    auto [readError, read] = co_await http::async_read(stream, buffer, request, net::as_tuple(net::use_awaitable));
    if (readError) break;
    http::response<http::string_body> response(http::status::ok, request.version());
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.body() = kFixedBody;
    response.keep_alive(request.keep_alive());
    // Derives Content-Length from the body, here 200, so it must follow the body assignment.
    response.prepare_payload();
    auto [writeError, written] =
        co_await http::async_write(stream, response, net::as_tuple(net::use_awaitable));
    if (writeError || !response.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

net::awaitable<void> ListenAsync(tcp::acceptor& acceptor) {
  // The cast holds because main builds the acceptor directly on an io_context.
  auto& io = static_cast<net::io_context&>(acceptor.get_executor().context());
  for (;;) {
    // Each connection gets its own strand, so its handlers do not run at the same time although
    // several threads run the context.
    tcp::socket socket(net::make_strand(io));
    co_await acceptor.async_accept(socket, net::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    net::co_spawn(socket.get_executor(), SessionAsync(beast::tcp_stream(std::move(socket))), net::detached);
  }
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  net::io_context io(threads);
  net::signal_set signals(io, SIGINT, SIGTERM);
  // Stopping the context makes run return in each pool thread, which lets the joins in main
  // finish; open sessions are not drained.
  signals.async_wait([&](auto, auto) { io.stop(); });
  tcp::acceptor acceptor(io, {net::ip::address_v4::loopback(), port});
  // With port 0 the system picks the port, so it is read back from the socket. std::endl flushes
  // it to a waiting reader.
  std::cout << acceptor.local_endpoint().port() << std::endl;
  net::co_spawn(io, ListenAsync(acceptor), net::detached);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back([&io] { io.run(); });
  for (auto& thread : pool) thread.join();
}
