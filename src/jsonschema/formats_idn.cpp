#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "jsonschema/formats_internal.hpp"

namespace JsonSchema::Formats {
namespace {

constexpr std::size_t kMaxLabelLength = 63;
// Far above what a name of 253 ASCII characters can be as UTF-8, and what its labels can be.
constexpr std::size_t kMaxNameBytes = 4096;
constexpr std::size_t kBufferBytes = 1024;

const UIDNA* Uts46() noexcept {
  static const UIDNA* const idna = [] {
    UErrorCode error = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                               UIDNA_CHECK_CONTEXTO | UIDNA_NONTRANSITIONAL_TO_ASCII |
                               UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &error);
  }();
  return idna;
}

// The derived property of RFC 5892 section 3: PVALID, CONTEXTJ and CONTEXTO code points pass here
// (their contexts are ICU's to check); DISALLOWED and UNASSIGNED ones do not. UTS 46 alone would
// let through symbols and the exceptions IDNA2008 forbids.
bool IsIdna2008CodePoint(char32_t cp) noexcept {
  switch (cp) {
    case 0x00DF:
    case 0x03C2:
    case 0x06FD:
    case 0x06FE:
    case 0x0F0B:
    case 0x3007:
    case 0x00B7:
    case 0x0375:
    case 0x05F3:
    case 0x05F4:
    case 0x30FB:
      return true;
    case 0x0640:
    case 0x07FA:
    case 0x302E:
    case 0x302F:
    case 0x3031:
    case 0x3032:
    case 0x3033:
    case 0x3034:
    case 0x3035:
    case 0x303B:
      return false;
    default:
      break;
  }
  if (cp < 0x80) return IsAlpha(static_cast<char>(cp)) || IsDigit(static_cast<char>(cp)) || cp == '-';
  if (cp == 0x200C || cp == 0x200D) return true;
  const auto c = static_cast<UChar32>(cp);
  const auto category = static_cast<UCharCategory>(u_charType(c));
  if (category == U_UNASSIGNED) return false;
  if (u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_NFKC_CASEFOLDED) ||
      u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
      u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT)) {
    return false;
  }
  const UBlockCode block = ublock_getCode(c);
  if (block == UBLOCK_COMBINING_MARKS_FOR_SYMBOLS || block == UBLOCK_MUSICAL_SYMBOLS ||
      block == UBLOCK_ANCIENT_GREEK_MUSICAL_NOTATION) {
    return false;
  }
  const auto jamo = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (jamo == U_HST_LEADING_JAMO || jamo == U_HST_VOWEL_JAMO || jamo == U_HST_TRAILING_JAMO) return false;
  switch (category) {
    case U_LOWERCASE_LETTER:
    case U_UPPERCASE_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_MODIFIER_LETTER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
      return true;
    default:
      return false;
  }
}

bool HasOnlyIdna2008CodePoints(std::string_view label, bool& hasNonAscii) noexcept {
  std::size_t pos = 0;
  while (pos < label.size()) {
    const char32_t cp = NextCodePoint(label, pos);
    if (cp == kInvalidCodePoint || !IsIdna2008CodePoint(cp)) return false;
    hasNonAscii = hasNonAscii || cp >= 0x80;
  }
  return true;
}

bool IsAceLabel(std::string_view label) noexcept {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// An A-label is valid when it decodes without error to a U-label beyond ASCII whose code points
// IDNA2008 permits, and that U-label encodes back to the same A-label (Punycode has other spellings).
bool IsValidAceLabel(std::string_view label) noexcept {
  if (Uts46() == nullptr) return false;
  std::array<char, kBufferBytes> decoded{};
  std::array<char, kBufferBytes> encoded{};
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode error = U_ZERO_ERROR;
  const int32_t decodedLength =
      uidna_labelToUnicodeUTF8(Uts46(), label.data(), static_cast<int32_t>(label.size()), decoded.data(),
                               decoded.size(), &info, &error);
  if (U_FAILURE(error) || error == U_STRING_NOT_TERMINATED_WARNING || info.errors != 0) return false;
  const std::string_view uLabel(decoded.data(), static_cast<std::size_t>(decodedLength));
  bool hasNonAscii = false;
  if (!HasOnlyIdna2008CodePoints(uLabel, hasNonAscii) || !hasNonAscii) return false;
  info = UIDNA_INFO_INITIALIZER;
  const int32_t encodedLength =
      uidna_labelToASCII_UTF8(Uts46(), uLabel.data(), static_cast<int32_t>(uLabel.size()), encoded.data(),
                              encoded.size(), &info, &error);
  if (U_FAILURE(error) || info.errors != 0) return false;
  return EqualsIgnoringAsciiCase(label,
                                 std::string_view(encoded.data(), static_cast<std::size_t>(encodedLength)));
}

bool HasHyphensInThirdAndFourthPlace(std::string_view label) noexcept {
  std::size_t pos = 0;
  for (int place = 1; place <= 4 && pos < label.size(); ++place) {
    const char32_t cp = NextCodePoint(label, pos);
    if (place >= 3 && cp != '-') return false;
    if (place == 4) return true;
  }
  return false;
}

// Label separators of RFC 3490 section 3.1, which idn-hostname accepts beside the full stop.
std::size_t SeparatorLength(std::string_view text, std::size_t pos) noexcept {
  if (text[pos] == '.') return 1;
  const std::string_view rest = text.substr(pos, 3);
  return rest == "\u3002" || rest == "\uFF0E" || rest == "\uFF61" ? 3 : 0;
}

bool AreLabelsValid(std::string_view text, bool& needsIcu) noexcept {
  std::size_t start = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t separator = pos < text.size() ? SeparatorLength(text, pos) : 0;
    if (pos < text.size() && separator == 0) {
      ++pos;
      continue;
    }
    const std::string_view label = text.substr(start, pos - start);
    if (label.empty()) return false;
    bool hasNonAscii = false;
    if (IsAceLabel(label)) {
      if (!IsValidAceLabel(label)) return false;
      needsIcu = true;
    } else {
      if (!HasOnlyIdna2008CodePoints(label, hasNonAscii)) return false;
      if (hasNonAscii && HasHyphensInThirdAndFourthPlace(label)) return false;
      if (!hasNonAscii && label.size() > kMaxLabelLength) return false;
      needsIcu = needsIcu || hasNonAscii || separator > 1;
    }
    if (pos == text.size()) return true;
    pos += separator;
    start = pos;
  }
}

}  // namespace

bool IsIdnHostname(std::string_view text) noexcept {
  bool needsIcu = false;
  if (text.empty() || text.size() > kMaxNameBytes || !AreLabelsValid(text, needsIcu)) return false;
  if (!needsIcu) return IsHostname(text);
  if (Uts46() == nullptr) return false;  // without ICU's data nothing beyond ASCII can be checked
  std::array<char, kBufferBytes> ascii{};
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode error = U_ZERO_ERROR;
  uidna_nameToASCII_UTF8(Uts46(), text.data(), static_cast<int32_t>(text.size()), ascii.data(), ascii.size(),
                         &info, &error);
  // Hyphens in the third and fourth place are the U-labels' concern, checked above; an ASCII label such
  // as "r3---sn" is a valid host name label, as it is without ICU.
  return U_SUCCESS(error) && (info.errors & ~UIDNA_ERROR_HYPHEN_3_4) == 0;
}

}  // namespace JsonSchema::Formats
