#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace Platform::Logging {

/// Writes `time` in local time with its UTC offset, following a date-and-time format: the custom
/// specifiers (yyyy, MM, dd, HH, hh, mm, ss, f to fffffff, F to FFFFFFF, tt, zzz, K, quoted literals, '\'
/// escapes, ...) or the standard forms "o"/"O" (round trip) and "s" (sortable). An empty format gives
/// "MM/dd/yyyy HH:mm:ss zzz".
void FormatTimestamp(std::chrono::system_clock::time_point time, std::string_view format, std::string& out);

/// `time` in UTC as "yyyy-MM-ddTHH:mm:ss.fffffffZ".
void FormatUtcRoundTrip(std::chrono::system_clock::time_point time, std::string& out);

}  // namespace Platform::Logging
