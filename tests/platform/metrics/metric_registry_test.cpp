/*
 * Checks the metrics registry through the text it writes and the exceptions it throws, then the
 * process figures that are registered on top of it. Each test builds its own registry, adds
 * families and updates their series through WithLabels or a callback. The format tests compare
 * WriteText with the complete expected string, so a change in order, spacing or escaping fails
 * them. The process test instead picks single samples out of the text, because their values differ
 * from run to run.
 */
#include "platform/metrics/metric_registry.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/errors/exceptions.hpp"
#include "platform/metrics/process_metrics.hpp"

namespace {

using namespace Platform::Metrics;

TEST(MetricRegistry, WritesFamiliesInRegistrationOrderInTextFormat) {
  MetricRegistry registry;
  auto& requests = registry.AddCounter("requests_total", "Requests served.", {"method", "code"});
  auto& pool = registry.AddGauge("pool_connections", "Connections by state.", {"state"});
  // This family is registered last but set first, and it still comes last in the text. With no
  // label names it takes an empty value list and is written without braces.
  registry.AddGauge("temperature", "No labels.").WithLabels({}).Set(-2.5);
  requests.WithLabels({"GET", "200"}).Add();
  // The same label values lead back to the same series, so 1 + 2 is written as one line with 3.
  requests.WithLabels({"GET", "200"}).Add(2);
  requests.WithLabels({"POST", "500"}).Add();
  int idle = 3;
  // The callback holds a reference to idle, so idle must live until the last WriteText.
  pool.AddCallback({"idle"}, [&idle] { return idle; });
  idle = 4;  // read at scrape time, not at registration
  EXPECT_EQ(registry.WriteText(),
            "# HELP requests_total Requests served.\n"
            "# TYPE requests_total counter\n"
            "requests_total{method=\"GET\",code=\"200\"} 3\n"
            "requests_total{method=\"POST\",code=\"500\"} 1\n"
            "# HELP pool_connections Connections by state.\n"
            "# TYPE pool_connections gauge\n"
            "pool_connections{state=\"idle\"} 4\n"
            "# HELP temperature No labels.\n"
            "# TYPE temperature gauge\n"
            "temperature -2.5\n");
}

TEST(MetricRegistry, HistogramBucketsAreCumulativeAndInclusive) {
  MetricRegistry registry;
  const double bounds[] = {0.1, 1};
  auto& family = registry.AddHistogram("latency_seconds", "Latency.", {"route"}, bounds);
  auto& series = family.WithLabels({"/a"});
  // The bound 0.1 takes in 0.05 and 0.1 itself, giving 2; 0.5 raises the bucket for 1 to 3; 2.0 is
  // counted only under +Inf, giving 4. The sum is 0.05 + 0.1 + 0.5 + 2.0 = 2.65.
  for (const double value : {0.05, 0.1, 0.5, 2.0}) series.Observe(value);
  EXPECT_EQ(registry.WriteText(),
            "# HELP latency_seconds Latency.\n"
            "# TYPE latency_seconds histogram\n"
            "latency_seconds_bucket{route=\"/a\",le=\"0.1\"} 2\n"
            "latency_seconds_bucket{route=\"/a\",le=\"1\"} 3\n"
            "latency_seconds_bucket{route=\"/a\",le=\"+Inf\"} 4\n"
            "latency_seconds_sum{route=\"/a\"} 2.65\n"
            "latency_seconds_count{route=\"/a\"} 4\n");
}

TEST(MetricRegistry, EscapesLabelValuesAndHelpAndLeavesEmptyLabelsOut) {
  MetricRegistry registry;
  // Help text escapes the line break and the backslash but keeps its quotes, while a label value
  // escapes all three. Label b has an empty value, which Prometheus treats like a missing label,
  // so it is not written.
  registry.AddCounter("odd_total", "Line one\nback\\slash \"quoted\"", {"a", "b"})
      .WithLabels({"x\"y\\z\nw", ""})
      .Add();
  EXPECT_EQ(registry.WriteText(),
            "# HELP odd_total Line one\\nback\\\\slash \"quoted\"\n"
            "# TYPE odd_total counter\n"
            "odd_total{a=\"x\\\"y\\\\z\\nw\"} 1\n");
}

TEST(MetricRegistry, RefusesWhatPrometheusCannotRead) {
  MetricRegistry registry;
  registry.AddCounter("taken_total", "");
  // A name is taken across kinds: a gauge may not reuse the name of a counter.
  EXPECT_THROW(registry.AddGauge("taken_total", ""), Platform::ArgumentException);
  for (const char* name : {"", "1abc", "has-dash", "has space"}) {
    EXPECT_THROW(registry.AddGauge(name, ""), Platform::ArgumentException) << name;
  }
  for (const char* label : {"le", "__reserved", "a:b", "9"}) {
    // The first character of the label makes each family name different, such as labelled_l and
    // labelled_a, so a throw cannot come from a name that is already taken.
    EXPECT_THROW(registry.AddGauge(std::string("labelled_") + label[0], "", {label}), Platform::ArgumentException)
        << label;
  }
  auto& family = registry.AddCounter("two_labels_total", "", {"a", "b"});
  EXPECT_THROW(family.WithLabels({"only one"}), Platform::ArgumentException);
  family.AddCallback({"x", "y"}, [] { return 1.0; });
  // A second callback for the same label values is refused rather than replacing the first.
  EXPECT_THROW(family.AddCallback({"x", "y"}, [] { return 2.0; }), Platform::ArgumentException);
  const double unsorted[] = {1, 0.5};
  EXPECT_THROW(registry.AddHistogram("h", "", {}, unsorted), Platform::ArgumentException);
}

TEST(MetricRegistry, ConcurrentUpdatesAreAllCounted) {
  MetricRegistry registry;
  auto& counter = registry.AddCounter("hits_total", "", {"worker"});
  auto& histogram = registry.AddHistogram("spent_seconds", "", {"worker"});
  constexpr int kThreads = 8, kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the threads run. The rest is captured by
    // reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Four threads share "even" and four share "odd", so both the lookup of a series and its
        // update are contended. Together they must reach 8 * 20000 = 160000.
        counter.WithLabels({t % 2 == 0 ? "even" : "odd"}).Add();
        histogram.WithLabels({"all"}).Observe(0.001);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.WithLabels({"even"}).Value() + counter.WithLabels({"odd"}).Value(), kThreads * kEach);
  // The last cumulative count covers all observations, whatever the default bounds are.
  EXPECT_EQ(histogram.WithLabels({"all"}).Read().cumulativeCounts.back(), static_cast<std::uint64_t>(kThreads * kEach));
}

// Finds a sample without labels by its whole name at the start of a line, so "# HELP" and "# TYPE"
// lines do not match. The 2 added to the name's length skips the line break and the space. A
// missing sample gives -1, which lies below each lower bound tested with it.
double SampleValue(const std::string& text, const std::string& name) {
  const auto at = text.find("\n" + name + " ");
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(at + name.size() + 2));
}

TEST(ProcessMetrics, ReportsPlausibleFiguresOfThisProcess) {
  MetricRegistry registry;
  AddProcessMetrics(registry);
  const auto text = registry.WriteText();
  EXPECT_NE(text.find("# TYPE process_cpu_seconds_total counter"), std::string::npos);
  EXPECT_GE(SampleValue(text, "process_cpu_seconds_total"), 0.0);
  EXPECT_GT(SampleValue(text, "process_resident_memory_bytes"), 1e5);
  EXPECT_GT(SampleValue(text, "process_virtual_memory_bytes"), SampleValue(text, "process_resident_memory_bytes"));
  EXPECT_GE(SampleValue(text, "process_threads"), 1.0);
  EXPECT_GE(SampleValue(text, "process_open_fds"), 3.0);
  const auto start = SampleValue(text, "process_start_time_seconds");
  const auto now = static_cast<double>(std::time(nullptr));
  // The start time is in Unix seconds. The window expects the test program to have run for less
  // than an hour, and the extra second above leaves room for time() giving whole seconds.
  EXPECT_GT(start, now - 3600);
  EXPECT_LE(start, now + 1);
}

}  // namespace
