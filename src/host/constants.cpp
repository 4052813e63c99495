/*
 * Formats three constants as the version text; a build above 9999 would print in full.
 */
#include "host/constants.hpp"

#include <fmt/format.h>

namespace VeltraneApi {
namespace {

constexpr int kMajor = 0;
constexpr int kMinor = 6;
constexpr int kBuild = 25;

}  // namespace

std::string Constants::Version() {
  return fmt::format("{}.{}.{:04}", kMajor, kMinor, kBuild);
}

}  // namespace VeltraneApi
