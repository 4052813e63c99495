#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/datetime/date_time.hpp"
#include "platform/errors/exceptions.hpp"

// Whatever the text: the throwing and non-throwing parsers agree, and every value read writes a text
// that reads back to the same instant.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Platform::DateTimeOffset;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = DateTimeOffset::TryParse(text);
  try {
    if (DateTimeOffset::Parse(text) != parsed) std::abort();
  } catch (const Platform::FormatException&) {
    if (parsed) std::abort();
  }
  if (Platform::DateTime::TryParse(text).has_value() != parsed.has_value()) std::abort();
  if (parsed && DateTimeOffset::Parse(parsed->ToString()) != *parsed) std::abort();
  return 0;
}
