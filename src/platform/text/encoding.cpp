/*
 * Decodes Base64 through a 256-entry table built at compile time, and checks or repairs UTF-8
 * through one shared classifier, SequenceLength. A positive result from the classifier is the size
 * of a valid sequence, a negative one the number of bytes to replace. The checker therefore stops
 * at the first negative result, while the repairer steps over that many bytes and goes on.
 */
#include "platform/text/encoding.hpp"

#include <array>
#include <cstdint>

namespace Platform::Text {

namespace {

// Both markers lie above 63, the largest digit value, so a single lookup tells digits, padding and
// foreign characters apart.
constexpr std::uint8_t kNotBase64 = 0xFF;
constexpr std::uint8_t kPadding = 0xFE;

constexpr std::array<std::uint8_t, 256> MakeBase64Values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotBase64);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  values['='] = kPadding;
  return values;
}

constexpr std::array<std::uint8_t, 256> kBase64Values = MakeBase64Values();

bool IsBase64WhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence at `p`, or of the ill-formed prefix to replace (as a negative
// number): a lead byte followed by as many continuation bytes as could still begin a valid sequence.
int SequenceLength(const unsigned char* p, std::size_t available) {
  // Read before `available` is looked at, so a caller must pass at least one byte.
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  int length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed range of the second byte shuts out overlong forms, surrogates and values above
    // U+10FFFF. E0 80 80 therefore gives -1, and each 80 is then judged, and replaced, on its own.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    // The input ends inside a sequence: a final E2 82 gives -2, so both bytes become one U+FFFD.
    if (static_cast<std::size_t>(i) >= available) return -i;
    const unsigned char next = p[i];
    const bool inRange = i == 1 ? next >= low && next <= high : IsContinuation(next);
    if (!inRange) return -i;
  }
  return length;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int count = 0;
  int padding = 0;
  bool finished = false;
  for (const char c : text) {
    if (IsBase64WhiteSpace(c)) continue;
    const auto value = kBase64Values[static_cast<unsigned char>(c)];
    if (finished || value == kNotBase64) return std::nullopt;
    if (value == kPadding) {
      // It takes two digits to carry one whole byte, so '=' can stand only third or fourth in a
      // group.
      if (count < 2) return std::nullopt;
      ++padding;
    } else if (padding > 0) {
      return std::nullopt;
    }
    // Padding shifts in zero bits to keep the real bytes in place: "TQ==" gives 19, 16, 0, 0, so
    // group >> 16 is 0x4D, 'M'.
    group = group << 6 | (value == kPadding ? 0u : value);
    if (++count < 4) continue;
    bytes.push_back(static_cast<char>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
    if (padding < 1) bytes.push_back(static_cast<char>(group & 0xFF));
    finished = padding > 0;
    group = 0;
    count = 0;
  }
  // An open group means that characters are missing. Empty text passes and gives an empty string.
  if (count != 0) return std::nullopt;
  return bytes;
}

bool IsValidUtf8(std::string_view bytes) noexcept {
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t position = 0; position < bytes.size();) {
    if (begin[position] < 0x80) {
      ++position;
      continue;
    }
    const int length = SequenceLength(begin + position, bytes.size() - position);
    if (length < 0) return false;
    position += static_cast<std::size_t>(length);
  }
  return true;
}

std::string ToUtf8WithReplacement(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t position = 0;
  std::size_t runStart = 0;
  while (position < bytes.size()) {
    const int length = SequenceLength(begin + position, bytes.size() - position);
    if (length > 0) {
      position += static_cast<std::size_t>(length);
      continue;
    }
    // The valid run before the bad bytes is copied in one piece; it is empty when two bad
    // sequences follow each other.
    text.append(bytes.substr(runStart, position - runStart)).append(kReplacement);
    position += static_cast<std::size_t>(-length);
    runStart = position;
  }
  return text.append(bytes.substr(runStart));
}

}  // namespace Platform::Text
