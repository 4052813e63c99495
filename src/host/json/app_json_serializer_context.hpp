#pragma once

#include "platform/json/contract.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/models/error_response.hpp"
#include "shared/models/get_request_base.hpp"
#include "shared/models/meta.hpp"
#include "shared/models/query.hpp"

namespace VeltraneApi {

/// The JSON contract of every record that the API reads or writes: its members in the order they are
/// written, under their JSON names. A derived record lists its own members first, then those of its bases.
struct AppJsonSerializerContext {
  template <typename T>
  using Type = Platform::Json::Type<T>;
  using Uuid = Platform::Uuid;

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::Query>) {
    using Brastoke::Shared::Models::Query;
    return Platform::Json::MakeObjectContract<Query>(Platform::Json::Field("and", &Query::And),
                                                     Platform::Json::Field("or", &Query::Or),
                                                     Platform::Json::Field("filter", &Query::Filter));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::Filter>) {
    using Brastoke::Shared::Models::Filter;
    return Platform::Json::MakeObjectContract<Filter>(Platform::Json::Field("field", &Filter::Field),
                                                      Platform::Json::Field("operator", &Filter::Operator),
                                                      Platform::Json::Field("value", &Filter::Value));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::OrderBy>) {
    using Brastoke::Shared::Models::OrderBy;
    return Platform::Json::MakeObjectContract<OrderBy>(Platform::Json::Field("field", &OrderBy::Field),
                                                       Platform::Json::Field("direction", &OrderBy::Direction));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::MetaRequest<Uuid>>) {
    using Record = Brastoke::Shared::Models::MetaRequest<Uuid>;
    return Platform::Json::MakeObjectContract<Record>(
        Platform::Json::Field("pagination", &Record::Pagination),
        Platform::Json::Field("orderBy", &Brastoke::Shared::Models::MetaBase::OrderBies));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::PaginationRequest<Uuid>>) {
    using Record = Brastoke::Shared::Models::PaginationRequest<Uuid>;
    using Base = Brastoke::Shared::Models::PaginationBase;
    return Platform::Json::MakeObjectContract<Record>(Platform::Json::Field("cursor", &Record::Cursor),
                                                      Platform::Json::Field("limit", &Base::Limit),
                                                      Platform::Json::Field("direction", &Base::Direction));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::MetaResponse<Uuid>>) {
    using Record = Brastoke::Shared::Models::MetaResponse<Uuid>;
    return Platform::Json::MakeObjectContract<Record>(
        Platform::Json::Field("pagination", &Record::Pagination),
        Platform::Json::Field("orderBy", &Brastoke::Shared::Models::MetaBase::OrderBies));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::PaginationResponse<Uuid>>) {
    using Record = Brastoke::Shared::Models::PaginationResponse<Uuid>;
    using Base = Brastoke::Shared::Models::PaginationBase;
    return Platform::Json::MakeObjectContract<Record>(Platform::Json::Field("cursor", &Record::Cursor),
                                                      Platform::Json::Field("limit", &Base::Limit),
                                                      Platform::Json::Field("direction", &Base::Direction));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::Cursor<Uuid>>) {
    using Record = Brastoke::Shared::Models::Cursor<Uuid>;
    return Platform::Json::MakeObjectContract<Record>(Platform::Json::Field("current", &Record::Current),
                                                      Platform::Json::Field("next", &Record::Next),
                                                      Platform::Json::Field("prev", &Record::Previous));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::ErrorResponse>) {
    using Brastoke::Shared::Models::ErrorResponse;
    return Platform::Json::MakeObjectContract<ErrorResponse>(
        Platform::Json::Getter("success", &ErrorResponse::Success),
        Platform::Json::Field("error", &ErrorResponse::Error));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::Error>) {
    using Brastoke::Shared::Models::Error;
    return Platform::Json::MakeObjectContract<Error>(Platform::Json::Field("code", &Error::Code),
                                                     Platform::Json::Field("message", &Error::Message),
                                                     Platform::Json::Field("details", &Error::Details));
  }

  static constexpr auto ContractOf(Type<Brastoke::Shared::Models::ErrorDetailResponse>) {
    using Brastoke::Shared::Models::ErrorDetailResponse;
    return Platform::Json::MakeObjectContract<ErrorDetailResponse>(
        Platform::Json::Field("message", &ErrorDetailResponse::Message));
  }

 private:
  // The members that every get request inherits.
  template <typename Record>
  static constexpr auto GetRequestContract() {
    using Base = Brastoke::Shared::Models::GetRequestBase<Uuid>;
    return Platform::Json::MakeObjectContract<Record>(Platform::Json::Field("query", &Base::Query),
                                                      Platform::Json::Field("meta", &Base::Meta));
  }

  // A get response: its own members, then those it inherits.
  template <typename Record, typename... Own>
  static constexpr auto GetResponseContract(Own... own) {
    using Base = Brastoke::Shared::Models::GetResponseBase<Uuid>;
    return Platform::Json::MakeObjectContract<Record>(own..., Platform::Json::Field("success", &Base::Success),
                                                      Platform::Json::Field("query", &Base::Query),
                                                      Platform::Json::Field("meta", &Base::Meta));
  }
};

}  // namespace VeltraneApi
