/*
 * Rewrites a regular expression from ECMA-262 syntax into PCRE2 syntax, or gives the reason it was
 * refused. One recursive-descent pass reads the source from left to right and appends the
 * translation as it goes, so there is no syntax tree; disjunctions call alternatives, these call
 * terms, and a group term calls back into a disjunction. Each parse step returns false on failure
 * and the first message recorded is the one reported. Lookbehinds are the exception to plain
 * appending: once an alternative is written, its text is taken out again and respelled. References
 * are checked after the pass, because a reference may precede its group. The translated text is
 * moved out at the end, so a translator object serves for one run.
 */
#include "jsonschema/ecma_pattern.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jsonschema/formats_internal.hpp"

namespace JsonSchema {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
// Bounds the recursion from group to disjunction and so the stack used. The top level is depth 0,
// so 500 nested groups pass and the 501st is refused.
constexpr int kMaxNesting = 500;
// Caps the alternatives one lookbehind alternative may grow into, since optional terms multiply:
// six terms like a? give 2^6 = 64 and are expanded, seven would give 128 and are left as written.
constexpr std::size_t kMaxLookbehindVariants = 64;
// WhiteSpace and LineTerminator of ECMA-262; PCRE2's \p{Xsp} would add U+0085.
constexpr std::string_view kSpaceSet = "\\x{9}-\\x{d}\\p{Zs}\\x{2028}\\x{2029}\\x{feff}";
// A negated class over the whole code space stands for "matches nothing". An empty pair of
// brackets cannot, because PCRE2 by default reads a ] right after the opening bracket as a literal
// member.
constexpr std::string_view kNothing = "[^\\x{0}-\\x{10ffff}]";
// Unlike the translation of '.', this one also matches line terminators, as [^] does in
// ECMAScript.
constexpr std::string_view kAnything = "[\\x{0}-\\x{10ffff}]";

// \D and \W spelled as ranges. Inside a class PCRE2 (UTF without UCP) applies them to the first 256
// code points only once the class holds a wide member such as \x{2028} or \p{..}: negated, [^\W\s]
// would match every code point from U+0100 up.
struct CodePointRange {
  // Both ends belong to the range.
  char32_t first;
  char32_t last;
};
constexpr CodePointRange kNonDigits[] = {{0, 0x2F}, {0x3A, kMaxCodePoint}};
// The gaps between these ranges are 0x30-0x39, 0x41-0x5A, 0x5F and 0x61-0x7A, that is the digits,
// the upper case letters, the underscore and the lower case letters that \w matches.
constexpr CodePointRange kNonWordCharacters[] = {
    {0, 0x2F}, {0x3A, 0x40}, {0x5B, 0x5E}, {0x60, 0x60}, {0x7B, kMaxCodePoint}};

bool IsSurrogate(char32_t cp) noexcept {
  return cp >= 0xD800 && cp <= 0xDFFF;
}

struct PropertyAlias {
  std::string_view name;
  std::string_view pcre;
};

// General_Category values with every alias ECMA-262 accepts, spelled as PCRE2 10.42 knows them.
constexpr PropertyAlias kCategories[] = {
    {"C", "C"},
    {"Other", "C"},
    {"Cc", "Cc"},
    {"Control", "Cc"},
    {"cntrl", "Cc"},
    {"Cf", "Cf"},
    {"Format", "Cf"},
    {"Cn", "Cn"},
    {"Unassigned", "Cn"},
    {"Co", "Co"},
    {"Private_Use", "Co"},
    {"Cs", "Cs"},
    {"Surrogate", "Cs"},
    {"L", "L"},
    {"Letter", "L"},
    {"LC", "L&"},
    {"Cased_Letter", "L&"},
    {"Ll", "Ll"},
    {"Lowercase_Letter", "Ll"},
    {"Lm", "Lm"},
    {"Modifier_Letter", "Lm"},
    {"Lo", "Lo"},
    {"Other_Letter", "Lo"},
    {"Lt", "Lt"},
    {"Titlecase_Letter", "Lt"},
    {"Lu", "Lu"},
    {"Uppercase_Letter", "Lu"},
    {"M", "M"},
    {"Mark", "M"},
    {"Combining_Mark", "M"},
    {"Mc", "Mc"},
    {"Spacing_Mark", "Mc"},
    {"Me", "Me"},
    {"Enclosing_Mark", "Me"},
    {"Mn", "Mn"},
    {"Nonspacing_Mark", "Mn"},
    {"N", "N"},
    {"Number", "N"},
    {"Nd", "Nd"},
    {"Decimal_Number", "Nd"},
    {"digit", "Nd"},
    {"Nl", "Nl"},
    {"Letter_Number", "Nl"},
    {"No", "No"},
    {"Other_Number", "No"},
    {"P", "P"},
    {"Punctuation", "P"},
    {"punct", "P"},
    {"Pc", "Pc"},
    {"Connector_Punctuation", "Pc"},
    {"Pd", "Pd"},
    {"Dash_Punctuation", "Pd"},
    {"Pe", "Pe"},
    {"Close_Punctuation", "Pe"},
    {"Pf", "Pf"},
    {"Final_Punctuation", "Pf"},
    {"Pi", "Pi"},
    {"Initial_Punctuation", "Pi"},
    {"Po", "Po"},
    {"Other_Punctuation", "Po"},
    {"Ps", "Ps"},
    {"Open_Punctuation", "Ps"},
    {"S", "S"},
    {"Symbol", "S"},
    {"Sc", "Sc"},
    {"Currency_Symbol", "Sc"},
    {"Sk", "Sk"},
    {"Modifier_Symbol", "Sk"},
    {"Sm", "Sm"},
    {"Math_Symbol", "Sm"},
    {"So", "So"},
    {"Other_Symbol", "So"},
    {"Z", "Z"},
    {"Separator", "Z"},
    {"Zl", "Zl"},
    {"Line_Separator", "Zl"},
    {"Zp", "Zp"},
    {"Paragraph_Separator", "Zp"},
    {"Zs", "Zs"},
    {"Space_Separator", "Zs"},
};

// Binary properties ECMA-262 names (long and short); PCRE2 knows them by the same names, except
// Assigned, which it spells as "not unassigned".
constexpr std::string_view kBinaryProperties[] = {
    "ASCII",
    "ASCII_Hex_Digit",
    "AHex",
    "Alphabetic",
    "Alpha",
    "Any",
    "Bidi_Control",
    "Bidi_C",
    "Bidi_Mirrored",
    "Bidi_M",
    "Case_Ignorable",
    "CI",
    "Cased",
    "Changes_When_Casefolded",
    "CWCF",
    "Changes_When_Casemapped",
    "CWCM",
    "Changes_When_Lowercased",
    "CWL",
    "Changes_When_NFKC_Casefolded",
    "CWKCF",
    "Changes_When_Titlecased",
    "CWT",
    "Changes_When_Uppercased",
    "CWU",
    "Dash",
    "Default_Ignorable_Code_Point",
    "DI",
    "Deprecated",
    "Dep",
    "Diacritic",
    "Dia",
    "Emoji",
    "Emoji_Component",
    "EComp",
    "Emoji_Modifier",
    "EMod",
    "Emoji_Modifier_Base",
    "EBase",
    "Emoji_Presentation",
    "EPres",
    "Extended_Pictographic",
    "ExtPict",
    "Extender",
    "Ext",
    "Grapheme_Base",
    "Gr_Base",
    "Grapheme_Extend",
    "Gr_Ext",
    "Hex_Digit",
    "Hex",
    "IDS_Binary_Operator",
    "IDSB",
    "IDS_Trinary_Operator",
    "IDST",
    "ID_Continue",
    "IDC",
    "ID_Start",
    "IDS",
    "Ideographic",
    "Ideo",
    "Join_Control",
    "Join_C",
    "Logical_Order_Exception",
    "LOE",
    "Lowercase",
    "Lower",
    "Math",
    "Noncharacter_Code_Point",
    "NChar",
    "Pattern_Syntax",
    "Pat_Syn",
    "Pattern_White_Space",
    "Pat_WS",
    "Quotation_Mark",
    "QMark",
    "Radical",
    "Regional_Indicator",
    "RI",
    "Sentence_Terminal",
    "STerm",
    "Soft_Dotted",
    "SD",
    "Terminal_Punctuation",
    "Term",
    "Unified_Ideograph",
    "UIdeo",
    "Uppercase",
    "Upper",
    "Variation_Selector",
    "VS",
    "White_Space",
    "space",
    "XID_Continue",
    "XIDC",
    "XID_Start",
    "XIDS",
};

// The comparison is exact and case-sensitive, so \p{letter} finds nothing here even though
// \p{Letter} does. The result views a string literal and stays valid for the whole program.
std::optional<std::string_view> FindCategory(std::string_view name) noexcept {
  const auto* found = std::find_if(std::begin(kCategories), std::end(kCategories),
                                   [name](const PropertyAlias& alias) { return alias.name == name; });
  return found == std::end(kCategories) ? std::nullopt : std::optional(found->pcre);
}

bool IsBinaryProperty(std::string_view name) noexcept {
  return std::find(std::begin(kBinaryProperties), std::end(kBinaryProperties), name) !=
         std::end(kBinaryProperties);
}

// This set also keeps a script name, which is copied into the output unlisted, from closing the
// braces of \p{..} early.
bool IsPropertyNameChar(char c) noexcept {
  return Formats::IsAlpha(c) || Formats::IsDigit(c) || c == '_';
}

void AppendHex(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x{";
  // Six hex digits cover 0x10FFFF. Leading zeros are skipped but the last digit is always written:
  // 0 gives \x{0}, and 0x2028 drops two zeros and gives \x{2028}.
  int shift = 20;
  while (shift > 0 && ((cp >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
  out += '}';
}

// A class member: one code point, or a set such as \d or \p{L} already spelled for PCRE2 (`ranges`:
// spelled as class ranges without the brackets).
struct ClassAtom {
  char32_t codePoint = 0;
  std::string set;
  // Needed beside `set` because a set of ranges may be empty; without the flag it would look like
  // the code point 0.
  bool ranges = false;
  // Stands for \S, which has no spelling as class members here, so the code that emits the atom or
  // the class has to build it from kSpaceSet. `set` stays empty in this case.
  bool negatedSpace = false;
  bool IsSet() const noexcept { return !set.empty() || ranges || negatedSpace; }
};

class Translator {
 public:
  // Only a view is kept, so the pattern text must outlive the call to Run.
  explicit Translator(std::string_view pattern) noexcept : source_(pattern) {}

  std::optional<std::string> Run(std::string& error) {
    // A disjunction stops at a ')' it did not open and leaves it to its caller. At depth 0 there
    // is no such caller, so input left over here means a stray parenthesis.
    if (ParseDisjunction(0) && pos_ < source_.size()) Fail("unmatched ')'");
    if (error_.empty()) CheckReferences();
    if (!error_.empty()) {
      error = error_;
      return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  bool Fail(std::string_view message) {
    // Only the first failure is stored. Callers may therefore add a general message after a more
    // exact one without replacing it, and the offset, counted in bytes, is where the parser stood
    // at that first failure.
    if (error_.empty()) error_ = std::string(message) + " at offset " + std::to_string(pos_);
    return false;
  }

  bool AtEnd() const noexcept { return pos_ >= source_.size(); }
  // The '\0' returned at the end matches none of the characters the callers test for, but a
  // pattern may hold a real NUL, so loops that take any character test AtEnd as well.
  char Peek() const noexcept { return AtEnd() ? '\0' : source_[pos_]; }
  bool Accept(char c) noexcept {
    if (AtEnd() || source_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool ParseDisjunction(int depth, bool lookbehind = false) {
    if (depth > kMaxNesting) return Fail("groups nested too deeply");
    if (!ParseAlternative(depth, lookbehind)) return false;
    while (Accept('|')) {
      out_ += '|';
      if (!ParseAlternative(depth, lookbehind)) return false;
    }
    return true;
  }

  bool ParseAlternative(int depth, bool lookbehind) {
    const std::size_t start = out_.size();
    std::vector<std::vector<std::string>> terms;
    while (!AtEnd() && Peek() != '|' && Peek() != ')') {
      const std::size_t termStart = out_.size();
      // Cleared for each term so that a quantifier of the previous term is not taken for one of
      // this term.
      quantifierAt_ = std::string::npos;
      if (!ParseTerm(depth)) return false;
      // Only the first term may shed its unbounded repetition, hence the test for an empty list
      // before the push.
      if (lookbehind) terms.push_back(LookbehindVariants(termStart, terms.empty()));
    }
    if (lookbehind) SpellFixedLengthAlternatives(start, terms);
    return true;
  }

  // PCRE2 10.42 runs a lookbehind only when each of its alternatives has one fixed length. Where the
  // meaning allows, a term becomes the fixed-length variants it stands for: at the start of the
  // lookbehind X+ as X, X* as nothing and X{n,} as X{n} (whatever more of X there is lies before);
  // anywhere X? and X{m,n} as each count. Terms holding a group keep their form.
  std::vector<std::string> LookbehindVariants(std::size_t termStart, bool first) const {
    std::string term = out_.substr(termStart);
    // Literals and class members are written in hex, so a '(' in the output is always syntax: a
    // group, a conditional reference or a class spelled with a group. The test also covers a
    // quantifierAt_ left behind by a term inside the group, which would not belong to this term.
    if (quantifierAt_ == std::string::npos || term.find('(') != std::string::npos) return {term};
    const std::string atom = "(?:" + out_.substr(termStart, quantifierAt_ - termStart) + ")";
    std::string quantifier = out_.substr(quantifierAt_);
    // A trailing '?' marks a lazy quantifier and has no bearing on which lengths are possible. The
    // size test keeps the plain quantifier "?" itself.
    if (quantifier.size() > 1 && quantifier.back() == '?') quantifier.pop_back();
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
    bool unbounded = false;
    if (quantifier == "?") {
      maximum = 1;
    } else if (quantifier == "*" || quantifier == "+") {
      minimum = quantifier == "+" ? 1 : 0;
      unbounded = true;
    } else {
      const std::size_t comma = quantifier.find(',');
      minimum = LeadingCount(std::string_view(quantifier).substr(1));
      unbounded = comma != std::string::npos && quantifier[comma + 1] == '}';
      maximum = comma == std::string::npos || unbounded
                    ? minimum
                    : LeadingCount(std::string_view(quantifier).substr(comma + 1));
    }
    if (unbounded) {
      // Further inside the lookbehind the repetition decides where the terms before it must match,
      // so it cannot be cut to its minimum: in (?<=ab+) the a may lie any distance back.
      if (!first) return {term};
      maximum = minimum;
    }
    // The subtraction cannot wrap, since ParseQuantifier has refused a maximum below the minimum
    // and an unbounded quantifier has just had the two made equal.
    if (maximum - minimum > kMaxLookbehindVariants) return {term};
    std::vector<std::string> variants;
    for (std::uint64_t count = minimum; count <= maximum; ++count) {
      // For b{0,2} this gives the empty string, (?:b){1} and (?:b){2}, where b stands for the atom
      // as already translated.
      variants.push_back(count == 0 ? std::string() : atom + "{" + std::to_string(count) + "}");
    }
    return variants;
  }

  // The decimal count at the start of `text`, saturated far above any count that is expanded.
  static std::uint64_t LeadingCount(std::string_view text) noexcept {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < text.size() && Formats::IsDigit(text[i]); ++i) {
      // Clamping at every digit keeps the product well within 64 bits, however many digits follow.
      count = std::min<std::uint64_t>(count * 10 + static_cast<std::uint64_t>(text[i] - '0'), UINT32_MAX);
    }
    return count;
  }

  // Replaces the alternative written from `start` on by the product of its terms' variants. In
  // (?<=a+b?) the first term gives (?:a){1} and the second gives nothing or (?:b){1}, so the text
  // becomes (?:a){1}|(?:a){1}(?:b){1}. The new '|' signs need no extra group, because the
  // lookbehind's own parentheses enclose them.
  void SpellFixedLengthAlternatives(std::size_t start, const std::vector<std::vector<std::string>>& terms) {
    // One empty prefix is the neutral start of the product; with no terms at all it stays the only
    // alternative and the text remains empty.
    std::vector<std::string> alternatives{std::string()};
    for (const auto& variants : terms) {
      // Returning here leaves the output exactly as the terms wrote it, since the replacement
      // happens only at the end.
      if (alternatives.size() * variants.size() > kMaxLookbehindVariants) return;
      std::vector<std::string> next;
      for (const auto& prefix : alternatives) {
        for (const auto& variant : variants) next.push_back(prefix + variant);
      }
      alternatives = std::move(next);
    }
    std::string spelled;
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      if (i > 0) spelled += '|';
      spelled += alternatives[i];
    }
    out_.replace(start, std::string::npos, spelled);
  }

  bool ParseTerm(int depth) {
    const char c = Peek();
    bool quantifiable = true;
    switch (c) {
      case '^':
        ++pos_;
        out_ += '^';
        quantifiable = false;
        break;
      case '$':
        ++pos_;
        // By default PCRE2 lets $ match before a final newline too, while ECMAScript without the
        // multiline flag accepts only the very end.
        out_ += "\\z";
        quantifiable = false;
        break;
      case '(':
        if (!ParseGroup(depth, quantifiable)) return false;
        break;
      case '.':
        ++pos_;
        // PCRE2's own dot leaves out only its configured newline, whereas ECMAScript's leaves out
        // these four line terminators.
        out_ += "[^\\n\\r\\x{2028}\\x{2029}]";
        break;
      case '[':
        if (!ParseClass()) return false;
        break;
      case '\\':
        if (!ParseAtomEscape(quantifiable)) return false;
        break;
      case '*':
      case '+':
      case '?':
      case '{':
        // A quantifier after a complete term is consumed below, so one met at this point has no
        // atom before it. This also refuses a doubled quantifier such as a**.
        return Fail("nothing to repeat");
      case ']':
      case '}':
        return Fail("lone quantifier or class bracket");
      default: {
        const char32_t cp = Formats::NextCodePoint(source_, pos_);
        if (cp == Formats::kInvalidCodePoint) return Fail("invalid UTF-8");
        AppendLiteral(cp);
      }
    }
    if (IsQuantifierStart()) {
      if (!quantifiable) return Fail("nothing to repeat");
      // Marks where the atom ends and its quantifier begins in the output, which
      // LookbehindVariants needs to split the two.
      quantifierAt_ = out_.size();
      return ParseQuantifier();
    }
    return true;
  }

  bool IsQuantifierStart() const noexcept {
    const char c = Peek();
    return !AtEnd() && (c == '*' || c == '+' || c == '?' || c == '{');
  }

  bool ParseQuantifier() {
    const char c = source_[pos_++];
    if (c == '{') {
      const std::size_t start = pos_ - 1;
      std::uint64_t minimum = 0;
      std::uint64_t maximum = 0;
      if (!ReadDecimal(minimum)) return Fail("incomplete quantifier");
      maximum = minimum;
      bool unbounded = false;
      if (Accept(',')) {
        // After the comma, no digit means no upper bound; in that case `maximum` still equals
        // `minimum` and the order check is skipped.
        unbounded = !Formats::IsDigit(Peek());
        if (!unbounded && !ReadDecimal(maximum)) return Fail("incomplete quantifier");
      }
      if (!Accept('}')) return Fail("incomplete quantifier");
      if (!unbounded && maximum < minimum) return Fail("numbers out of order in {} quantifier");
      // The braces are copied as written, not rebuilt from the parsed numbers, which may have been
      // clamped.
      out_.append(source_.substr(start, pos_ - start));
    } else {
      out_ += c;
    }
    if (Accept('?')) out_ += '?';
    return true;
  }

  bool ReadDecimal(std::uint64_t& value) {
    const std::size_t start = pos_;
    value = 0;
    while (Formats::IsDigit(Peek())) {
      value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(Peek() - '0'), UINT32_MAX);
      ++pos_;
    }
    return pos_ > start;
  }

  // Translates one group from its '(' to the matching ')'. Lookarounds clear `quantifiable`, so a
  // quantifier after them is refused by ParseTerm. The lookbehind flag goes to the group's own
  // disjunction only; groups nested in it are parsed as ordinary ones.
  bool ParseGroup(int depth, bool& quantifiable) {
    ++pos_;
    bool lookbehind = false;
    if (Accept('?')) {
      if (Accept(':')) {
        out_ += "(?:";
      } else if (Accept('=') || Accept('!')) {
        out_ += "(?";
        // Accept has moved past the '=' or '!', so the character before pos_ tells which one it
        // was.
        out_ += source_[pos_ - 1];
        quantifiable = false;
      } else if (Accept('<')) {
        // Tested before a name is read, because (?<= and (?<! share their first characters with a
        // named group.
        if (Accept('=') || Accept('!')) {
          out_ += "(?<";
          out_ += source_[pos_ - 1];
          quantifiable = false;
          lookbehind = true;
        } else {
          std::string name;
          if (!ReadGroupName(name)) return false;
          if (!definedNames_.insert(name).second) return Fail("duplicate group name");
          // Named groups count as well, since both syntaxes number them together with the plain
          // ones in order of their opening parenthesis.
          ++groupCount_;
          // The name is replaced by g and a number, as ECMAScript allows names such as $a that
          // PCRE2 does not accept.
          out_ += "(?<g" + std::to_string(NameId(name)) + ">";
        }
      } else {
        return Fail("invalid group");
      }
    } else {
      ++groupCount_;
      out_ += '(';
    }
    if (!ParseDisjunction(depth + 1, lookbehind)) return false;
    if (!Accept(')')) return Fail("missing ')'");
    out_ += ')';
    return true;
  }

  // RegExpIdentifierName, written as it stands (escaped names are not supported).
  bool ReadGroupName(std::string& name) {
    const std::size_t start = pos_;
    bool first = true;
    while (!AtEnd() && Peek() != '>') {
      const char32_t cp = Formats::NextCodePoint(source_, pos_);
      const auto c = static_cast<UChar32>(cp);
      const bool valid =
          cp == '$' || cp == '_' ||
          (cp != Formats::kInvalidCodePoint &&
           (first ? u_hasBinaryProperty(c, UCHAR_ID_START)
                  : (u_hasBinaryProperty(c, UCHAR_ID_CONTINUE) || cp == 0x200C || cp == 0x200D)));
      if (!valid) return Fail("invalid group name");
      first = false;
    }
    if (first || !Accept('>')) return Fail("invalid group name");
    // The closing '>' has already been consumed, hence the one less in the length.
    name.assign(source_.substr(start, pos_ - 1 - start));
    return true;
  }

  // Names are numbered in order of first sight, so a reference may come before its group.
  std::size_t NameId(const std::string& name) {
    // The size is taken before the insertion, so the first name gets 0 and each new one the next
    // number; a known name keeps the number it has.
    return nameIds_.try_emplace(name, nameIds_.size()).first->second;
  }

  void CheckReferences() {
    // The comparison uses the final group count, so a forward reference such as \2(a)(b) is
    // accepted while \3(a)(b) is not.
    if (maxBackReference_ > groupCount_) {
      Fail("back reference to a group that does not exist");
      return;
    }
    // Every defined name got its number too, so a surplus number is a reference to no group.
    if (nameIds_.size() != definedNames_.size()) Fail("reference to an undefined group name");
  }

  bool ParseAtomEscape(bool& quantifiable) {
    ++pos_;
    if (AtEnd()) return Fail("\\ at end of pattern");
    const char c = source_[pos_];
    if (c == 'b' || c == 'B') {
      ++pos_;
      out_ += '\\';
      out_ += c;
      quantifiable = false;
      return true;
    }
    if (c >= '1' && c <= '9') {
      std::uint64_t number = 0;
      ReadDecimal(number);
      maxBackReference_ = std::max(maxBackReference_, number);
      // \1 becomes (?(1)\g{1}). The braces keep a digit that follows in the output from being read
      // as part of the number.
      AppendBackReference(std::to_string(number), "\\g{" + std::to_string(number) + "}");
      return true;
    }
    if (c == 'k') {
      ++pos_;
      std::string name;
      if (!Accept('<') || !ReadGroupName(name)) return Fail("invalid named reference");
      const std::string group = "<g" + std::to_string(NameId(name)) + ">";
      AppendBackReference(group, "\\k" + group);
      return true;
    }
    ClassAtom atom;
    if (!ParseCharacterEscape(atom, false)) return false;
    if (atom.negatedSpace) {
      out_ += "[^";
      out_ += kSpaceSet;
      out_ += ']';
    } else if (atom.set == kSpaceSet) {
      // kSpaceSet holds bare class members, so outside a class it needs brackets of its own.
      out_ += '[';
      out_ += kSpaceSet;
      out_ += ']';
    } else if (atom.ranges) {
      out_ += atom.set.empty() ? std::string(kNothing) : '[' + atom.set + ']';
    } else if (!atom.set.empty()) {
      out_ += atom.set;
    } else {
      AppendLiteral(atom.codePoint);
    }
    return true;
  }

  // A reference to a group that has not taken part in the match matches the empty string, also when
  // quantified: PCRE2 fails a repeated reference to an unset group, so the reference is taken only
  // under the condition that the group is set.
  void AppendBackReference(const std::string& condition, const std::string& reference) {
    out_ += "(?(" + condition + ")" + reference + ")";
  }

  // CharacterEscape and CharacterClassEscape after the backslash; inside a class \b and \- too.
  bool ParseCharacterEscape(ClassAtom& atom, bool inClass) {
    // Callers must have checked that a character follows the backslash; this read has no test of
    // its own.
    const char c = source_[pos_++];
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        atom.set = std::string("\\") + c;
        return true;
      case 's':
        atom.set = kSpaceSet;
        return true;
      case 'S':
        atom.negatedSpace = true;
        return true;
      case 'p':
      case 'P':
        return ParseProperty(c == 'P', atom);
      case 'f':
        atom.codePoint = 0x0C;
        return true;
      case 'n':
        atom.codePoint = 0x0A;
        return true;
      case 'r':
        atom.codePoint = 0x0D;
        return true;
      case 't':
        atom.codePoint = 0x09;
        return true;
      case 'v':
        atom.codePoint = 0x0B;
        return true;
      case 'c': {
        if (!Formats::IsAlpha(Peek())) return Fail("invalid control escape");
        // The remainder maps both cases of a letter to the same control character: 'J' is 74 and
        // 'j' is 106, and both leave 10, the line feed.
        atom.codePoint = static_cast<char32_t>(source_[pos_++] % 32);
        return true;
      }
      case '0':
        if (Formats::IsDigit(Peek())) return Fail("invalid decimal escape");
        atom.codePoint = 0;
        return true;
      case 'x':
        return ReadHex(2, atom.codePoint) || Fail("invalid hexadecimal escape");
      case 'u':
        return ReadUnicodeEscape(atom.codePoint);
      default:
        break;
    }
    if (std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos || (inClass && c == '-')) {
      atom.codePoint = static_cast<unsigned char>(c);
      return true;
    }
    if (inClass && c == 'b') {
      atom.codePoint = 0x08;
      return true;
    }
    // Steps back so that the reported offset is that of the refused character.
    --pos_;
    return Fail("invalid escape");
  }

  // Reads exactly `digits` hex digits. On failure pos_ does not move, though `value` may have been
  // overwritten, and no error is recorded; that is left to the caller.
  bool ReadHex(std::size_t digits, char32_t& value) {
    if (source_.size() - pos_ < digits) return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char h = source_[pos_ + i];
      if (!Formats::IsHexDigit(h)) return false;
      value = value * 16 + static_cast<char32_t>(Formats::IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    pos_ += digits;
    return true;
  }

  // \uHHHH (a surrogate pair of two such escapes is one code point) or \u{H...}.
  bool ReadUnicodeEscape(char32_t& value) {
    if (Accept('{')) {
      value = 0;
      const std::size_t start = pos_;
      while (Formats::IsHexDigit(Peek())) {
        char32_t digit = 0;
        ReadHex(1, digit);
        value = value * 16 + digit;
        // Checking after each digit also prevents overflow: the value was at most 0x10FFFF before
        // the step, so it cannot exceed 0x10FFFFF after it. Leading zeros may be of any number.
        if (value > kMaxCodePoint) return Fail("code point out of range");
      }
      if (pos_ == start || !Accept('}')) return Fail("invalid unicode escape");
      return true;
    }
    if (!ReadHex(4, value)) return Fail("invalid unicode escape");
    if (value >= 0xD800 && value <= 0xDBFF && source_.substr(pos_, 2) == "\\u") {
      const std::size_t save = pos_;
      pos_ += 2;
      char32_t low = 0;
      if (ReadHex(4, low) && low >= 0xDC00 && low <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      } else {
        // The second escape is not a low surrogate, so it is left to be parsed as a term or member
        // of its own, and the first stays a lone surrogate.
        pos_ = save;
      }
    }
    return true;
  }

  bool ParseProperty(bool negated, ClassAtom& atom) {
    if (!Accept('{')) return Fail("invalid property escape");
    const std::size_t start = pos_;
    while (IsPropertyNameChar(Peek()) || Peek() == '=') ++pos_;
    const std::string_view body = source_.substr(start, pos_ - start);
    if (!Accept('}')) return Fail("invalid property escape");
    std::string pcre;
    if (const std::size_t equals = body.find('='); equals != std::string_view::npos) {
      const std::string_view name = body.substr(0, equals);
      const std::string_view value = body.substr(equals + 1);
      if (value.empty() || value.find('=') != std::string_view::npos) return Fail("invalid property escape");
      if (name == "General_Category" || name == "gc") {
        const auto category = FindCategory(value);
        if (!category) return Fail("unknown property");
        pcre = *category;
      } else if ((name == "Script_Extensions" || name == "scx") && IsCommonOrInherited(value)) {
        return CommonOrInheritedExtensions(value, negated, atom);
      } else if (name == "Script" || name == "sc" || name == "Script_Extensions" || name == "scx") {
        pcre = name == "Script_Extensions" || name == "scx" ? "scx=" : "sc=";
        pcre += value;
      } else {
        return Fail("unknown property");
      }
    } else if (const auto category = FindCategory(body)) {
      pcre = *category;
    } else if (body == "Assigned") {
      pcre = "Cn";
      // "Assigned" is the opposite of Cn, so \p{Assigned} comes out as \P{Cn} and \P{Assigned} as
      // \p{Cn}.
      negated = !negated;
    } else if (IsBinaryProperty(body)) {
      pcre = body;
    } else {
      return Fail("unknown property");
    }
    atom.set = std::string(negated ? "\\P{" : "\\p{") + pcre + "}";
    return true;
  }

  static bool IsCommonOrInherited(std::string_view script) noexcept {
    return script == "Zyyy" || script == "Common" || script == "Zinh" || script == "Inherited" || script == "Qaai";
  }

  // PCRE2 counts every character of the Common or Inherited script as having that script among its
  // extensions, also U+0964 or U+0951 whose extensions name other scripts only; ICU's set follows the
  // Script_Extensions property itself.
  bool CommonOrInheritedExtensions(std::string_view script, bool negated, ClassAtom& atom) {
    const UScriptCode code = script == "Zyyy" || script == "Common" ? USCRIPT_COMMON : USCRIPT_INHERITED;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, decltype(&uset_close)> set(uset_openEmpty(), &uset_close);
    uset_applyIntPropertyValue(set.get(), UCHAR_SCRIPT_EXTENSIONS, code, &status);
    if (U_FAILURE(status)) return Fail("unknown property");
    if (negated) uset_complement(set.get());
    // Has to follow the complement, which would otherwise put the surrogates back. With them gone,
    // the ranges can be written without splitting.
    uset_removeRange(set.get(), 0xD800, 0xDFFF);
    for (int32_t i = 0, n = uset_getRangeCount(set.get()); i < n; ++i) {
      UChar32 first = 0;
      UChar32 last = 0;
      uset_getItem(set.get(), i, &first, &last, nullptr, 0, &status);
      AppendSimpleRange(atom.set, static_cast<char32_t>(first), static_cast<char32_t>(last));
    }
    atom.ranges = true;
    return true;
  }

  bool ParseClass() {
    ++pos_;
    const bool negated = Accept('^');
    std::string body;
    bool negatedSpace = false;
    // A ']' straight after the opening closes the class, so [] and [^] reach EmitClass with an
    // empty body.
    while (!Accept(']')) {
      if (AtEnd()) return Fail("missing terminating ] for character class");
      ClassAtom first;
      if (!ParseClassAtom(first)) return false;
      // A '-' forms a range only with a member after it. In [a-c-] the second one stands before
      // the bracket, so the next round reads it as a literal.
      if (Peek() == '-' && pos_ + 1 < source_.size() && source_[pos_ + 1] != ']') {
        ++pos_;
        ClassAtom last;
        if (!ParseClassAtom(last)) return false;
        if (first.IsSet() || last.IsSet()) return Fail("invalid character class range");
        if (last.codePoint < first.codePoint) return Fail("range out of order in character class");
        AppendRange(body, first.codePoint, last.codePoint);
      } else if (first.negatedSpace) {
        negatedSpace = true;
      } else if (first.set == "\\D") {
        for (const auto& range : kNonDigits) AppendRange(body, range.first, range.last);
      } else if (first.set == "\\W") {
        for (const auto& range : kNonWordCharacters) AppendRange(body, range.first, range.last);
      } else if (!first.set.empty() || first.ranges) {
        body += first.set;
      } else {
        // Written in hex like every single member, so a '[' or '^' in the class cannot take on a
        // meaning of its own, such as opening a POSIX class like [:alpha:].
        AppendRange(body, first.codePoint, first.codePoint);
      }
    }
    EmitClass(body, negated, negatedSpace);
    return true;
  }

  bool ParseClassAtom(ClassAtom& atom) {
    if (Accept('\\')) {
      if (AtEnd()) return Fail("\\ at end of pattern");
      return ParseCharacterEscape(atom, true);
    }
    atom.codePoint = Formats::NextCodePoint(source_, pos_);
    if (atom.codePoint == Formats::kInvalidCodePoint) return Fail("invalid UTF-8");
    return true;
  }

  // A class whose only member set is \S cannot say "not space" inside brackets, so it becomes an
  // alternation (or, negated, the spaces the other members leave).
  void EmitClass(const std::string& body, bool negated, bool negatedSpace) {
    if (!negatedSpace) {
      if (body.empty()) {
        out_ += negated ? kAnything : kNothing;
      } else {
        out_ += negated ? "[^" : "[";
        out_ += body;
        out_ += ']';
      }
      return;
    }
    const std::string spaces = "[" + std::string(kSpaceSet) + "]";
    const std::string nonSpaces = "[^" + std::string(kSpaceSet) + "]";
    if (body.empty()) {
      out_ += negated ? spaces : nonSpaces;
    } else if (negated) {
      // [^\S\n] becomes a lookahead that rules out \x{a}, followed by the space class, so a tab
      // matches and a line feed does not. The outer group makes a following quantifier apply to
      // the whole.
      out_ += "(?:(?![" + body + "])" + spaces + ")";
    } else {
      out_ += "(?:[" + body + "]|" + nonSpaces + ")";
    }
  }

  // Surrogates cannot occur in UTF-8 text, so they leave a class (and a lone one matches nothing).
  static void AppendRange(std::string& body, char32_t first, char32_t last) {
    // A range that touches the surrogates is cut around them: 0xD000-0xE0FF is written as
    // \x{d000}-\x{d7ff}\x{e000}-\x{e0ff}, and one lying wholly inside adds nothing.
    if (last < 0xD800 || first > 0xDFFF) {
      AppendSimpleRange(body, first, last);
      return;
    }
    if (first < 0xD800) AppendSimpleRange(body, first, 0xD7FF);
    if (last > 0xDFFF) AppendSimpleRange(body, 0xE000, last);
  }

  static void AppendSimpleRange(std::string& body, char32_t first, char32_t last) {
    AppendHex(body, first);
    if (last != first) {
      body += '-';
      AppendHex(body, last);
    }
  }

  void AppendLiteral(char32_t cp) {
    if (IsSurrogate(cp)) {
      out_ += kNothing;
    } else if (cp < 0x80 &&
               (Formats::IsAlpha(static_cast<char>(cp)) || Formats::IsDigit(static_cast<char>(cp)))) {
      out_ += static_cast<char>(cp);
    } else {
      AppendHex(out_, cp);
    }
  }

  std::string_view source_;
  std::size_t pos_ = 0;
  // Offset into out_, not into the source; npos while the current term has shown no quantifier.
  std::size_t quantifierAt_ = std::string::npos;
  std::string out_;
  std::string error_;
  std::uint64_t groupCount_ = 0;
  std::uint64_t maxBackReference_ = 0;
  std::unordered_map<std::string, std::size_t> nameIds_;
  std::unordered_set<std::string> definedNames_;
};

}  // namespace

// On success returns the PCRE2 pattern and leaves `error` untouched; on failure returns nullopt
// and sets `error` to a message with a byte offset. For example, ^\d+$ becomes ^\d+\z.
std::optional<std::string> TranslateEcmaPattern(std::string_view pattern, std::string& error) {
  return Translator(pattern).Run(error);
}

}  // namespace JsonSchema
