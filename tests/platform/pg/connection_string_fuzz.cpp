#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/errors/exceptions.hpp"
#include "platform/pg/connection_string.hpp"

// Whatever the text, parsing either fails with ArgumentException or yields settings that render
// to a text parsing back to the same settings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Platform::Pg::ConnectionString settings;
  try {
    settings = Platform::Pg::ConnectionString::Parse(text);
  } catch (const Platform::ArgumentException&) {
    return 0;
  }
  if (!(Platform::Pg::ConnectionString::Parse(settings.Render()) == settings)) std::abort();
  Platform::Pg::ConnectionString::Parse(settings.Render(true));
  return 0;
}
