#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/json.hpp"

// Whatever the text: parsing either fails with a ParseError or gives a document whose written form
// reads back to an equal document and is written the same again. Any text written as a JSON string
// is printable ASCII or UTF-8 of the Basic Multilingual Plane without control characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Platform::Json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const Value document = Parse(text);
    const std::string written = Write(document);
    const Value reread = Parse(written);
    if (!(reread == document) || Write(reread) != written) std::abort();
  } catch (const ParseError&) {
  }
  std::string quoted;
  WriteString(text, quoted);
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    const auto c = static_cast<unsigned char>(quoted[i]);
    if (c < 0x20 || c == 0x7F || c >= 0xF0) std::abort();
    if (c == '"' && quoted[i - 1] != '\\') std::abort();
  }
  return 0;
}
