#include "support/service_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace Tests {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> result;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    if (entry.starts_with("ASPNETCORE_") || entry.starts_with("DOTNET_")) continue;
    result.emplace_back(entry);
  }
  bool urlsGiven = false;
  for (const auto& [name, value] : extra) {
    urlsGiven = urlsGiven || name == "ASPNETCORE_URLS";
    result.push_back(name + "=" + value);
  }
  // Port 0 lets the system pick a free port, so services running side by side do not collide. Port
  // reads the chosen number from the output.
  if (!urlsGiven) result.emplace_back("ASPNETCORE_URLS=http://127.0.0.1:0");
  return result;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged while they
// are in use. The null at the end marks the end of the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ServiceFolder::ServiceFolder(std::string executable) : executable_(std::move(executable)) {
  const fs::path binaries = VELTRANE_BIN_DIR;
  std::string pattern = (binaries.parent_path() / "service-tests" / "run-XXXXXX").string();
  // mkdtemp creates only the last folder of the path, so its parent has to exist first. It also
  // writes the final name into `pattern` itself.
  fs::create_directories(binaries.parent_path() / "service-tests");
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::error_code error;
  // A hard link fails across file systems, for example. The error code keeps that from throwing,
  // and a copy is made instead.
  fs::create_hard_link(binaries / executable_, Executable(), error);
  if (error) fs::copy_file(binaries / executable_, Executable());
}

ServiceFolder::~ServiceFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Writes under a temporary name in the same folder and renames it into place, so a service that
// watches the file never finds it half written.
void ServiceFolder::WriteFile(const std::string& name, std::string_view text) const {
  const auto temporary = path_ / (name + ".writing");
  {
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + temporary.string());
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  fs::rename(temporary, path_ / name);
}

ServiceProcess::ServiceProcess(const ServiceFolder& folder, std::vector<std::string> arguments,
                               std::vector<std::pair<std::string, std::string>> environment) {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  // Close-on-exec keeps the original descriptors out of the child. The copies made by adddup2
  // below do not inherit the flag and stay open as its standard streams.
  if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Signals ignored by the test process would stay ignored in the child, so those the tests may
  // rely on are set back to their default action.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The mask of blocked signals is inherited too; an empty one lets them all reach the service.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags posix_spawn disregards the two signal sets.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv = {folder.Executable().string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto envp = ChildEnvironment(environment);
  auto argvPointers = Pointers(argv);
  auto envPointers = Pointers(envp);
  // posix_spawn returns the error number instead of setting errno, which is why the result itself
  // goes to strerror below.
  const int spawned = posix_spawn(&pid_, argv.front().c_str(), &actions, &attributes, argvPointers.data(),
                                  envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must give up its write ends: while one is open, the readers get no end of file and
  // could not be joined.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(spawned));
  }
  // From here on each thread owns its read end, and Collect closes it.
  readers_.emplace_back([this, fd = out[0]] { Collect(fd, standardOutput_); });
  readers_.emplace_back([this, fd = err[0]] { Collect(fd, standardError_); });
}

ServiceProcess::~ServiceProcess() {
  // A limit of zero still checks once, so a child that has already ended is reaped and not killed.
  if (!WaitForExit(std::chrono::milliseconds(0))) {
    kill(pid_, SIGKILL);
    WaitForExit(std::chrono::seconds(10));
  }
  // Clearing the vector joins the threads, which use the mutex and the strings of this object.
  readers_.clear();
}

void ServiceProcess::Collect(int descriptor, std::string& into) {
  std::array<char, 4096> buffer{};
  // A length of zero means that the write ends are closed, which ends the loop normally. An
  // interrupted read is tried again.
  for (ssize_t length; (length = read(descriptor, buffer.data(), buffer.size())) != 0;) {
    if (length < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The lock is taken only after read returns, so a silent service does not block those who want
    // the text.
    std::lock_guard lock(mutex_);
    into.append(buffer.data(), static_cast<std::size_t>(length));
    outputChanged_.notify_all();
  }
  close(descriptor);
  std::lock_guard lock(mutex_);
  // The address of the target string tells the streams apart. Only standard output sets the flag,
  // because WaitForOutput searches nothing else.
  if (&into == &standardOutput_) outputClosed_ = true;
  outputChanged_.notify_all();
}

bool ServiceProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The wait also ends when the output closes, so the text is searched once more to tell a match
  // from an early end. The lock is still held for that search.
  return outputChanged_.wait_for(lock, limit, [&] {
    return outputClosed_ || standardOutput_.find(text) != std::string::npos;
  }) && standardOutput_.find(text) != std::string::npos;
}

std::optional<int> ServiceProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exitCode_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A normal exit gives its own code; death by SIGKILL, signal 9, gives 128 + 9 = 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // The deadline is tested after waitpid, so even a limit of zero polls once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Joining the readers before returning means that the collected output is complete once the exit
  // code is known.
  if (!readers_.empty()) readers_.clear();
  return exitCode_;
}

void ServiceProcess::Signal(int signal) const {
  // After the child is reaped the system may give its id to another process, so nothing is sent
  // then.
  if (!exitCode_) kill(pid_, signal);
}

std::string ServiceProcess::StandardOutput() const {
  std::lock_guard lock(mutex_);
  return standardOutput_;
}

std::string ServiceProcess::StandardError() const {
  std::lock_guard lock(mutex_);
  return standardError_;
}

unsigned short ServiceProcess::Port() {
  constexpr std::string_view kLine = "Kestrel listening on: ";
  if (!WaitForOutput(kLine))
    throw std::runtime_error("the service did not listen:\n" + StandardOutput() + StandardError());
  const std::string output = StandardOutput();
  const auto line = output.find(kLine);
  const auto end = output.find('\n', line);
  const std::string address = output.substr(line + kLine.size(), end - line - kLine.size());
  // The last colon is the one before the port, as the scheme contains a colon too. An address
  // ending in ":5080" gives 5080.
  return static_cast<unsigned short>(std::stoi(address.substr(address.rfind(':') + 1)));
}

std::string HttpExchange(unsigned short port, std::string_view request) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) throw std::runtime_error("socket");
  timeval timeout{10, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket);
    throw std::runtime_error("connect");
  }
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t written = send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) break;
    sent += static_cast<std::size_t>(written);
  }
  std::string response;
  std::array<char, 4096> buffer{};
  for (ssize_t length; (length = recv(socket, buffer.data(), buffer.size(), 0)) > 0;) {
    response.append(buffer.data(), static_cast<std::size_t>(length));
  }
  close(socket);
  return response;
}

std::string HttpRequest(unsigned short port, std::string_view method, std::string_view target,
                        std::string_view body) {
  std::string request = std::string(method) + " " + std::string(target) +
                        " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
  if (!body.empty()) {
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n";
  request += body;
  return HttpExchange(port, request);
}

}  // namespace Tests
