#pragma once

#include <string_view>

namespace Platform::Cli {

enum class ConsoleColor { Red, Green };

/// Operator lines on the console. Each line is written and flushed in one piece, so that it never
/// mixes with log lines of other threads. Colours are shown only when standard output is a terminal.
namespace Console {
void WriteLine(std::string_view text);
void WriteErrorLine(std::string_view text);
void ResetColor();
void SetForegroundColor(ConsoleColor color);
}  // namespace Console

}  // namespace Platform::Cli
