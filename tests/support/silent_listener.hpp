#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace Tests {

/// A loopback port that accepts connections (the kernel completes the handshake) and never answers:
/// a server that hangs.
class SilentListener {
 public:
  SilentListener() : acceptor_(io_, {boost::asio::ip::address_v4::loopback(), 0}) {}
  unsigned short Port() const { return acceptor_.local_endpoint().port(); }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace Tests
