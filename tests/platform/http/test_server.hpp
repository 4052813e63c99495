#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/http/server.hpp"

namespace Platform::Http::Testing {

/// A real server on a free loopback port, running on its own threads for one test.
class TestServer {
 public:
  explicit TestServer(Handler pipeline, ServerOptions options = {}, std::size_t threads = 2) : io_(threads) {
    options.urls = "http://127.0.0.1:0";
    options.handleStopSignals = false;
    server_ = std::make_unique<Server>(io_, std::move(options), std::move(pipeline));
    const auto urls = server_->Start();
    port_ = static_cast<unsigned short>(std::stoi(urls.at(0).substr(urls.at(0).rfind(':') + 1)));
  }

  Server& Get() { return *server_; }
  unsigned short Port() const { return port_; }

  /// Waits up to `limit` for every connection to be gone; true when they are.
  bool WaitForNoConnections(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (server_->ConnectionCount() > 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  IoContexts io_;
  std::unique_ptr<Server> server_;
  unsigned short port_ = 0;
};

/// A blocking client that writes raw bytes and reads raw answers, never waiting longer than its time-out.
class RawClient {
 public:
  explicit RawClient(unsigned short port, std::chrono::milliseconds timeout = std::chrono::seconds(5))
      : socket_(io_) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), port});
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  void Send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }

  /// Everything until the server closes the connection (or the time-out passes).
  std::string ReadToEnd() {
    std::string received;
    boost::system::error_code error;
    char chunk[4096];
    for (;;) {
      const auto read = socket_.read_some(boost::asio::buffer(chunk), error);
      if (error) break;
      received.append(chunk, read);
    }
    closedByServer_ = error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
    return received;
  }

  /// One response: headers, then a Content-Length body. Empty when the connection ends first.
  std::string ReadResponse() {
    boost::system::error_code error;
    char chunk[4096];
    for (;;) {
      const auto end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const auto headers = pending_.substr(0, end + 4);
        std::size_t length = 0;
        if (const auto at = Lower(headers).find("content-length:"); at != std::string::npos) {
          length = std::stoul(headers.substr(at + 15));
        }
        if (pending_.size() >= end + 4 + length) {
          auto response = pending_.substr(0, end + 4 + length);
          pending_.erase(0, end + 4 + length);
          return response;
        }
      }
      const auto read = socket_.read_some(boost::asio::buffer(chunk), error);
      if (error) {
        closedByServer_ = error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
        return {};
      }
      pending_.append(chunk, read);
    }
  }

  bool ClosedByServer() const { return closedByServer_; }
  /// Makes the next `Close` reset the connection instead of ending it in order.
  void ResetOnClose() {
    linger option{1, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_LINGER, &option, sizeof option);
  }
  void Close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  static std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string pending_;
  bool closedByServer_ = false;
};

/// Waits up to `limit` for `condition`; true when it holds.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

/// The status code of a raw response ("HTTP/1.1 404 Not Found..." gives 404), 0 when there is none.
inline int StatusOf(std::string_view response) {
  if (response.size() < 12 || !response.starts_with("HTTP/1.")) return 0;
  return std::stoi(std::string(response.substr(9, 3)));
}

/// The body of a raw response with a Content-Length.
inline std::string BodyOf(std::string_view response) {
  const auto end = response.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(response.substr(end + 4));
}

}  // namespace Platform::Http::Testing
