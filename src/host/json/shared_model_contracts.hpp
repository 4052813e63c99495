/*
 * Holds the contracts of the records that several routes have in common, plus helpers with which
 * the route headers build theirs. SharedModelContracts covers the query tree, sorting, paging and
 * errors through overloads chosen by a Type tag. MetaContract and PaginationContract serve the
 * request and response variants of one shape, while GetRequestContract and GetResponseContract add
 * the inherited members of get bodies. The using declarations let the including headers write
 * Field, Type and MakeObjectContract unqualified in this namespace.
 */
#pragma once

#include "platform/json/contract.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/models/error_response.hpp"
#include "shared/models/get_request_base.hpp"
#include "shared/models/meta.hpp"
#include "shared/models/query.hpp"

namespace VeltraneApi::JsonContracts {

using Platform::Json::Field;
using Platform::Json::Getter;
using Platform::Json::MakeObjectContract;
using Platform::Json::Type;
using Platform::Uuid;
namespace SharedModels = Brastoke::Shared::Models;

// The paging and sorting of a request or a response: the same names, their own pagination records.
template <typename Record>
constexpr auto MetaContract() {
  // "pagination" is taken through Record because the request and response types differ there,
  // whereas the sort list sits in MetaBase for both. The member is called OrderBies but its JSON
  // name is "orderBy".
  return MakeObjectContract<Record>(Field("pagination", &Record::Pagination),
                                    Field("orderBy", &SharedModels::MetaBase::OrderBies));
}

// The pagination of a request or a response: its own cursor, then the members of the base.
template <typename Record>
constexpr auto PaginationContract() {
  // Cursor is looked up in Record, so each variant keeps its own cursor type; limit and direction
  // come from the common base.
  return MakeObjectContract<Record>(Field("cursor", &Record::Cursor),
                                    Field("limit", &SharedModels::PaginationBase::Limit),
                                    Field("direction", &SharedModels::PaginationBase::Direction));
}

/// The query, paging and error records shared by every route.
struct SharedModelContracts {
  static constexpr auto ContractOf(Type<SharedModels::Query>) {
    using SharedModels::Query;
    // The JSON names "and" and "or" are reserved words in C++, so they can only be strings here
    // and the members carry capitals.
    return MakeObjectContract<Query>(Field("and", &Query::And), Field("or", &Query::Or),
                                     Field("filter", &Query::Filter));
  }

  static constexpr auto ContractOf(Type<SharedModels::Filter>) {
    using SharedModels::Filter;
    // Unqualified Field is the function that makes a contract entry, while Filter::Field is the
    // data member; the qualification keeps the two apart.
    return MakeObjectContract<Filter>(Field("field", &Filter::Field), Field("operator", &Filter::Operator),
                                      Field("value", &Filter::Value));
  }

  static constexpr auto ContractOf(Type<SharedModels::OrderBy>) {
    using SharedModels::OrderBy;
    return MakeObjectContract<OrderBy>(Field("field", &OrderBy::Field), Field("direction", &OrderBy::Direction));
  }

  static constexpr auto ContractOf(Type<SharedModels::MetaRequest<Uuid>>) {
    // The paging contracts exist for Uuid as the type argument; another argument would need
    // overloads of its own.
    return MetaContract<SharedModels::MetaRequest<Uuid>>();
  }

  static constexpr auto ContractOf(Type<SharedModels::PaginationRequest<Uuid>>) {
    return PaginationContract<SharedModels::PaginationRequest<Uuid>>();
  }

  static constexpr auto ContractOf(Type<SharedModels::MetaResponse<Uuid>>) {
    return MetaContract<SharedModels::MetaResponse<Uuid>>();
  }

  static constexpr auto ContractOf(Type<SharedModels::PaginationResponse<Uuid>>) {
    return PaginationContract<SharedModels::PaginationResponse<Uuid>>();
  }

  static constexpr auto ContractOf(Type<SharedModels::Cursor<Uuid>>) {
    using Record = SharedModels::Cursor<Uuid>;
    // The JSON name is the short "prev", although the member is Previous.
    return MakeObjectContract<Record>(Field("current", &Record::Current), Field("next", &Record::Next),
                                      Field("prev", &Record::Previous));
  }

  static constexpr auto ContractOf(Type<SharedModels::ErrorResponse>) {
    using SharedModels::ErrorResponse;
    // "success" is bound with Getter where the other entries use Field, so keep that form when
    // editing this contract.
    return MakeObjectContract<ErrorResponse>(Getter("success", &ErrorResponse::Success),
                                             Field("error", &ErrorResponse::Error));
  }

  static constexpr auto ContractOf(Type<SharedModels::Error>) {
    using SharedModels::Error;
    return MakeObjectContract<Error>(Field("code", &Error::Code), Field("message", &Error::Message),
                                     Field("details", &Error::Details));
  }

  static constexpr auto ContractOf(Type<SharedModels::ErrorDetailResponse>) {
    using SharedModels::ErrorDetailResponse;
    return MakeObjectContract<ErrorDetailResponse>(Field("message", &ErrorDetailResponse::Message));
  }
};

/// A get or export request: the members it inherits from the request base.
template <typename Record>
constexpr auto GetRequestContract() {
  using Base = SharedModels::GetRequestBase<Uuid>;
  // The pointers name members of GetRequestBase<Uuid>, so Record has to derive from that base.
  return MakeObjectContract<Record>(Field("query", &Base::Query), Field("meta", &Base::Meta));
}

/// A get response: its own members, then those it inherits from the response base.
template <typename Record, typename... Own>
constexpr auto GetResponseContract(Own... own) {
  using Base = SharedModels::GetResponseBase<Uuid>;
  // The pack expands first: one own field such as "schemas" gives "schemas", "success", "query",
  // "meta", and an empty pack gives the last three alone.
  return MakeObjectContract<Record>(own..., Field("success", &Base::Success), Field("query", &Base::Query),
                                    Field("meta", &Base::Meta));
}

}  // namespace VeltraneApi::JsonContracts
