#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/json/http_json_options.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/contract_reader.hpp"
#include "platform/json/contract_writer.hpp"

namespace {

using VeltraneApi::HttpJsonOptions;

// Whatever the body: binding either gives a record, or JSON null, or fails with the JSON error, or with
// the UUID converter's own format error (a text that is no UUID in a nullable UUID member). What a bound
// record is written as binds again and is written the same.
template <typename Record>
void CheckBody(std::string_view body) {
  try {
    const auto record = Platform::Json::Bind<HttpJsonOptions, Record>(body);
    if (!record) return;
    std::string written;
    Platform::Json::Serialize<HttpJsonOptions>(*record, written);
    const auto reread = Platform::Json::Bind<HttpJsonOptions, Record>(written);
    if (!reread) std::abort();
    std::string rewritten;
    Platform::Json::Serialize<HttpJsonOptions>(*reread, rewritten);
    if (rewritten != written) std::abort();
  } catch (const Platform::Json::ParseError&) {
  } catch (const Platform::FormatException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  CheckBody<Brastoke::Application::EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand>(body);
  CheckBody<Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand>(
      body);
  return 0;
}
