#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/errors/exceptions.hpp"
#include "platform/uuid/uuid.hpp"

// Whatever the text: the throwing and non-throwing parsers agree, a strictly parsed text is also
// accepted leniently with the same value, and every value read writes a text that reads back to it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Platform::Uuid;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lenient = Uuid::TryParse(text);
  const auto strict = Uuid::TryParseExact(text);
  try {
    if (Uuid::Parse(text) != lenient) std::abort();
  } catch (const Platform::FormatException&) {
    if (lenient) std::abort();
  }
  try {
    if (Uuid::ParseExact(text) != strict) std::abort();
  } catch (const Platform::FormatException&) {
    if (strict) std::abort();
  }
  if (strict && lenient != strict) std::abort();
  if (lenient && Uuid::ParseExact(lenient->ToString()) != *lenient) std::abort();
  if (lenient && Uuid::Parse(lenient->ToHexString()) != *lenient) std::abort();
  return 0;
}
