#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/value.hpp"
#include "platform/text/enum_names.hpp"

// JSON contracts: fixed, compile-time tables that say how each record is read from JSON and written to it.
//
// A set of JSON options is a class with three members:
//   using Converters = ConverterList<...>;  consulted first, in order, for every type
//   using Contracts = Registry;             a class with one `static constexpr auto ContractOf(Type<R>)`
//                                           per record R, returning `MakeObjectContract<R>(members...)`
//   static constexpr std::size_t kMaxDepth; most nested arrays and objects, reading and writing
// Types that no converter handles and that have no record contract follow the built-in value rules:
// bool, integers, std::string, Uuid, DateTime (written only), std::optional (null), std::vector (array),
// std::shared_ptr<const T> (written only, as the value it shares: a value held by several records, not an
// optional one, so an empty handle is written as T{}), and the any-value variant
// std::variant<std::monostate, Value, ...>.
namespace Platform::Json {

/// Names a type in the overload set of a registry's `ContractOf`.
template <typename T>
struct Type {};

/// A member read and written under `Name`; the pointer may name a member of a base of the record.
template <typename OwnerType, typename FieldType>
struct FieldMember {
  using Owner = OwnerType;
  using Value = FieldType;
  std::string_view Name;
  FieldType OwnerType::*Pointer;
};

/// A member that is only written, with the value of a getter; a body member of its name is skipped.
template <typename OwnerType, typename GetterType>
struct GetterMember {
  using Owner = OwnerType;
  using Value = std::remove_cvref_t<std::invoke_result_t<GetterType, const OwnerType&>>;
  std::string_view Name;
  GetterType Getter;
};

template <typename Owner, typename FieldType>
constexpr FieldMember<Owner, FieldType> Field(std::string_view name, FieldType Owner::*pointer) {
  return {name, pointer};
}

template <typename Owner, typename Result>
constexpr GetterMember<Owner, Result (Owner::*)() const noexcept> Getter(std::string_view name,
                                                                         Result (Owner::*getter)() const noexcept) {
  return {name, getter};
}

/// The members of a record in the order they are written; names are matched without regard to case
/// when reading.
template <typename Record, typename... Members>
struct ObjectContract {
  std::tuple<Members...> Items;
};

template <typename Record, typename... Members>
constexpr ObjectContract<Record, Members...> MakeObjectContract(Members... members) {
  static_assert((std::is_base_of_v<typename Members::Owner, Record> && ...),
                "every member belongs to the record or to one of its bases");
  return {{members...}};
}

template <typename Member>
inline constexpr bool kIsField = false;
template <typename Owner, typename FieldType>
inline constexpr bool kIsField<FieldMember<Owner, FieldType>> = true;

/// The converter of every enumeration that lists its members (`Text::NamedEnum`): writes the member's
/// name, or the number for a value no member has; reads a name (exact first, then in any case), signed
/// digits as the raw value, names joined by commas as the bitwise union, or a JSON number.
struct EnumNameConverter {};

/// The converters of a set of options, in the order they are consulted.
template <typename... Converters>
struct ConverterList {};

/// A converter of one type, from a whole JSON value: `static T Read(Value)` and
/// `static void Write(const T&, std::string&)`. Its `InvalidOperationException` (a token it cannot take)
/// is a JSON error; any other error it throws passes on unchanged.
template <typename Converter, typename T>
concept ValueConverterFor = requires(Value token, const T& value, std::string& out) {
  { Converter::Read(std::move(token)) } -> std::same_as<T>;
  Converter::Write(value, out);
};

template <typename Converter, typename T>
concept ConverterHandles = ValueConverterFor<Converter, T> ||
                           (std::same_as<Converter, EnumNameConverter> && Text::NamedEnum<T>);

namespace Detail {

template <typename T, typename List>
struct FirstConverter {
  using type = void;
};
template <typename T, typename First, typename... Rest>
struct FirstConverter<T, ConverterList<First, Rest...>> {
  using type = std::conditional_t<ConverterHandles<First, T>, First,
                                  typename FirstConverter<T, ConverterList<Rest...>>::type>;
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool kIsVector = false;
template <typename T>
inline constexpr bool kIsVector<std::vector<T>> = true;

template <typename T>
inline constexpr bool kIsSharedHandle = false;
template <typename T>
inline constexpr bool kIsSharedHandle<std::shared_ptr<const T>> = true;

template <typename T>
inline constexpr bool kIsAnyValue = false;
template <typename... Others>
inline constexpr bool kIsAnyValue<std::variant<std::monostate, Value, Others...>> = true;

template <typename T>
inline constexpr bool kNoContract = false;

}  // namespace Detail

/// The converter of `Options` that handles `T` (the first in list order), or void.
template <typename Options, typename T>
using ConverterOf = typename Detail::FirstConverter<T, typename Options::Converters>::type;

template <typename Options, typename T>
concept HasRecordContract = requires { Options::Contracts::ContractOf(Type<T>{}); };

template <typename Options, typename Record>
inline constexpr auto kRecordContract = Options::Contracts::ContractOf(Type<Record>{});

}  // namespace Platform::Json
