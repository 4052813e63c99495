/*
 * Trims and joins text, and turns text into numbers and truth values. The parsers trim first, then
 * require that the remainder is used up to its last character, and quote the caller's untrimmed
 * text when they throw. ParseDouble rewrites its input to a plain form before strtod sees it,
 * while ParseInt32 gives its digits straight to from_chars.
 */
#include "platform/text/value_text.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/errors/exceptions.hpp"
#include "platform/text/text_case.hpp"

namespace Platform::Text {

std::string_view Trim(std::string_view text, std::string_view characters) noexcept {
  const auto first = text.find_first_not_of(characters);
  // Text that is empty or holds nothing but trimmed characters must leave here: substr with npos
  // as its start would throw, which ends the process in a noexcept function.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string_view TrimEnd(std::string_view text, std::string_view characters) noexcept {
  const auto last = text.find_last_not_of(characters);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const auto part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (const auto part : parts) text.append(part);
  return text;
}

namespace {

[[noreturn]] void ThrowNotInFormat(std::string_view text) {
  throw FormatException("'" + std::string(text) + "' is not a number");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies the number without its group separators, checking the shape on the way:
// sign? digits-and-commas* ('.' digits*)? (e|E sign? digits+)?, with at least one digit before the exponent.
std::string WithoutGroupSeparators(std::string_view number, std::string_view original) {
  std::string plain;
  plain.reserve(number.size());
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) plain += number[i++];
  bool digits = false;
  // Commas are dropped wherever they stand before the point, without a check for groups of three:
  // "1,234.5" becomes "1234.5", and "1,2" becomes "12".
  for (; i < number.size() && (IsDigit(number[i]) || number[i] == ','); ++i) {
    if (number[i] != ',') {
      plain += number[i];
      digits = true;
    }
  }
  if (i < number.size() && number[i] == '.') {
    plain += number[i++];
    for (; i < number.size() && IsDigit(number[i]); ++i, digits = true) plain += number[i];
  }
  // One digit on either side of the point is enough, so ".5" and "5." pass, while "." and "," fail
  // here.
  if (!digits) ThrowNotInFormat(original);
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    plain += number[i++];
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) plain += number[i++];
    bool exponentDigits = false;
    for (; i < number.size() && IsDigit(number[i]); ++i, exponentDigits = true) plain += number[i];
    if (!exponentDigits) ThrowNotInFormat(original);
  }
  // Whatever the shape did not take up is an error, such as the comma in "1.5,0" or a second
  // point.
  if (i != number.size()) ThrowNotInFormat(original);
  return plain;
}

}  // namespace

double ParseDouble(std::string_view text) {
  auto number = Trim(text);
  // The words are looked for behind the sign and before the shape check, which would reject them
  // for having no digits. The sign matters for infinity only.
  auto unsigned_ = number.substr(!number.empty() && (number[0] == '+' || number[0] == '-') ? 1 : 0);
  bool negative = !number.empty() && number[0] == '-';
  if (EqualsIgnoreAsciiCase(unsigned_, "Infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (EqualsIgnoreAsciiCase(unsigned_, "NaN")) return std::numeric_limits<double>::quiet_NaN();

  auto plain = WithoutGroupSeparators(number, text);
  // strtod reads the shape checked above the same in every locale the process runs with ("C"), and
  // unlike from_chars it gives infinity or zero for magnitudes beyond the range.
  return std::strtod(plain.c_str(), nullptr);
}

std::int32_t ParseInt32(std::string_view text) {
  auto number = Trim(text);
  // from_chars accepts '-' but not '+', so the plus is taken off here. The test after it keeps
  // "+-5" from being read as -5.
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('-')) ThrowNotInFormat(text);
  }
  std::int32_t value = 0;
  const char* last = number.data() + number.size();
  auto [end, error] = std::from_chars(number.data(), last, value);
  // On overflow from_chars still moves `end` past all the digits, so reaching `last` means a
  // well-formed number that is too large. "99999999999x" stops short of it and is a format error
  // instead.
  if (error == std::errc::result_out_of_range && end == last) {
    throw OverflowException("'" + std::string(text) + "' is outside the range of a 32-bit integer");
  }
  if (error != std::errc() || end != last) ThrowNotInFormat(text);
  return value;
}

bool ParseBoolean(std::string_view text) {
  auto word = Trim(text);
  if (EqualsIgnoreAsciiCase(word, "true")) return true;
  if (EqualsIgnoreAsciiCase(word, "false")) return false;
  throw FormatException("'" + std::string(text) + "' is neither true nor false");
}

}  // namespace Platform::Text
