/*
 * Makes time-ordered identifiers and converts identifiers to and from text. A new one joins a
 * stamp from a process-wide atomic, which sets the order, with bits from a pool that each thread
 * has for itself and so uses without a lock. The parsers of the single text forms return nothing
 * on a mismatch; TryParse chooses among them by the first character and the presence of a hyphen,
 * and the throwing versions wrap the optional ones. Bytes are laid out most significant first, so
 * byte order follows stamp order.
 */
#include "platform/uuid/uuid.hpp"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/errors/exceptions.hpp"
#include "platform/text/value_text.hpp"
#include "platform/uuid/chacha20.hpp"

namespace Platform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Positions in the finished text, earlier hyphens counted. They must ascend, because FormatTo
// walks through them once.
constexpr std::size_t kHyphens[] = {8, 13, 18, 23};

constexpr std::array<std::int8_t, 256> MakeHexValues() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<std::int8_t>(10 + i);
    values['A' + i] = static_cast<std::int8_t>(10 + i);
  }
  return values;
}
constexpr auto kHexValues = MakeHexValues();

int HexValue(char c) noexcept {
  return kHexValues[static_cast<unsigned char>(c)];
}

// Reads 2 * count hexadecimal digits starting at `text`; false on any other character.
bool ReadHexBytes(const char* text, std::uint8_t* bytes, std::size_t count) noexcept {
  // Errors collect in the sign bit: -1 ORed with anything stays negative, so one test at the end
  // covers all the digits without a branch in the loop. After false, `bytes` holds meaningless
  // values and must not be used.
  int invalid = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    invalid |= high | low;
    bytes[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return invalid >= 0;
}

std::optional<Uuid> ParseHyphenated(std::string_view text) noexcept {
  // The length comes first because the fixed offsets below are read without further checks.
  if (text.size() != Uuid::kTextLength) return std::nullopt;
  for (std::size_t hyphen : kHyphens) {
    if (text[hyphen] != '-') return std::nullopt;
  }
  Uuid::Bytes bytes;
  const char* p = text.data();
  // The groups start at 0, 9, 14, 19 and 24, each one past a hyphen except the first.
  const bool valid = ReadHexBytes(p, &bytes[0], 4) && ReadHexBytes(p + 9, &bytes[4], 2) &&
                     ReadHexBytes(p + 14, &bytes[6], 2) && ReadHexBytes(p + 19, &bytes[8], 2) &&
                     ReadHexBytes(p + 24, &bytes[10], 6);
  if (!valid) return std::nullopt;
  return Uuid(bytes);
}

std::optional<Uuid> ParseDigitsOnly(std::string_view text) noexcept {
  Uuid::Bytes bytes;
  // The length test has to stand before ReadHexBytes, which reads 32 characters whatever the size
  // of the text.
  if (text.size() != 32 || !ReadHexBytes(text.data(), bytes.data(), bytes.size())) return std::nullopt;
  return Uuid(bytes);
}

std::optional<Uuid> ParseEnclosed(std::string_view text, char open, char close) noexcept {
  if (text.size() != Uuid::kTextLength + 2 || text.front() != open || text.back() != close) {
    return std::nullopt;
  }
  return ParseHyphenated(text.substr(1, Uuid::kTextLength));
}

// Cursor over the hexadecimal-groups form after its inner white space has been removed.
class GroupsReader {
 public:
  explicit GroupsReader(std::string_view text) noexcept : text_(text) {}

  // Takes `expected` off the front only when it is there; on a mismatch the cursor stays where it
  // was.
  bool Literal(std::string_view expected) noexcept {
    if (text_.substr(0, expected.size()) != expected) return false;
    text_.remove_prefix(expected.size());
    return true;
  }

  // "0x" followed by 1 to 2 * byteCount hexadecimal digits, written big-endian into `bytes`.
  bool Number(std::uint8_t* bytes, std::size_t byteCount) noexcept {
    if (text_.size() < 2 || text_[0] != '0' || (text_[1] != 'x' && text_[1] != 'X')) return false;
    text_.remove_prefix(2);
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text_.size() && HexValue(text_[digits]) >= 0) {
      // A digit too many is an error and not cut off: for two bytes "0x12345" fails at the 5.
      if (digits == 2 * byteCount) return false;
      value = (value << 4) | static_cast<std::uint64_t>(HexValue(text_[digits]));
      ++digits;
    }
    if (digits == 0) return false;
    text_.remove_prefix(digits);
    // Filled from the last byte backwards, so short numbers get leading zeros: "0x1A" read into
    // two bytes gives 00 1A.
    for (std::size_t i = byteCount; i-- > 0;) {
      bytes[i] = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
    return true;
  }

  bool AtEnd() const noexcept { return text_.empty(); }

 private:
  std::string_view text_;
};

std::optional<Uuid> ParseGroups(std::string_view text) noexcept {
  // Longest valid form: 2 + 10 + 1 + 6 + 1 + 6 + 2 + 8 * 4 + 7 + 2 characters.
  char compact[80];
  std::size_t length = 0;
  for (char c : text) {
    if (Text::IsWhiteSpace(c)) continue;
    // Refuses the text before a further character could be written past the end of `compact`.
    if (length == sizeof compact) return std::nullopt;
    compact[length++] = c;
  }
  GroupsReader reader(std::string_view(compact, length));
  Uuid::Bytes bytes;
  bool valid = reader.Literal("{") && reader.Number(&bytes[0], 4) && reader.Literal(",") &&
               reader.Number(&bytes[4], 2) && reader.Literal(",") && reader.Number(&bytes[6], 2) &&
               reader.Literal(",{");
  // The first of the eight single bytes follows ",{" directly, so only the later ones need a comma
  // before them. The loop ends at the first failure.
  for (std::size_t i = 8; valid && i < 16; ++i) {
    valid = (i == 8 || reader.Literal(",")) && reader.Number(&bytes[i], 1);
  }
  if (!valid || !reader.Literal("}}") || !reader.AtEnd()) return std::nullopt;
  return Uuid(bytes);
}

void FillRandom(void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    // getrandom may deliver fewer bytes than asked for, or be interrupted by a signal, so the loop
    // goes on until the buffer is full.
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

// Random bytes from a ChaCha20 key stream keyed by the kernel, so that an identifier costs no system
// call. Each refill replaces the key with the first 32 bytes of its own output (fast key erasure),
// so bytes already handed out cannot be recomputed from the state; the kernel rekeys it now and then.
class RandomPool {
 public:
  template <typename T>
  T Next() {
    // A value is never pieced together from two fills: a remainder too small for T is dropped. As
    // `position_` starts at the end of the buffer, the first call refills before anything is read.
    if (position_ + sizeof(T) > sizeof buffer_) Refill();
    T value;
    std::memcpy(&value, buffer_ + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
  }

  // A forked child must neither repeat its parent's unused bytes nor share its key.
  void Discard() noexcept {
    // Marks the buffer as used up and the key as due, so the next call to Next goes to the kernel
    // before it returns a value.
    position_ = sizeof buffer_;
    refillsUntilRekey_ = 0;
  }

 private:
  static constexpr int kRefillsPerKernelKey = 4096;
  static constexpr std::size_t kBlock = 64;

  void Refill() {
    if (refillsUntilRekey_-- == 0) {
      FillRandom(key_.data(), sizeof key_);
      refillsUntilRekey_ = kRefillsPerKernelKey;
    }
    // Block counters start at 0 and the nonce is zero in every refill, so the streams differ only
    // through the key, which must change each time. One call writes four blocks, so the buffer has
    // to hold a multiple of four; its 16 blocks take four calls.
    for (std::uint32_t block = 0; block < sizeof buffer_ / kBlock; block += 4) {
      Detail::ChaCha20Blocks4(key_, block, {}, buffer_ + block * kBlock);
    }
    std::memcpy(key_.data(), buffer_, sizeof key_);
    // The bytes that became the key are wiped and skipped, so they are never handed out. Of the
    // 1024 bytes of a fill, 992 are left for callers.
    std::memset(buffer_, 0, sizeof key_);
    position_ = sizeof key_;
  }

  std::array<std::uint32_t, 8> key_{};
  int refillsUntilRekey_ = 0;
  std::uint8_t buffer_[16 * kBlock];
  std::size_t position_ = sizeof buffer_;
};

thread_local RandomPool tRandomPool;

// Registers the fork handler once for the process. In the child it runs on the thread that called
// fork, which is the only one there, so discarding that thread's pool is enough.
RandomPool& ThisThreadPool() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { tRandomPool.Discard(); }); });
  return tRandomPool;
}

// Milliseconds in the high 48 bits, a 16-bit counter below. Each identifier takes a value greater
// than the last one handed out; a new millisecond restarts the counter at a random point in its
// lower half, so that it seldom carries into the next millisecond.
std::atomic<std::uint64_t> gLastStamp{0};

std::uint64_t NextStamp(std::uint64_t milliseconds, std::uint16_t seed) noexcept {
  // With the seed cut to 15 bits, at least 32768 steps remain before the counter carries into the
  // milliseconds.
  const std::uint64_t fresh = (milliseconds << 16) | (seed & 0x7FFFu);
  std::uint64_t last = gLastStamp.load(std::memory_order_relaxed);
  std::uint64_t next;
  do {
    // When `fresh` is not greater, as after the clock was set back, counting on from `last` keeps
    // the stamps rising. A failed exchange reloads `last`, and `next` is worked out again. Relaxed
    // order is enough because no other data is published through this atomic.
    next = fresh > last ? fresh : last + 1;
  } while (!gLastStamp.compare_exchange_weak(last, next, std::memory_order_relaxed));
  return next;
}

}  // namespace

Uuid Uuid::NewVersion7() {
  auto& pool = ThisThreadPool();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto milliseconds =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  const std::uint64_t stamp = NextStamp(milliseconds & 0xFFFF'FFFF'FFFFull, pool.Next<std::uint16_t>());
  const std::uint64_t random = pool.Next<std::uint64_t>();

  // Layout: 48-bit milliseconds, version nibble, 12 counter bits, variant "10", 4 counter bits,
  // 58 random bits.
  const std::uint64_t high = (stamp >> 16 << 16) | 0x7000u | ((stamp >> 4) & 0x0FFFu);
  // The counter is split around the variant bits with its high part first, which keeps the sort
  // order. A counter of 0x1234 ends `high` in 0x7123, and its last digit 4 makes the first byte of
  // `low` 0x90 to 0x93, depending on two random bits.
  const std::uint64_t low = (0b10ull << 62) | ((stamp & 0xFull) << 58) | (random >> 6);
  Bytes bytes;
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  return Uuid(bytes);
}

std::optional<Uuid> Uuid::TryParseExact(std::string_view text) noexcept {
  return ParseHyphenated(text);
}

Uuid Uuid::ParseExact(std::string_view text) {
  if (auto uuid = ParseHyphenated(text)) return *uuid;
  throw FormatException("'" + std::string(text) + "' is not a UUID of 32 hexadecimal digits with 4 hyphens");
}

std::optional<Uuid> Uuid::TryParse(std::string_view text) noexcept {
  text = Text::Trim(text);
  // front() below needs at least one character, and trimming may have left none.
  if (text.empty()) return std::nullopt;
  switch (text.front()) {
    case '(':
      return ParseEnclosed(text, '(', ')');
    case '{':
      // Braces enclose two forms; the one made of "0x" numbers contains no hyphen, so a hyphen
      // settles which parser to use.
      return text.find('-') != std::string_view::npos ? ParseEnclosed(text, '{', '}') : ParseGroups(text);
    default:
      return text.find('-') != std::string_view::npos ? ParseHyphenated(text) : ParseDigitsOnly(text);
  }
}

Uuid Uuid::Parse(std::string_view text) {
  if (auto uuid = TryParse(text)) return *uuid;
  throw FormatException("'" + std::string(text) + "' is not a UUID");
}

// Writes 36 characters and no terminating null, so `out` must have room for them all.
void Uuid::FormatTo(char* out) const noexcept {
  std::size_t hyphen = 0;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // 2 * i + hyphen is the position in the text about to be written: at i = 6 with one hyphen out
    // it is 13, where the second belongs. The test of `hyphen` keeps the index inside the array
    // after the fourth.
    if (hyphen < 4 && 2 * i + hyphen == kHyphens[hyphen]) {
      *out++ = '-';
      ++hyphen;
    }
    *out++ = kHexDigits[bytes_[i] >> 4];
    *out++ = kHexDigits[bytes_[i] & 0xF];
  }
}

std::string Uuid::ToString() const {
  std::string text(kTextLength, '\0');
  FormatTo(text.data());
  return text;
}

std::string Uuid::ToHexString() const {
  std::string text(32, '\0');
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    text[2 * i] = kHexDigits[bytes_[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes_[i] & 0xF];
  }
  return text;
}

}  // namespace Platform
