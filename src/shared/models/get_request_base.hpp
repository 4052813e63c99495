#pragma once

#include <optional>

#include "shared/models/meta.hpp"
#include "shared/models/query.hpp"

namespace Brastoke::Shared::Models {

/// The base of every get and export request.
template <typename T>
struct GetRequestBase {
  std::optional<Models::Query> Query;
  std::optional<MetaRequest<T>> Meta;

  bool operator==(const GetRequestBase&) const = default;
};

/// The base of every get response.
template <typename T>
struct GetResponseBase {
  bool Success = true;
  std::optional<Models::Query> Query;
  std::optional<MetaResponse<T>> Meta;

  bool operator==(const GetResponseBase&) const = default;
};

}  // namespace Brastoke::Shared::Models
