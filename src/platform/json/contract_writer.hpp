/*
 * Turns a C++ value into compact JSON by appending to one caller-owned string. The type of each
 * value picks its branch at compile time, and records, lists, optionals and handles recurse into
 * their contents. The nesting depth travels down by value, so siblings start from the same depth
 * and nothing has to be undone when a container closes.
 */
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/datetime/date_time.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/contract.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/enum_names.hpp"
#include "platform/uuid/uuid.hpp"

namespace Platform::Json {

namespace Detail {

// Raises the caller's own copy of `depth` through the reference, before the opening bracket is
// appended. With a limit of 2, `[[1]]` passes and `[[[1]]]` throws at the third array.
template <typename Options>
void EnterContainer(std::size_t& depth) {
  if (++depth > Options::kMaxDepth) {
    throw InvalidOperationException("nesting deeper than " + std::to_string(Options::kMaxDepth) + " levels");
  }
}

// Nothing is escaped here, so `text` must already be valid inside a JSON string; `std::string`
// values go through `WriteString` instead.
inline void AppendQuoted(std::string_view text, std::string& out) {
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

// Declared ahead because `WriteRecord` and `WriteValue` call each other.
template <typename Options, typename T>
void WriteValue(const T& value, std::string& out, std::size_t depth);

template <typename Options, typename Record>
void WriteRecord(const Record& record, std::string& out, std::size_t depth) {
  EnterContainer<Options>(depth);
  out.push_back('{');
  std::apply(
      [&](const auto&... members) {
        bool first = true;
        const auto writeMember = [&](const auto& member) {
          if (!first) out.push_back(',');
          first = false;
          AppendQuoted(member.Name, out);
          out.push_back(':');
          if constexpr (kIsField<std::remove_cvref_t<decltype(member)>>) {
            WriteValue<Options>(record.*member.Pointer, out, depth);
          } else {
            // A member that is not a field is computed from the record and is write-only:
            // `RecordReading::TryMember` matches fields alone.
            WriteValue<Options>(std::invoke(member.Getter, record), out, depth);
          }
        };
        (writeMember(members), ...);
      },
      kRecordContract<Options, Record>.Items);
  out.push_back('}');
}

template <typename Options, typename T>
void WriteValue(const T& value, std::string& out, std::size_t depth) {
  using Converter = ConverterOf<Options, T>;
  // Converters are tested before the structural kinds, so a converter decides the form even of a
  // type that is also a record or list.
  if constexpr (std::same_as<Converter, EnumNameConverter>) {
    if (const auto name = Text::EnumName(value)) {
      AppendQuoted(*name, out);
    } else {
      // A value without a name becomes its underlying number, which the reader's `Number` rule for
      // enumerations accepts.
      out.append(std::to_string(static_cast<std::underlying_type_t<T>>(value)));
    }
  } else if constexpr (!std::is_void_v<Converter>) {
    // The converter receives no depth, so containers it writes do not count towards the limit.
    Converter::Write(value, out);
  } else if constexpr (HasRecordContract<Options, T>) {
    WriteRecord<Options>(value, out, depth);
  } else if constexpr (kIsOptional<T>) {
    if (value) {
      WriteValue<Options>(*value, out, depth);
    } else {
      out.append("null");
    }
  } else if constexpr (kIsSharedHandle<T>) {
    if (value) {
      WriteValue<Options>(*value, out, depth);
    } else {
      // An empty handle is written as a default-constructed element, not as null: a handle to a
      // vector gives `[]`.
      WriteValue<Options>(typename T::element_type{}, out, depth);
    }
  } else if constexpr (kIsVector<T>) {
    EnterContainer<Options>(depth);
    out.push_back('[');
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out.push_back(',');
      WriteValue<Options>(value[i], out, depth);
    }
    out.push_back(']');
  } else if constexpr (kIsAnyValue<T>) {
    std::visit(
        [&](const auto& held) {
          if constexpr (std::same_as<std::remove_cvref_t<decltype(held)>, std::monostate>) {
            out.append("null");
          } else {
            WriteValue<Options>(held, out, depth);
          }
        },
        value);
  } else if constexpr (std::same_as<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (Integer<T>) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion has
    // room and its error code is not checked.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  } else if constexpr (std::same_as<T, std::string>) {
    WriteString(value, out);
  } else if constexpr (std::same_as<T, Uuid>) {
    char text[Uuid::kTextLength];
    value.FormatTo(text);
    // The buffer has no terminating null, so the length comes from the array's size.
    AppendQuoted({text, sizeof text}, out);
  } else if constexpr (std::same_as<T, DateTime>) {
    out.push_back('"');
    value.AppendTo(out);
    out.push_back('"');
  } else {
    static_assert(kNoContract<T>, "no JSON contract writes this type");
  }
}

}  // namespace Detail

/// Appends the compact JSON text of `value` by its contract under `Options`: every member in contract
/// order, null ones included. Throws InvalidOperationException for nesting deeper than the options allow,
/// leaving `out` partly written.
template <typename Options, typename T>
void Serialize(const T& value, std::string& out) {
  // Depth 0 means outside any container; the outermost object or array becomes level 1.
  Detail::WriteValue<Options>(value, out, 0);
}

}  // namespace Platform::Json
