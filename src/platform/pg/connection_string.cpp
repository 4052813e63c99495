/*
 * Turns connection string text into typed settings, and those settings back into text or into
 * keyword pairs for libpq. Parse drives a Reader over the text, FindKey maps the key it reads to a
 * Key, and Set checks the value and stores it twice: as a typed member and as display text in
 * given_. Render walks given_ alone, so defaults stay out of it, while LibpqKeywords reads the
 * typed members, defaults included. Malformed text, unknown keys and rejected values end in an
 * ArgumentException, so Parse returns no half-filled object.
 */
#include "platform/pg/connection_string.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/errors/exceptions.hpp"
#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Pg {
namespace {

using Key = ConnectionString::Key;

struct KeyName {
  std::string_view Name;
  // The type is qualified because the member itself is named Key, which would clash with the alias
  // inside this struct.
  ConnectionString::Key Key;
};

// The first name of each key is the one it renders as.
constexpr std::array kKeyNames{
    KeyName{"Host", Key::Host},
    KeyName{"Server", Key::Host},
    KeyName{"Port", Key::Port},
    KeyName{"Database", Key::Database},
    KeyName{"DB", Key::Database},
    KeyName{"Username", Key::Username},
    KeyName{"User ID", Key::Username},
    KeyName{"UserID", Key::Username},
    KeyName{"User", Key::Username},
    KeyName{"User Name", Key::Username},
    KeyName{"Password", Key::Password},
    KeyName{"PSW", Key::Password},
    KeyName{"PWD", Key::Password},
    KeyName{"SSL Mode", Key::SslMode},
    KeyName{"SslMode", Key::SslMode},
    KeyName{"Timeout", Key::Timeout},
    KeyName{"Command Timeout", Key::CommandTimeout},
    KeyName{"CommandTimeout", Key::CommandTimeout},
    KeyName{"Maximum Pool Size", Key::MaximumPoolSize},
    KeyName{"Max Pool Size", Key::MaximumPoolSize},
    KeyName{"MaxPoolSize", Key::MaximumPoolSize},
    KeyName{"Minimum Pool Size", Key::MinimumPoolSize},
    KeyName{"Min Pool Size", Key::MinimumPoolSize},
    KeyName{"MinPoolSize", Key::MinimumPoolSize},
    KeyName{"Connection Idle Lifetime", Key::ConnectionIdleLifetime},
    KeyName{"ConnectionIdleLifetime", Key::ConnectionIdleLifetime},
};

struct SslModeName {
  std::string_view Name;
  std::string_view Libpq;
  Pg::SslMode Mode;
};

// Parsing accepts both spellings of a mode; Render writes the first and LibpqKeywords sends the
// second.
constexpr std::array kSslModes{
    SslModeName{"Disable", "disable", SslMode::Disable},  SslModeName{"Allow", "allow", SslMode::Allow},
    SslModeName{"Prefer", "prefer", SslMode::Prefer},     SslModeName{"Require", "require", SslMode::Require},
    SslModeName{"VerifyCA", "verify-ca", SslMode::VerifyCA},
    SslModeName{"VerifyFull", "verify-full", SslMode::VerifyFull},
};

std::string_view CanonicalName(Key key) {
  for (const auto& name : kKeyNames) {
    if (name.Key == key) return name.Name;
  }
  // Not reached while every Key has a row in kKeyNames. A Key without one would render as
  // "=value", which ReadKey rejects for its empty name.
  return {};
}

// Only letter case is ignored. Inner spaces count, which is why "Max Pool Size" and "MaxPoolSize"
// are separate rows.
Key FindKey(std::string_view keyText) {
  for (const auto& name : kKeyNames) {
    if (Text::EqualsIgnoreAsciiCase(name.Name, keyText)) return name.Key;
  }
  throw ArgumentException("unknown connection string key '" + std::string(keyText) + "'");
}

[[noreturn]] void ThrowBadValue(std::string_view keyText, std::string_view value, std::string_view expected) {
  throw ArgumentException("Invalid value '" + std::string(value) + "' for connection string key '" +
                          std::string(keyText) + "': " + std::string(expected));
}

// Both bounds are inclusive. Text that is no integer and a number out of range give the same
// message, under the key as the user spelled it.
int ParseInteger(std::string_view keyText, std::string_view value, int minimum, int maximum) {
  const auto result = Text::TryParseNumber<int>(Text::Trim(value));
  if (!result || *result < minimum || *result > maximum) {
    ThrowBadValue(keyText, value,
                  "expected an integer from " + std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return *result;
}

// The reference points into kSslModes, which lives as long as the program, so callers may keep it.
const SslModeName& FindSslMode(std::string_view keyText, std::string_view value) {
  for (const auto& mode : kSslModes) {
    if (Text::EqualsIgnoreAsciiCase(mode.Name, Text::Trim(value)) || Text::EqualsIgnoreAsciiCase(mode.Libpq, Text::Trim(value))) return mode;
  }
  ThrowBadValue(keyText, value, "expected Disable, Allow, Prefer, Require, VerifyCA or VerifyFull");
}

/// A value is read up to the next unquoted ';'. A value that starts with a quote runs to the
/// matching quote; a doubled quote inside stands for one.
struct Reader {
  // This member doesn't hide the Text namespace in calls such as Text::Trim, because lookup of a
  // name before :: ignores data members.
  std::string_view Text;
  size_t Position = 0;

  // Reports where Position stands: the start of the key for a bad key, the stray character after a
  // closing quote, or the text's length for a quote left open.
  [[noreturn]] void Fail() const {
    throw ArgumentException("connection string malformed at index " + std::to_string(Position));
  }

  void SkipSpaces() {
    while (Position < Text.size() && Text::IsWhiteSpace(Text[Position])) ++Position;
  }

  bool AtEnd() const { return Position >= Text.size(); }

  std::string_view ReadKey() {
    auto start = Position;
    auto equals = Text.find('=', Position);
    auto semicolon = Text.find(';', Position);
    // With no ';' left, semicolon is npos, the largest value, so the comparison is false. In
    // "Host;Port=1" the ';' at 4 comes before the '=' at 9, so "Host" is refused as a key without
    // a value.
    if (equals == std::string_view::npos || semicolon < equals) Fail();
    auto key = Text::Trim(Text.substr(start, equals - start));
    if (key.empty()) Fail();
    Position = equals + 1;
    return key;
  }

  // Leaves Position on the ';' or at the end; Parse skips the separator. Quotes are special only
  // as the first character, so a"b is read as it stands.
  std::string ReadValue() {
    SkipSpaces();
    if (!AtEnd() && (Text[Position] == '"' || Text[Position] == '\'')) return ReadQuoted();
    auto semicolon = Text.find(';', Position);
    auto end = semicolon == std::string_view::npos ? Text.size() : semicolon;
    auto value = Text::Trim(Text.substr(Position, end - Position));
    Position = end;
    return std::string(value);
  }

  std::string ReadQuoted() {
    char quote = Text[Position++];
    std::string value;
    for (;;) {
      if (AtEnd()) Fail();
      char c = Text[Position++];
      if (c != quote) {
        // A quote followed by another is data: 'it''s' gives it's. A quote followed by anything
        // else closes the value.
        value.push_back(c);
      } else if (Position < Text.size() && Text[Position] == quote) {
        value.push_back(quote);
        ++Position;
      } else {
        break;
      }
    }
    SkipSpaces();
    if (!AtEnd() && Text[Position] != ';') Fail();
    return value;
  }
};

bool NeedsQuoting(std::string_view value) {
  // Also keeps front() and back() from being called on an empty view. An empty value renders as
  // "Key=" and parses back as empty.
  if (value.empty()) return false;
  return value.find_first_of(";'\"") != std::string_view::npos || Text::IsWhiteSpace(value.front()) || Text::IsWhiteSpace(value.back());
}

std::string Quote(std::string_view value) {
  // Double quotes are preferred, and single ones are used if the value contains a double quote.
  // Doubling therefore happens only when both kinds occur: a"b'c becomes 'a"b''c'.
  char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
  std::string result(1, quote);
  for (char c : value) {
    result.push_back(c);
    if (c == quote) result.push_back(c);
  }
  result.push_back(quote);
  return result;
}

}  // namespace

ConnectionString ConnectionString::Parse(std::string_view text) {
  ConnectionString result;
  Reader reader{text};
  for (;;) {
    reader.SkipSpaces();
    // Empty segments are allowed, so ";;Host=a;" parses like "Host=a", and blank text yields the
    // defaults.
    while (!reader.AtEnd() && text[reader.Position] == ';') {
      ++reader.Position;
      reader.SkipSpaces();
    }
    if (reader.AtEnd()) break;
    auto keyText = reader.ReadKey();
    auto key = FindKey(keyText);
    result.Set(key, keyText, reader.ReadValue());
  }
  // Checked after the loop because the two keys may come in either order. A minimum of 200 given
  // alone fails too, since the maximum stays at its default of 100.
  if (result.minimumPoolSize_ > result.maximumPoolSize_) {
    throw ArgumentException("Connection string key 'Minimum Pool Size' (" + std::to_string(result.minimumPoolSize_) +
                            ") is above 'Maximum Pool Size' (" + std::to_string(result.maximumPoolSize_) + ")");
  }
  return result;
}

void ConnectionString::Set(Key key, std::string_view keyText, std::string value) {
  constexpr int kMaxInt = 2147483647;
  // Text settings render as read; numbers and the SSL mode are replaced below by their normalized
  // form, so "verify-full" renders as "VerifyFull".
  std::string rendered = value;
  switch (key) {
    case Key::Host:
      host_ = value;
      break;
    case Key::Port:
      port_ = ParseInteger(keyText, value, 1, 65535);
      rendered = std::to_string(port_);
      break;
    case Key::Database:
      database_ = value;
      break;
    case Key::Username:
      username_ = value;
      break;
    case Key::Password:
      password_ = value;
      break;
    case Key::SslMode: {
      const auto& mode = FindSslMode(keyText, value);
      sslMode_ = mode.Mode;
      rendered = std::string(mode.Name);
      break;
    }
    case Key::Timeout:
      timeout_ = std::chrono::seconds(ParseInteger(keyText, value, 0, 1024));
      rendered = std::to_string(timeout_.count());
      break;
    case Key::CommandTimeout:
      commandTimeout_ = std::chrono::seconds(ParseInteger(keyText, value, 0, kMaxInt));
      rendered = std::to_string(commandTimeout_.count());
      break;
    case Key::MaximumPoolSize:
      maximumPoolSize_ = ParseInteger(keyText, value, 1, 1024);
      rendered = std::to_string(maximumPoolSize_);
      break;
    case Key::MinimumPoolSize:
      minimumPoolSize_ = ParseInteger(keyText, value, 0, 1024);
      rendered = std::to_string(minimumPoolSize_);
      break;
    case Key::ConnectionIdleLifetime:
      connectionIdleLifetime_ = std::chrono::seconds(ParseInteger(keyText, value, 0, kMaxInt));
      rendered = std::to_string(connectionIdleLifetime_.count());
      break;
  }
  // A repeated key, even under a synonym, takes the last value but keeps its first place:
  // "Host=a;Port=1;Server=b" renders as "Host=b;Port=1". The order matters beyond display, because
  // the defaulted operator== compares given_ as well.
  auto existing = std::find_if(given_.begin(), given_.end(), [key](const auto& entry) { return entry.first == key; });
  if (existing != given_.end()) {
    existing->second = std::move(rendered);
  } else {
    given_.emplace_back(key, std::move(rendered));
  }
}

std::string ConnectionString::Render(bool maskPassword) const {
  std::string result;
  for (const auto& [key, value] : given_) {
    if (!result.empty()) result.push_back(';');
    result += CanonicalName(key);
    result.push_back('=');
    // The mask has a fixed length, so it doesn't reveal the password's. An empty password stays
    // visible as "Password=".
    if (key == Key::Password && maskPassword && !value.empty()) {
      result += "****";
    } else {
      result += NeedsQuoting(value) ? Quote(value) : value;
    }
  }
  return result;
}

std::vector<std::pair<std::string, std::string>> ConnectionString::LibpqKeywords() const {
  std::vector<std::pair<std::string, std::string>> keywords;
  // Empty text settings are left out so that libpq applies its own defaults, which makes "Host="
  // equivalent here to giving no host.
  if (!host_.empty()) keywords.emplace_back("host", host_);
  keywords.emplace_back("port", std::to_string(port_));
  if (!database_.empty()) keywords.emplace_back("dbname", database_);
  if (!username_.empty()) keywords.emplace_back("user", username_);
  if (!password_.empty()) keywords.emplace_back("password", password_);
  for (const auto& mode : kSslModes) {
    if (mode.Mode == sslMode_) keywords.emplace_back("sslmode", std::string(mode.Libpq));
  }
  keywords.emplace_back("client_encoding", "UTF8");
  return keywords;
}

}  // namespace Platform::Pg
