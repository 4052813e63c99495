/*
 * Writes whole lines to the standard streams and colour sequences to standard output. Both paths
 * flush at once, so a colour set before a line reaches the terminal ahead of it.
 */
#include "platform/cli/console.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace Platform::Cli::Console {
namespace {

void WriteWhole(std::FILE* stream, std::string_view text) {
  // Text and newline share one buffer, so a single fwrite carries both.
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

void WriteControl(std::string_view sequence) {
  if (isatty(STDOUT_FILENO) == 0) return;
  std::fwrite(sequence.data(), 1, sequence.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void WriteLine(std::string_view text) {
  WriteWhole(stdout, text);
}

void WriteErrorLine(std::string_view text) {
  WriteWhole(stderr, text);
}

void ResetColor() {
  WriteControl("\x1b[39;49m");
}

void SetForegroundColor(ConsoleColor color) {
  switch (color) {
    case ConsoleColor::Red:
      WriteControl("\x1b[91m");
      break;
    case ConsoleColor::Green:
      WriteControl("\x1b[92m");
      break;
  }
}

}  // namespace Platform::Cli::Console
