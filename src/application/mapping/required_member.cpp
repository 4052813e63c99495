#include "application/mapping/required_member.hpp"

#include "platform/errors/exceptions.hpp"

namespace Brastoke::Application::Mapping {

void ThrowMissingMember(std::string_view member) {
  throw Platform::ArgumentNullException("Value cannot be null. (Parameter '" + std::string(member) + "')");
}

}  // namespace Brastoke::Application::Mapping
