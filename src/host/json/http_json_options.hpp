#pragma once

#include <cstddef>

#include "host/json/app_json_serializer_context.hpp"
#include "platform/json/contract.hpp"
#include "shared/infrastructure/converters/json_element_default_converter.hpp"
#include "shared/infrastructure/converters/json_nullable_guid_converter.hpp"

namespace VeltraneApi {

/// The one set of JSON settings of every API body: the three converters, consulted in this order before
/// the contract registry, and the nesting limit.
struct HttpJsonOptions {
  using Converters =
      Platform::Json::ConverterList<Brastoke::Shared::Infrastructure::Converters::JsonNullableGuidConverter,
                                    Brastoke::Shared::Infrastructure::Converters::JsonElementDefaultConverter,
                                    Platform::Json::EnumNameConverter>;
  using Contracts = AppJsonSerializerContext;
  static constexpr std::size_t kMaxDepth = 64;
};

}  // namespace VeltraneApi
