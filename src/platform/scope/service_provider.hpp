#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/logging/logger.hpp"

namespace Platform::Scope {

class ServiceProvider;
class ServiceScope;

/// The demangled name of a type, for error messages.
std::string TypeName(std::type_index type);

/// What the program can resolve: each contract type maps to its lifetime and factory. Registration ends
/// with `BuildServiceProvider`; a later registration of the same contract replaces the earlier one.
class ServiceCollection {
 public:
  /// One instance for the process, made on first use by `factory` (which may resolve other singletons).
  template <typename Contract>
  ServiceCollection& AddSingleton(std::function<std::shared_ptr<Contract>(ServiceProvider&)> factory) {
    AddSingletonFactory(typeid(Contract), [factory = std::move(factory)](ServiceProvider& provider) {
      return std::shared_ptr<void>(factory(provider));
    });
    return *this;
  }

  /// One instance per scope, made on first use in it by `factory`.
  template <typename Contract>
  ServiceCollection& AddScoped(std::function<std::shared_ptr<Contract>(ServiceScope&)> factory) {
    AddScopedFactory(typeid(Contract), [factory = std::move(factory)](ServiceScope& scope) {
      return std::shared_ptr<void>(factory(scope));
    });
    return *this;
  }

  /// One `Implementation` per scope, constructed from the scope, for requests of `Contract`.
  template <typename Contract, typename Implementation>
  requires std::derived_from<Implementation, Contract> &&
      std::constructible_from<Implementation, ServiceScope&>
          ServiceCollection& AddScoped() {
    return AddScoped<Contract>([](ServiceScope& scope) -> std::shared_ptr<Contract> {
      return std::make_shared<Implementation>(scope);
    });
  }

  std::shared_ptr<ServiceProvider> BuildServiceProvider();

 private:
  friend class ServiceProvider;
  friend class ServiceScope;
  enum class Lifetime { Singleton, Scoped };
  struct Registration {
    Lifetime lifetime;
    std::function<std::shared_ptr<void>(ServiceProvider&)> singletonFactory;
    std::function<std::shared_ptr<void>(ServiceScope&)> scopedFactory;
  };

  void AddSingletonFactory(std::type_index type,
                           std::function<std::shared_ptr<void>(ServiceProvider&)> factory);
  void AddScopedFactory(std::type_index type, std::function<std::shared_ptr<void>(ServiceScope&)> factory);

  std::map<std::type_index, Registration> registrations_;
};

/// The process-wide resolver: owns the singletons (each made once, also when first asked for by several
/// threads at once; other threads wait only while its factory runs, so factories must not do I/O) and
/// creates scopes. Thread-safe.
class ServiceProvider : public std::enable_shared_from_this<ServiceProvider> {
 public:
  /// The singleton of `Contract`. Throws `InvalidOperationException` when there is no registration, when it
  /// is scoped, or when its factory needs itself.
  template <typename Contract>
  Contract& Get() {
    return *static_cast<Contract*>(ResolveSingleton(typeid(Contract)));
  }

  /// A new scope; `logger` carries the logging scope (a request's correlation id) that everything made in
  /// it logs with.
  std::unique_ptr<ServiceScope> CreateScope(Logging::Logger logger = {});

 private:
  friend class ServiceCollection;
  friend class ServiceScope;
  struct SingletonSlot {
    std::function<std::shared_ptr<void>(ServiceProvider&)> factory;
    std::mutex mutex;
    std::atomic<bool> ready = false;
    std::shared_ptr<void> instance;
    std::atomic<std::thread::id> constructingThread;
  };

  explicit ServiceProvider(std::map<std::type_index, ServiceCollection::Registration> registrations);
  void* ResolveSingleton(std::type_index type);
  const ServiceCollection::Registration* Find(std::type_index type) const;

  std::map<std::type_index, ServiceCollection::Registration> registrations_;
  std::map<std::type_index, std::unique_ptr<SingletonSlot>> singletons_;
};

/// The objects of one unit of work (one request, one cache load): scoped services are made on first use
/// and destroyed with the scope, the latest made first. A scope serves one flow at a time.
class ServiceScope {
 public:
  ~ServiceScope();
  ServiceScope(const ServiceScope&) = delete;
  ServiceScope& operator=(const ServiceScope&) = delete;

  /// The scoped instance (or the singleton) of `Contract`. Throws `InvalidOperationException` when there is
  /// no registration or when its factory needs itself.
  template <typename Contract>
  Contract& Get() {
    return *static_cast<Contract*>(Resolve(typeid(Contract)));
  }

  /// A logger of `category` in the scope's logging scope.
  Logging::Logger GetLogger(std::string_view category) const { return logger_.ForContext(category); }
  const Logging::Logger& Logger() const { return logger_; }
  ServiceProvider& Provider() const { return *provider_; }

 private:
  friend class ServiceProvider;
  ServiceScope(std::shared_ptr<ServiceProvider> provider, Logging::Logger logger);
  void* Resolve(std::type_index type);

  std::shared_ptr<ServiceProvider> provider_;
  Logging::Logger logger_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> instances_;
  std::vector<std::type_index> resolving_;
};

}  // namespace Platform::Scope
