#pragma once

#include <string>

namespace VeltraneApi {

struct Constants {
  /// "0.6.0025": major and minor in decimal, the build left-padded with zeros to four digits.
  static std::string Version();
};

}  // namespace VeltraneApi
