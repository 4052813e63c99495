#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/errors/exceptions.hpp"
#include "platform/json/contract.hpp"
#include "platform/json/parser.hpp"
#include "platform/text/enum_names.hpp"
#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"
#include "platform/uuid/uuid.hpp"

namespace Platform::Json {

namespace Detail {

class Binder;

/// How one C++ type takes each kind of JSON token; a null entry refuses that token. A type with `Take`
/// is given every value whole, built as a `Value` (converters, the any-value variant).
struct SlotRules {
  std::string_view Expected;
  void (*Take)(void* target, Value&& value) = nullptr;
  void (*Null)(void* target) = nullptr;
  void (*Boolean)(void* target, bool value) = nullptr;
  void (*Number)(void* target, std::string_view text) = nullptr;
  void (*String)(void* target, std::string_view text) = nullptr;
  void (*ArrayBegin)(void* target, Binder& binder) = nullptr;
  void (*ObjectBegin)(void* target, Binder& binder) = nullptr;
};

/// Where the next JSON value goes.
struct Slot {
  const SlotRules* Rules = nullptr;
  void* Target = nullptr;
};

struct RecordRules {
  /// The slot of the member called `name` (any case) and its index; false for a name not read.
  bool (*FindMember)(void* record, std::string_view name, Slot& slot, std::size_t& index);
  std::string_view (*MemberName)(std::size_t index);
};

struct ListRules {
  /// A new element at the end of the list, ready to be read.
  Slot (*Append)(void* list);
};

/// A token that does not fit its member: the binder turns it into a ParseError with the member's path.
struct Mismatch {
  std::string Reason;
};

/// The receiver of the parse events: the frames of the records and lists being filled, the slot of the
/// next value, and a document builder for values that are taken whole.
void BindText(std::string_view text, Slot root, std::size_t maxDepth);
void BeginRecord(Binder& binder, const RecordRules& rules, void* record);
void BeginList(Binder& binder, const ListRules& rules, void* list);

/// -?(0|[1-9][0-9]*): the integer form of a JSON number, with no fraction and no exponent.
std::optional<std::int64_t> ParseJsonInteger(std::string_view text) noexcept;
/// An optional sign and decimal digits.
std::optional<std::int64_t> ParseSignedDigits(std::string_view text) noexcept;

template <typename Target>
std::optional<Target> InRange(std::optional<std::int64_t> value) noexcept {
  if (!value || !std::in_range<Target>(*value)) return std::nullopt;
  return static_cast<Target>(*value);
}

template <Text::NamedEnum E>
std::optional<E> ReadEnumText(std::string_view text) {
  using Underlying = std::underlying_type_t<E>;
  text = Text::Trim(text);
  if (auto member = Text::FindEnumMember<E>(text)) return member;
  if (auto raw = InRange<Underlying>(ParseSignedDigits(text))) return static_cast<E>(*raw);
  if (text.find(',') == std::string_view::npos) return std::nullopt;
  Underlying combined{};
  while (true) {
    const std::size_t comma = text.find(',');
    const auto member = Text::FindEnumMember<E>(Text::Trim(text.substr(0, comma)));
    if (!member) return std::nullopt;
    combined = static_cast<Underlying>(combined | static_cast<Underlying>(*member));
    if (comma == std::string_view::npos) return static_cast<E>(combined);
    text.remove_prefix(comma + 1);
  }
}

template <typename Options, typename T>
struct SlotRulesOf;

template <typename Options, typename Record>
struct RecordReading {
  static constexpr const auto& kContract = kRecordContract<Options, Record>;
  static constexpr std::size_t kSize = std::tuple_size_v<decltype(kContract.Items)>;

  template <std::size_t I>
  static bool TryMember(Record& record, std::string_view name, Slot& slot) {
    constexpr const auto& member = std::get<I>(kContract.Items);
    if constexpr (kIsField<std::remove_cvref_t<decltype(member)>>) {
      using FieldType = typename std::remove_cvref_t<decltype(member)>::Value;
      if (Text::EqualsIgnoreAsciiCase(member.Name, name)) {
        slot = {&SlotRulesOf<Options, FieldType>::kRules, &(record.*member.Pointer)};
        return true;
      }
    }
    return false;
  }

  static bool FindMember(void* record, std::string_view name, Slot& slot, std::size_t& index) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((TryMember<I>(*static_cast<Record*>(record), name, slot) && ((index = I), true)) || ...);
    }(std::make_index_sequence<kSize>{});
  }

  static std::string_view MemberName(std::size_t index) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::string_view name;
      ((index == I ? (name = std::get<I>(kContract.Items).Name, true) : false) || ...);
      return name;
    }(std::make_index_sequence<kSize>{});
  }

  static constexpr RecordRules kRules{&FindMember, &MemberName};
};

template <typename Options, typename Element>
struct ListReading {
  static Slot Append(void* list) {
    auto& elements = *static_cast<std::vector<Element>*>(list);
    return {&SlotRulesOf<Options, Element>::kRules, &elements.emplace_back()};
  }
  static constexpr ListRules kRules{&Append};
};

// A present value in the optional, made anew so that a repeated member starts from the defaults.
template <typename Optional>
void* Present(void* target) {
  return &static_cast<Optional*>(target)->emplace();
}

// A present value's token, for the rule of the optional's value type (a token it refuses is a mismatch).
template <typename Optional, typename Rule, typename Argument>
void ForwardPresent(void* target, const SlotRules& inner, Rule SlotRules::*rule, Argument&& argument) {
  if (inner.*rule == nullptr) throw Mismatch{"expected " + std::string(inner.Expected)};
  (inner.*rule)(Present<Optional>(target), std::forward<Argument>(argument));
}

// Types read from a whole JSON value rather than token by token.
template <typename Options, typename T>
inline constexpr bool kTakesWhole = kIsAnyValue<T> || (!std::is_void_v<ConverterOf<Options, T>> &&
                                                       !std::same_as<ConverterOf<Options, T>, EnumNameConverter>);

template <typename Options, typename T>
constexpr SlotRules MakeSlotRules() {
  using Converter = ConverterOf<Options, T>;
  if constexpr (std::same_as<Converter, EnumNameConverter>) {
    return {.Expected = "an enumeration name or number",
            .Number = [](void* target, std::string_view text) {
              const auto raw = InRange<std::underlying_type_t<T>>(ParseJsonInteger(text));
              if (!raw) throw Mismatch{"expected an enumeration number without fraction"};
              *static_cast<T*>(target) = static_cast<T>(*raw);
            },
            .String = [](void* target, std::string_view text) {
              const auto value = ReadEnumText<T>(text);
              if (!value) throw Mismatch{"expected an enumeration name or number, not \"" + std::string(text) + "\""};
              *static_cast<T*>(target) = *value;
            }};
  } else if constexpr (!std::is_void_v<Converter>) {
    return {.Expected = "a value the converter takes", .Take = [](void* target, Value&& value) {
              try {
                *static_cast<T*>(target) = Converter::Read(std::move(value));
              } catch (const InvalidOperationException& error) {
                throw Mismatch{error.what()};
              }
            }};
  } else if constexpr (HasRecordContract<Options, T>) {
    return {.Expected = "an object", .ObjectBegin = [](void* target, Binder& binder) {
              auto& record = *static_cast<T*>(target);
              record = T{};
              BeginRecord(binder, RecordReading<Options, T>::kRules, &record);
            }};
  } else if constexpr (kIsOptional<T>) {
    using Inner = typename T::value_type;
    SlotRules rules{.Expected = MakeSlotRules<Options, Inner>().Expected,
                    .Null = [](void* target) { static_cast<T*>(target)->reset(); }};
    if constexpr (kTakesWhole<Options, Inner>) {
      rules.Take = [](void* target, Value&& value) {
        if (value.IsNull()) return static_cast<T*>(target)->reset();
        SlotRulesOf<Options, Inner>::kRules.Take(Present<T>(target), std::move(value));
      };
    } else {
      rules.Boolean = [](void* target, bool value) {
        ForwardPresent<T>(target, SlotRulesOf<Options, Inner>::kRules, &SlotRules::Boolean, value);
      };
      rules.Number = [](void* target, std::string_view text) {
        ForwardPresent<T>(target, SlotRulesOf<Options, Inner>::kRules, &SlotRules::Number, text);
      };
      rules.String = [](void* target, std::string_view text) {
        ForwardPresent<T>(target, SlotRulesOf<Options, Inner>::kRules, &SlotRules::String, text);
      };
      rules.ArrayBegin = [](void* target, Binder& binder) {
        ForwardPresent<T>(target, SlotRulesOf<Options, Inner>::kRules, &SlotRules::ArrayBegin, binder);
      };
      rules.ObjectBegin = [](void* target, Binder& binder) {
        ForwardPresent<T>(target, SlotRulesOf<Options, Inner>::kRules, &SlotRules::ObjectBegin, binder);
      };
    }
    return rules;
  } else if constexpr (kIsVector<T>) {
    return {.Expected = "an array", .ArrayBegin = [](void* target, Binder& binder) {
              auto& list = *static_cast<T*>(target);
              list.clear();
              BeginList(binder, ListReading<Options, typename T::value_type>::kRules, &list);
            }};
  } else if constexpr (kIsAnyValue<T>) {
    return {.Expected = "any value", .Take = [](void* target, Value&& value) {
              auto& held = *static_cast<T*>(target);
              if (value.IsNull()) {
                held = std::monostate{};
              } else {
                held.template emplace<Value>(std::move(value));
              }
            }};
  } else if constexpr (std::same_as<T, bool>) {
    return {.Expected = "true or false",
            .Boolean = [](void* target, bool value) { *static_cast<bool*>(target) = value; }};
  } else if constexpr (Integer<T>) {
    constexpr auto read = [](void* target, std::string_view text) {
      const auto value = InRange<T>(ParseJsonInteger(text));
      if (!value) throw Mismatch{"expected an integer that fits in " + std::to_string(8 * sizeof(T)) + " bits"};
      *static_cast<T*>(target) = *value;
    };
    return {.Expected = "an integer", .Number = read, .String = read};
  } else if constexpr (std::same_as<T, std::string>) {
    return {.Expected = "a string", .String = [](void* target, std::string_view text) {
              static_cast<std::string*>(target)->assign(text);
            }};
  } else if constexpr (std::same_as<T, Uuid>) {
    return {.Expected = "a UUID", .String = [](void* target, std::string_view text) {
              const auto value = Uuid::TryParseExact(text);
              if (!value) throw Mismatch{"expected a UUID of 36 characters, not \"" + std::string(text) + "\""};
              *static_cast<Uuid*>(target) = *value;
            }};
  } else {
    static_assert(kNoContract<T>, "no JSON contract reads this type");
    return {};
  }
}

template <typename Options, typename T>
struct SlotRulesOf {
  static constexpr SlotRules kRules = MakeSlotRules<Options, T>();
};

}  // namespace Detail

/// Reads `text`, which must hold one JSON object or null, into a `Record` by its contract under `Options`:
/// members in any order and any case, unknown members skipped, a repeated member's last value kept,
/// absent members left at the record's defaults. Returns none for JSON null. Throws ParseError for text
/// that is not JSON or does not fit the contract; an error of a converter other than a JSON error passes on.
template <typename Options, typename Record>
std::optional<Record> Bind(std::string_view text) {
  std::optional<Record> result;
  Detail::BindText(text, {&Detail::SlotRulesOf<Options, std::optional<Record>>::kRules, &result},
                   Options::kMaxDepth);
  return result;
}

}  // namespace Platform::Json
