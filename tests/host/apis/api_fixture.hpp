#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "infrastructure/repository_fixture.hpp"
#include "platform/json/parser.hpp"
#include "platform/json/value.hpp"
#include "support/service_process.hpp"

namespace Tests {

/// An answer of the service: status, headers as sent and the body.
struct Answer {
  int Status = 0;
  std::string Headers;
  std::string Body;

  Platform::Json::Value Json() const { return Platform::Json::Parse(Body); }
  bool HasHeader(std::string_view line) const { return Headers.find(line) != std::string::npos; }
};

/// Splits a raw HTTP/1.1 response (Content-Length framing).
Answer ParseAnswer(const std::string& raw);

/// The service over a migrated database of its own, logging at Debug with event ids. The request logging
/// middleware stays at Information: at Debug it reads every body first, so a body failure would end the
/// request there instead of in binding, whose events these tests read.
struct ApiService {
  MigratedDatabase Database{"api"};
  ServiceFolder Folder;
  std::unique_ptr<ServiceProcess> Process;
  unsigned short Port = 0;

  ApiService() {
    Folder.WriteFile("appsettings.json", R"({
      "ConnectionStrings": {"MainConnection": ")" +
                                             Database.ConnectionString() + R"("},
      "Serilog": {"MinimumLevel": {"Default": "Debug",
                                 "Override": {"Brastoke.Api.Middlewares.RequestLoggingMiddleware": "Information"}},
                  "WriteTo": [{"Name": "Console",
                               "Args": {"outputTemplate": "LOG {Level:u3} {EventId} {Message:lj}{NewLine}"}}]}
    })");
    Process = std::make_unique<ServiceProcess>(Folder, std::vector<std::string>{});
    Port = Process->Port();
  }
};

/// One running service over a migrated database of its own, for a whole test suite: the API tests talk to
/// it over HTTP. Settings log at Debug with event ids, so binding events can be read from standard output.
class ApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // A failure to start would only skip the suite; each test reports it instead.
  void SetUp() override {
    if (service_ == nullptr) FAIL() << setUpFailure_;
  }

  /// `method` `target` with `body` sent as `contentType` (none: no Content-Type header; a body of none: no
  /// body at all).
  static Answer Send(std::string_view method, std::string_view target,
                     std::optional<std::string> body = std::nullopt,
                     std::optional<std::string> contentType = "application/json");
  static Answer Post(std::string_view target, std::string body) {
    return Send("POST", target, std::move(body));
  }
  static Answer Get(std::string_view target) { return Send("GET", target); }

  static unsigned short Port();
  static std::string ConnectionString() { return service_->Database.ConnectionString(); }
  /// Standard output since the service started.
  static std::string Output();
  /// True when standard output after `offset` shows `text` within a few seconds (it arrives through a pipe).
  static bool OutputShows(std::size_t offset, std::string_view text);
  /// A name no other test uses.
  static std::string UniqueName(std::string_view prefix);

 private:
  static inline ApiService* service_ = nullptr;
  static inline std::string setUpFailure_;
};

inline void ApiTest::SetUpTestSuite() {
  try {
    service_ = new ApiService();
  } catch (const std::exception& error) {
    setUpFailure_ = error.what();
  }
}

inline void ApiTest::TearDownTestSuite() {
  delete service_;
  service_ = nullptr;
}

inline Answer ParseAnswer(const std::string& raw) {
  Answer answer;
  const auto headersEnd = raw.find("\r\n\r\n");
  if (raw.size() < 12 || headersEnd == std::string::npos) return answer;
  answer.Status = std::stoi(raw.substr(9, 3));
  answer.Headers = raw.substr(0, headersEnd + 2);
  answer.Body = raw.substr(headersEnd + 4);
  return answer;
}

inline Answer ApiTest::Send(std::string_view method, std::string_view target, std::optional<std::string> body,
                            std::optional<std::string> contentType) {
  std::string request = std::string(method) + " " + std::string(target) +
                        " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
  if (contentType) request += "Content-Type: " + *contentType + "\r\n";
  if (body) request += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  request += "\r\n" + body.value_or("");
  return ParseAnswer(HttpExchange(service_->Port, request));
}

inline unsigned short ApiTest::Port() {
  return service_->Port;
}

inline std::string ApiTest::Output() {
  return service_->Process->StandardOutput();
}

inline bool ApiTest::OutputShows(std::size_t offset, std::string_view text) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto output = Output();
    if (output.size() > offset && output.find(text, offset) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline std::string ApiTest::UniqueName(std::string_view prefix) {
  static std::atomic<int> sequence = 0;
  return std::string(prefix) + "-" + std::to_string(getpid()) + "-" + std::to_string(++sequence);
}

}  // namespace Tests
