/*
 * Holds the non-template helpers that endpoints share: finding the request's logger, building a
 * one-condition query and opening a route group.
 */
#include "host/apis/api_endpoint.hpp"

namespace Brastoke::Api::Apis {

Platform::Logging::Logger RequestLogger(Platform::Http::Request& request) {
  const auto* logger = request.Items().Find<Platform::Logging::Logger>();
  // The logger is returned by value, so the caller's copy does not depend on the entry in the
  // request's items.
  return logger != nullptr ? *logger : Platform::Logging::Logger();
}

Shared::Models::Query FieldEquals(std::string field, Platform::Uuid value) {
  Shared::Models::Filter filter;
  filter.Field = std::move(field);
  filter.Operator = Shared::Models::ComparationOperator::eq;
  filter.Value = value;
  Shared::Models::Query query;
  query.Filter = std::move(filter);
  return query;
}

Platform::Http::RouteGroup MapApiGroup(Platform::Http::Router& router, std::string_view prefix,
                                       bool requireAuthorization) {
  auto group = router.MapGroup(prefix);
  // Set on the group before it is returned, so the policy is in place before the caller maps
  // routes.
  if (requireAuthorization) group.RequireAuthorization(std::string(kAnyAuth));
  return group;
}

}  // namespace Brastoke::Api::Apis
