#include "host/json/http_json.hpp"

#include "host/json/http_json_options.hpp"
#include "platform/json/contract_reader.hpp"
#include "platform/json/contract_writer.hpp"

namespace VeltraneApi::HttpJson {

template <typename Record>
std::optional<Record> Bind(std::string_view body) {
  return Platform::Json::Bind<HttpJsonOptions, Record>(body);
}

template <typename Record>
std::string Write(const Record& record) {
  std::string out;
  Platform::Json::Serialize<HttpJsonOptions>(record, out);
  return out;
}

template std::string Write(const Brastoke::Shared::Models::ErrorResponse&);

}  // namespace VeltraneApi::HttpJson
