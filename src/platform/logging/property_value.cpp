/*
 * Turns captured property values into text, either the way a log message shows them or as JSON.
 * RenderPropertyValue reads the flags in the format first: 'j' hands the value to WriteJsonValue,
 * otherwise numbers go through FormatNumber, which tries the letter formats and then
 * FormatDigitPattern. An empty optional from either of these means that the format does not apply,
 * and the caller then writes the number in its plain form. The writing functions append to the
 * caller's buffer and leave what it already holds.
 */
#include "platform/logging/property_value.hpp"

#include <cmath>
#include <cstdlib>

namespace Platform::Logging {
namespace {

// Merges several lambdas into one callable, so that std::visit picks the lambda whose parameter
// matches the alternative held. Brace initialisation deduces the types, as C++20 allows for
// aggregates.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

bool Holds(std::string_view format, char flag) {
  return format.find(flag) != std::string_view::npos;
}

// Returns `fallback` for no digits and -1 when it meets a character that is not a digit. The value
// is capped at 99 inside the loop, so a long run of digits cannot overflow: "250" passes through 2
// and 25 and gives 99.
int ParsePrecision(std::string_view digits, int fallback) {
  if (digits.empty()) return fallback;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > 99) return 99;
  }
  return value;
}

// Inserts commas from the decimal point leftwards, so an insertion never shifts the positions
// still to come. "-1234567.50" has its point at 8, gets commas at 5 and then 2, and becomes
// "-1,234,567.50". The index is signed because it drops below zero on short numbers, and the
// strict comparison with `start` keeps "-123" from becoming "-,123".
std::string GroupThousands(std::string fixed) {
  const std::size_t start = (!fixed.empty() && fixed.front() == '-') ? 1 : 0;
  std::size_t end = fixed.find('.');
  if (end == std::string::npos) end = fixed.size();
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(end) - 3; i > static_cast<std::ptrdiff_t>(start);
       i -= 3) {
    fixed.insert(static_cast<std::size_t>(i), 1, ',');
  }
  return fixed;
}

// A custom pattern made only of '0', '#', ',' and one '.': zeros before the point give the minimum
// integer digits, the places after it the decimals.
std::optional<std::string> FormatDigitPattern(double number, std::string_view pattern) {
  if (pattern.empty() || pattern.find_first_not_of("0#.,") != std::string_view::npos) return std::nullopt;
  const auto point = pattern.find('.');
  const auto integral = pattern.substr(0, point);
  const auto fraction = point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);
  int minimumDigits = 0;
  for (char c : integral) minimumDigits += c == '0' ? 1 : 0;
  // The absolute value is formatted so that padding and grouping see digits only; the sign goes
  // back on last. With "#,##0.00", -1234.5 becomes "1234.50", then "1,234.50", then "-1,234.50".
  std::string text = fmt::format("{:.{}f}", std::fabs(number), static_cast<int>(fraction.size()));
  std::size_t digits = text.find('.');
  if (digits == std::string::npos) digits = text.size();
  // Pads to the minimum integer digits: 7.5 with "000.0" has one digit before the point and gets
  // two zeros, giving "007.5".
  if (digits < static_cast<std::size_t>(minimumDigits)) text.insert(0, minimumDigits - digits, '0');
  // Without a '0' before the point, a lone leading zero is dropped: 0.5 with "#.0" shows as ".5".
  if (minimumDigits == 0 && text.rfind("0", 0) == 0 && text.size() > 1 && text[1] == '.') text.erase(0, 1);
  if (integral.find(',') != std::string_view::npos) text = GroupThousands(std::move(text));
  if (std::signbit(number) && number != 0) text.insert(0, 1, '-');
  return text;
}

// Reads the format as one letter with an optional precision and, when that does not fit, as a
// digit pattern. A letter that does not suit the type, such as 'D' on a double, leaves the switch
// and ends as an empty optional, because the pattern check rejects letters.
template <typename Number>
std::optional<std::string> FormatNumber(Number number, std::string_view format) {
  if (format.empty()) return std::nullopt;
  const char kind = format.front();
  const int precision = ParsePrecision(format.substr(1), -1);
  // A precision of -1 stands for both "none given" and "not a number"; the length tells them
  // apart. "N" alone passes and takes the default of two decimals, while "Nx" goes on to the
  // pattern check.
  if (precision >= 0 || format.size() == 1) {
    switch (kind) {
      case 'D':
      case 'd':
        if constexpr (std::is_integral_v<Number>) {
          const int width = precision < 0 ? 0 : precision;
          if constexpr (std::is_signed_v<Number>) {
            if (number < 0) {
              // Negates in unsigned arithmetic, since the smallest 64-bit value has no positive
              // signed counterpart. The width counts digits without the sign: -42 with "D5" gives
              // "-00042".
              const auto magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(number);
              return fmt::format("-{:0{}}", magnitude, width);
            }
          }
          return fmt::format("{:0{}}", number, width);
        }
        break;
      case 'F':
      case 'f':
        return fmt::format("{:.{}f}", static_cast<double>(number), precision < 0 ? 2 : precision);
      case 'N':
      case 'n':
        return GroupThousands(
            fmt::format("{:.{}f}", static_cast<double>(number), precision < 0 ? 2 : precision));
      case 'X':
      case 'x':
        if constexpr (std::is_integral_v<Number>) {
          const int width = precision < 0 ? 0 : precision;
          return kind == 'X' ? fmt::format("{:0{}X}", number, width) : fmt::format("{:0{}x}", number, width);
        }
        break;
      default:
        break;
    }
  }
  return FormatDigitPattern(static_cast<double>(number), format);
}

std::string ShortestDouble(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  return fmt::format("{}", number);
}

}  // namespace

void WriteJsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\f':
        out.append("\\f");
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\u{:04X}", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void RenderPropertyValue(const PropertyValue& value, std::string_view format, std::string& out) {
  // The flags count anywhere in the format. With "lj" a string skips the JSON branch and is
  // appended raw below, while other kinds of value are written as JSON.
  const bool literalString = std::holds_alternative<std::string>(value) && Holds(format, 'l');
  if (Holds(format, 'j') && !literalString) {
    WriteJsonValue(value, out);
    return;
  }
  std::visit(Overloaded{
                 [&](std::monostate) { out.append("null"); },
                 [&](bool b) { out.append(b ? "True" : "False"); },
                 [&](std::int64_t n) { out.append(FormatNumber(n, format).value_or(fmt::format("{}", n))); },
                 [&](std::uint64_t n) { out.append(FormatNumber(n, format).value_or(fmt::format("{}", n))); },
                 [&](double d) {
                   // NaN and infinities bypass the number formats, so they show under their fixed
                   // names even with "F2".
                   auto formatted = std::isfinite(d) ? FormatNumber(d, format) : std::nullopt;
                   out.append(formatted.value_or(ShortestDouble(d)));
                 },
                 [&](const std::string& s) {
                   if (Holds(format, 'l')) {
                     out.append(s);
                   } else {
                     out.push_back('"');
                     for (char c : s) {
                       if (c == '"') out.push_back('\\');
                       out.push_back(c);
                     }
                     out.push_back('"');
                   }
                 },
                 [&](const ScalarText& s) { out.append(s.Text); },
             },
             value);
}

// No format reaches this function, so a number under 'j' is written plainly whatever else its
// format holds.
void WriteJsonValue(const PropertyValue& value, std::string& out) {
  std::visit(Overloaded{
                 [&](std::monostate) { out.append("null"); },
                 [&](bool b) { out.append(b ? "true" : "false"); },
                 [&](std::int64_t n) { fmt::format_to(std::back_inserter(out), "{}", n); },
                 [&](std::uint64_t n) { fmt::format_to(std::back_inserter(out), "{}", n); },
                 [&](double d) {
                   if (std::isfinite(d)) {
                     out.append(ShortestDouble(d));
                   } else {
                     WriteJsonString(ShortestDouble(d), out);
                   }
                 },
                 [&](const std::string& s) { WriteJsonString(s, out); },
                 [&](const ScalarText& s) { WriteJsonString(s.Text, out); },
             },
             value);
}

}  // namespace Platform::Logging
