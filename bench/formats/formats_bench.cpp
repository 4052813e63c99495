/*
 * Measures format checks and regular expression searches with Google Benchmark, next to a plain
 * byte hash as the floor. The checking and searching benchmarks step through a short fixed list of
 * texts with a running index, so a figure averages over accepted and rejected inputs. main passes
 * RunWithTargets pairs of benchmark names that repeat the registered function names, so a renamed
 * function must be renamed there too.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jsonschema/formats.hpp"
#include "jsonschema/regex.hpp"
#include "target_reporter.hpp"

namespace {

using JsonSchema::IsValidFormat;
using JsonSchema::Regex;

// The fourth text has no @ and the last has a quoted local part containing a space, so the mix
// goes beyond the plain form.
const std::vector<std::string> kEmails = {"joe.bloggs@example.com",
                                          "anna-maria.mueller+news@mail.example.org", "x@y.io",
                                          "not an email", "\"quoted local\"@example.com"};
// The third text names a day that does not exist and the last a 60th second, so the digits alone
// do not decide the outcome.
const std::vector<std::string> kDateTimes = {"2024-06-30T12:34:56Z", "1985-04-12T23:20:50.52+01:00",
                                             "2024-02-30T00:00:00Z", "1990-12-31T23:59:60-00:00"};

// One pass over the bytes of the same texts: what any validator must at least do.
void FloorHashBytes(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& text = kEmails[i++ % kEmails.size()];
    std::uint32_t hash = 2166136261u;
    // The cast keeps bytes above 127 from sign-extending into the upper bits; the unsigned product
    // wraps modulo 2^32.
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    benchmark::DoNotOptimize(hash);
  }
}
BENCHMARK(FloorHashBytes);

void FormatOver(benchmark::State& state, std::string_view format, const std::vector<std::string>& texts) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(IsValidFormat(format, texts[i++ % texts.size()]));
}

void FormatEmail(benchmark::State& state) {
  FormatOver(state, "email", kEmails);
}
BENCHMARK(FormatEmail);

void FormatDateTime(benchmark::State& state) {
  FormatOver(state, "date-time", kDateTimes);
}
BENCHMARK(FormatDateTime);

// The same check as a JIT-compiled pattern, for comparison with the hand-written parser.
void RegexEmailLike(benchmark::State& state) {
  // Compiled before the timed loop, so only the search is measured.
  const Regex regex(
      "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@"
      "[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$");
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(regex.Search(kEmails[i++ % kEmails.size()]));
}
BENCHMARK(RegexEmailLike);

void RegexSearchCode(benchmark::State& state) {
  // The anchors bind the whole text: "AB-12345" fails on its fifth digit, "ab-1234" on its first
  // letter.
  const Regex regex("^[A-Z]{2}-\\d{4}$");
  const std::vector<std::string> codes = {"AB-1234", "XY-0001", "ab-1234", "AB-12345"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(regex.Search(codes[i++ % codes.size()]));
}
BENCHMARK(RegexSearchCode);

void RegexCompile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Regex("^[A-Z]{2}-\\d{4}$"));
}
BENCHMARK(RegexCompile);

}  // namespace

int main(int argc, char** argv) {
  return RunWithTargets(argc, argv,
                        {{"FormatEmail", "FloorHashBytes", 60.0},
                         {"FormatDateTime", "FloorHashBytes", 30.0},
                         {"RegexSearchCode", "FloorHashBytes", 100.0}});
}
