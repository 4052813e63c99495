/*
 * Throws for both RequiredMember overloads, so that their header needs no exception types.
 */
#include "application/mapping/required_member.hpp"

#include "platform/errors/exceptions.hpp"

namespace Brastoke::Application::Mapping {

void ThrowMissingMember(std::string_view member) {
  throw Platform::ArgumentNullException("request member '" + std::string(member) + "' has no value");
}

}  // namespace Brastoke::Application::Mapping
