#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

/// A 16-byte identifier in network byte order. Ordering is byte-wise, which is also the order of
/// its text and of PostgreSQL's uuid type, so version-7 identifiers sort by creation time.
class Uuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;
  static constexpr std::size_t kTextLength = 36;

  constexpr Uuid() noexcept = default;
  constexpr explicit Uuid(const Bytes& bytes) noexcept : bytes_(bytes) {}

  static constexpr Uuid Empty() noexcept { return Uuid(); }

  /// A time-ordered identifier: 48 bits of UTC milliseconds, version 7, a counter that keeps every
  /// identifier of this process greater than the one before it, the rest from the kernel's CSPRNG.
  static Uuid NewVersion7();

  /// Exactly 36 characters: 8-4-4-4-12 hexadecimal digits of either case joined by hyphens.
  /// Throws FormatException otherwise.
  static Uuid ParseExact(std::string_view text);
  static std::optional<Uuid> TryParseExact(std::string_view text) noexcept;

  /// The usual forms, surrounded by optional white space: 32 digits, the hyphenated form, the
  /// hyphenated form in braces or parentheses, and {0x........,0x....,0x....,{0x..,...,0x..}}.
  /// Throws FormatException otherwise.
  static Uuid Parse(std::string_view text);
  static std::optional<Uuid> TryParse(std::string_view text) noexcept;

  /// The 36-character lower-case hyphenated form.
  std::string ToString() const;
  /// Writes the 36 characters of ToString() to `out`, which must have room for them.
  void FormatTo(char* out) const noexcept;
  /// The 32 lower-case digits without hyphens.
  std::string ToHexString() const;

  constexpr const Bytes& GetBytes() const noexcept { return bytes_; }
  constexpr bool IsEmpty() const noexcept { return *this == Uuid(); }
  constexpr int Version() const noexcept { return bytes_[6] >> 4; }

  constexpr friend bool operator==(const Uuid&, const Uuid&) noexcept = default;
  constexpr friend std::strong_ordering operator<=>(const Uuid&, const Uuid&) noexcept = default;

 private:
  Bytes bytes_{};
};

}  // namespace Platform

template <>
struct std::hash<Platform::Uuid> {
  std::size_t operator()(const Platform::Uuid& uuid) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    const auto& bytes = uuid.GetBytes();
    for (int i = 0; i < 8; ++i) {
      high = (high << 8) | bytes[i];
      low = (low << 8) | bytes[8 + i];
    }
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ull));
  }
};
