/*
 * Resolves services by type through registered factories, sharing singletons across the provider
 * and keeping scoped instances in one ServiceScope. A scope hands singleton requests to the
 * provider and builds the rest itself. Factories receive the provider or scope and may resolve
 * further services, so calls nest, and both sides track what is under construction to detect
 * cycles. The provider locks each singleton separately, whereas a scope takes no lock and must not
 * be used by two threads at once.
 */
#include "platform/scope/service_provider.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/errors/exceptions.hpp"

namespace Platform::Scope {
namespace {

[[noreturn]] void ThrowNotRegistered(std::type_index type) {
  throw InvalidOperationException("No service for type '" + TypeName(type) + "' has been registered.");
}

[[noreturn]] void ThrowCircular(std::type_index type) {
  throw InvalidOperationException("A circular dependency was detected for the service of type '" +
                                  TypeName(type) + "'.");
}

}  // namespace

std::string TypeName(std::type_index type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence free as the deleter. If it fails, the raw
  // type name is used.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

void ServiceCollection::AddSingletonFactory(std::type_index type,
                                            std::function<std::shared_ptr<void>(ServiceProvider&)> factory) {
  // A later registration for the same type replaces the earlier one, even across lifetimes.
  registrations_.insert_or_assign(type, Registration{Lifetime::Singleton, std::move(factory), nullptr});
}

void ServiceCollection::AddScopedFactory(std::type_index type,
                                         std::function<std::shared_ptr<void>(ServiceScope&)> factory) {
  registrations_.insert_or_assign(type, Registration{Lifetime::Scoped, nullptr, std::move(factory)});
}

std::shared_ptr<ServiceProvider> ServiceCollection::BuildServiceProvider() {
  // The registrations are copied, so later changes to the collection do not reach a provider
  // already built.
  return std::shared_ptr<ServiceProvider>(new ServiceProvider(registrations_));
}

ServiceProvider::ServiceProvider(std::map<std::type_index, ServiceCollection::Registration> registrations)
    : registrations_(std::move(registrations)) {
  for (const auto& [type, registration] : registrations_) {
    if (registration.lifetime != ServiceCollection::Lifetime::Singleton) continue;
    // Slots are made up front but the factories run on first use. Resolving then just looks up the
    // map, which needs no lock.
    auto slot = std::make_unique<SingletonSlot>();
    slot->factory = registration.singletonFactory;
    singletons_.emplace(type, std::move(slot));
  }
}

const ServiceCollection::Registration* ServiceProvider::Find(std::type_index type) const {
  const auto found = registrations_.find(type);
  return found == registrations_.end() ? nullptr : &found->second;
}

void* ServiceProvider::ResolveSingleton(std::type_index type) {
  const auto found = singletons_.find(type);
  if (found == singletons_.end()) {
    if (Find(type) != nullptr) {
      throw InvalidOperationException("Cannot resolve scoped service '" + TypeName(type) +
                                      "' from the root provider.");
    }
    ThrowNotRegistered(type);
  }
  SingletonSlot& slot = *found->second;
  // The acquire pairs with the release store below: a thread that sees ready set also sees the
  // finished instance.
  if (slot.ready.load(std::memory_order_acquire)) return slot.instance.get();
  // A thread that returns to a slot it is constructing has found a cycle. The check must precede
  // the lock, which this thread already holds.
  if (slot.constructingThread.load() == std::this_thread::get_id()) ThrowCircular(type);
  std::lock_guard lock(slot.mutex);
  // Another thread may have built the instance while this one waited. The mutex gives the ordering
  // here, so a relaxed load is enough.
  if (!slot.ready.load(std::memory_order_relaxed)) {
    slot.constructingThread = std::this_thread::get_id();
    try {
      slot.instance = slot.factory(*this);
    } catch (...) {
      // With the mark cleared and ready still false, a later call runs the factory again instead
      // of reporting a cycle.
      slot.constructingThread = std::thread::id();
      throw;
    }
    slot.constructingThread = std::thread::id();
    slot.ready.store(true, std::memory_order_release);
  }
  return slot.instance.get();
}

std::unique_ptr<ServiceScope> ServiceProvider::CreateScope(Logging::Logger logger) {
  return std::unique_ptr<ServiceScope>(new ServiceScope(shared_from_this(), std::move(logger)));
}

ServiceScope::ServiceScope(std::shared_ptr<ServiceProvider> provider, Logging::Logger logger)
    : provider_(std::move(provider)), logger_(std::move(logger)) {}

// Pops from the back so that a service is released before the ones its factory resolved.
ServiceScope::~ServiceScope() {
  while (!instances_.empty()) instances_.pop_back();
}

void* ServiceScope::Resolve(std::type_index type) {
  const auto* registration = provider_->Find(type);
  if (registration == nullptr) ThrowNotRegistered(type);
  if (registration->lifetime == ServiceCollection::Lifetime::Singleton)
    return provider_->ResolveSingleton(type);
  for (const auto& [instanceType, instance] : instances_) {
    if (instanceType == type) return instance.get();
  }
  // resolving_ is the stack of types whose factories are running. If A needs B and B needs A, it
  // holds A, B when A is asked for again, and this throws.
  if (std::find(resolving_.begin(), resolving_.end(), type) != resolving_.end()) ThrowCircular(type);
  resolving_.push_back(type);
  std::shared_ptr<void> instance;
  try {
    instance = registration->scopedFactory(*this);
  } catch (...) {
    resolving_.pop_back();
    throw;
  }
  resolving_.pop_back();
  // Recorded once the factory has returned, so scoped services it resolved are already ahead in
  // the list, the order the destructor relies on.
  instances_.emplace_back(type, instance);
  return instance.get();
}

}  // namespace Platform::Scope
