#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform::Metrics {

/// A value that only goes up. Either updated by the program (`Add`) or read at scrape time from a callback.
class Counter {
 public:
  Counter() = default;
  explicit Counter(std::function<double()> read) : read_(std::move(read)) {}
  void Add(double amount = 1.0) noexcept;
  double Value() const;

 private:
  std::atomic<double> value_{0.0};
  std::function<double()> read_;
};

/// A value that goes up and down. Either set by the program or read at scrape time from a callback.
class Gauge {
 public:
  Gauge() = default;
  explicit Gauge(std::function<double()> read) : read_(std::move(read)) {}
  void Set(double value) noexcept { value_.store(value, std::memory_order_relaxed); }
  void Add(double amount) noexcept;
  double Value() const;

 private:
  std::atomic<double> value_{0.0};
  std::function<double()> read_;
};

/// Counts observations into fixed buckets (upper bounds, ascending) and keeps their sum.
class Histogram {
 public:
  explicit Histogram(std::span<const double> bounds);
  void Observe(double value) noexcept;

  struct Snapshot {
    std::vector<std::uint64_t> cumulativeCounts;  // one per bound, then the +Inf bucket
    double sum = 0.0;
  };
  Snapshot Read() const;
  std::span<const double> Bounds() const noexcept { return bounds_; }

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;
  std::atomic<double> sum_{0.0};
};

enum class MetricType { Counter, Gauge, Histogram };

/// The bucket bounds OpenTelemetry recommends for HTTP and database durations in seconds.
inline constexpr double kDurationSecondsBuckets[] = {0.005, 0.01, 0.025, 0.05, 0.075, 0.1, 0.25,
                                                     0.5,   0.75, 1.0,   2.5,  5.0,   7.5, 10.0};

/// All series of one metric name, one per combination of label values. Thread-safe; a series once
/// created lives as long as the family, so callers may keep the reference `WithLabels` returns.
template <class Metric>
class Family {
 public:
  Family(std::string name, std::string help, std::vector<std::string> labelNames,
         std::vector<double> bounds = {})
      : name_(std::move(name)), help_(std::move(help)), labelNames_(std::move(labelNames)),
        bounds_(std::move(bounds)) {}

  const std::string& Name() const noexcept { return name_; }
  const std::string& Help() const noexcept { return help_; }
  const std::vector<std::string>& LabelNames() const noexcept { return labelNames_; }

  /// The series of these label values (one per label name, in order), created on first use.
  /// Throws `ArgumentException` when the number of values differs from the number of label names.
  Metric& WithLabels(std::initializer_list<std::string_view> values) {
    return WithLabels(std::span<const std::string_view>(values.begin(), values.size()));
  }
  Metric& WithLabels(std::span<const std::string_view> values);

  /// A series whose value is read from `read` at scrape time (counters and gauges only).
  void AddCallback(std::initializer_list<std::string_view> values, std::function<double()> read);

  struct Series {
    std::vector<std::string> labelValues;
    const Metric* metric;
  };
  /// The series in creation order.
  std::vector<Series> Collect() const;

 private:
  struct Entry {
    std::vector<std::string> labelValues;
    std::unique_ptr<Metric> metric;
  };
  std::string Key(std::span<const std::string_view> values) const;
  template <class Make>
  Metric& Insert(std::span<const std::string_view> values, bool mustBeNew, Make make);

  std::string name_;
  std::string help_;
  std::vector<std::string> labelNames_;
  std::vector<double> bounds_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Metric*> index_;
  std::deque<Entry> entries_;
};

/// The metrics of one process (or one test), written in the Prometheus text exposition format.
/// Registering is thread-safe; families live as long as the registry.
class MetricRegistry {
 public:
  /// Throws `ArgumentException` when a metric of that name is already registered or the name or a
  /// label name is not a valid Prometheus name.
  Family<Counter>& AddCounter(std::string name, std::string help, std::vector<std::string> labelNames = {});
  Family<Gauge>& AddGauge(std::string name, std::string help, std::vector<std::string> labelNames = {});
  Family<Histogram>& AddHistogram(std::string name, std::string help, std::vector<std::string> labelNames,
                                  std::span<const double> bounds = kDurationSecondsBuckets);

  /// Every family in registration order, in text format 0.0.4. Callback series are read now.
  std::string WriteText() const;

 private:
  void Reserve(const std::string& name, const std::vector<std::string>& labelNames);

  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::deque<Family<Counter>> counters_;
  std::deque<Family<Gauge>> gauges_;
  std::deque<Family<Histogram>> histograms_;
  struct Registered {
    MetricType type;
    const void* family;
  };
  std::vector<Registered> order_;
};

/// The content type of the text exposition format.
inline constexpr std::string_view kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace Platform::Metrics
