/*
 * Assembles the start-up banner from fixed lines of text, on the first call to Banner; later calls
 * return the same string.
 */
#include "host/banner.hpp"

#include <array>
#include <string_view>

namespace VeltraneApi {
namespace {

// Must be no less than the longest line of kArt: the padding is an unsigned subtraction, which
// would wrap to a huge count for a longer line.
constexpr std::size_t kArtWidth = 61;
constexpr std::string_view kLineBreak = "\r\n";

constexpr std::array<std::string_view, 7> kArt = {
    "#   #        ##                                  #",
    "#   #         #    #                            # #         #",
    "#   #   ##    #    #   # ##   ##   ###    ##   #   #  ###",
    "#   #  #  #   #   ###  ##       #  #  #  #  #  #   #  #  #  #",
    " # #   ####   #    #   #      ###  #  #  ####  #####  ###   #",
    " # #   #      #    #   #     #  #  #  #  #     #   #  #     #",
    "  #     ###  ###    #  #      ###  #  #   ###  #   #  #     #",
};

constexpr std::string_view kOrganisation = "\u00a9 brastoke.cloud";

std::string BuildBanner() {
  std::string banner(kLineBreak);
  for (const auto line : kArt) {
    banner.append(line).append(kArtWidth - line.size(), ' ').append(kLineBreak);
  }
  return banner.append(kOrganisation).append(kLineBreak);
}

}  // namespace

const std::string& Banner() {
  // A function-local static is initialised once, even with concurrent callers, and the returned
  // reference stays valid until the process exits.
  static const std::string banner = BuildBanner();
  return banner;
}

}  // namespace VeltraneApi
