/*
 * Keeps counters, gauges and histograms in families keyed by label values and writes them as
 * Prometheus text. Registering checks and reserves a name, stores the family in a deque and notes
 * its address in the order list. Updates touch only atomics; finding a series takes a shared lock,
 * and creating one an exclusive lock. A scrape copies the order list, then each family's series
 * list, and reads the values after those locks are released. This relies on families and metrics
 * keeping their addresses once created.
 */
#include "platform/metrics/metric_registry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/errors/exceptions.hpp"

namespace Platform::Metrics {

// Relaxed order is enough because no other data is published through the value. The atomic
// addition still loses no concurrent update.
void Counter::Add(double amount) noexcept { value_.fetch_add(amount, std::memory_order_relaxed); }

// A callback, when present, takes precedence over the stored value. It runs on the thread that
// asks.
double Counter::Value() const { return read_ ? read_() : value_.load(std::memory_order_relaxed); }

void Gauge::Add(double amount) noexcept { value_.fetch_add(amount, std::memory_order_relaxed); }

double Gauge::Value() const { return read_ ? read_() : value_.load(std::memory_order_relaxed); }

// There is one more counter than there are bounds, for values above the last bound.
Histogram::Histogram(std::span<const double> bounds)
    : bounds_(bounds.begin(), bounds.end()), counts_(new std::atomic<std::uint64_t>[bounds.size() + 1]) {
  // Sorting alone would let duplicates through: {1, 2, 2} is sorted but is rejected by the second
  // test. Empty bounds pass and leave just the +Inf bucket.
  if (!std::is_sorted(bounds_.begin(), bounds_.end()) ||
      std::adjacent_find(bounds_.begin(), bounds_.end()) != bounds_.end()) {
    throw ArgumentException("histogram bounds must be strictly ascending");
  }
  for (std::size_t i = 0; i <= bounds_.size(); ++i) counts_[i].store(0, std::memory_order_relaxed);
}

void Histogram::Observe(double value) noexcept {
  // Buckets are inclusive upper bounds, as Prometheus' "le" says.
  const auto bucket = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
  // With bounds {1, 5}, the value 1 goes to slot 0, 3 to slot 1 and 9 to the extra slot 2. Each
  // slot counts its own range alone; Read adds them up.
  counts_[bucket].fetch_add(1, std::memory_order_relaxed);
  sum_.fetch_add(value, std::memory_order_relaxed);
}

// Turns the per-bucket counts into running totals: 2, 1, 4 become 2, 3, 7, so the last entry is
// the number of observations. The loads are separate, so an observation made meanwhile may show up
// in the counts but not in the sum, or the reverse.
Histogram::Snapshot Histogram::Read() const {
  Snapshot snapshot;
  snapshot.cumulativeCounts.reserve(bounds_.size() + 1);
  std::uint64_t running = 0;
  for (std::size_t i = 0; i <= bounds_.size(); ++i) {
    running += counts_[i].load(std::memory_order_relaxed);
    snapshot.cumulativeCounts.push_back(running);
  }
  snapshot.sum = sum_.load(std::memory_order_relaxed);
  return snapshot;
}

// Builds the index key by ending each value with the byte 0xff, which does not occur in valid
// UTF-8. Without it {"ab", "c"} and {"a", "bc"} would share a key. The count check also protects
// AppendSample, which indexes names and values in parallel.
template <class Metric>
std::string Family<Metric>::Key(std::span<const std::string_view> values) const {
  if (values.size() != labelNames_.size()) {
    throw ArgumentException(fmt::format("metric {} takes {} label values, got {}", name_, labelNames_.size(),
                                        values.size()));
  }
  std::string key;
  for (const auto value : values) key.append(value).push_back('\xff');
  return key;
}

// Finds or creates a series under the exclusive lock. The lookup has to be done here even if the
// caller has just done one, because another thread may have got in between. `make` runs only when
// the key is absent, and `mustBeNew` turns an existing series into an error.
template <class Metric>
template <class Make>
Metric& Family<Metric>::Insert(std::span<const std::string_view> values, bool mustBeNew, Make make) {
  auto key = Key(values);
  std::unique_lock lock(mutex_);
  if (const auto found = index_.find(key); found != index_.end()) {
    if (mustBeNew) throw ArgumentException(fmt::format("metric {} already has a series for these labels", name_));
    return *found->second;
  }
  // The entry owns the metric through a pointer, so the address kept in the index and handed to
  // callers stays valid as the deque grows.
  auto& entry = entries_.emplace_back(Entry{{values.begin(), values.end()}, make()});
  index_.emplace(std::move(key), entry.metric.get());
  return *entry.metric;
}

template <class Metric>
Metric& Family<Metric>::WithLabels(std::span<const std::string_view> values) {
  {
    const auto key = Key(values);
    // The block ends this shared lock before Insert takes the exclusive one. A shared_mutex cannot
    // be upgraded, so holding both would deadlock.
    std::shared_lock lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) return *found->second;
  }
  // Another thread may insert the same series meanwhile; Insert then returns that one.
  return Insert(values, false, [this] {
    // Every histogram of a family gets the same bounds, which the family stores for this purpose.
    if constexpr (std::is_same_v<Metric, Histogram>) {
      return std::make_unique<Histogram>(std::span<const double>(bounds_));
    } else {
      return std::make_unique<Metric>();
    }
  });
}

template <class Metric>
void Family<Metric>::AddCallback(std::initializer_list<std::string_view> values, std::function<double()> read) {
  // Decided at compile time, because Histogram has no constructor that takes a callback and the
  // other branch would not compile for it.
  if constexpr (std::is_same_v<Metric, Histogram>) {
    throw NotSupportedException("a histogram cannot be read from a callback");
  } else {
    // Capturing `read` by reference is enough, as Insert calls the lambda before it returns or not
    // at all.
    Insert(std::span<const std::string_view>(values.begin(), values.size()), true,
           [&read] { return std::make_unique<Metric>(std::move(read)); });
  }
}

// Copies the label values but hands out plain pointers to the metrics, so callers can read values,
// and run callbacks, without holding the lock.
template <class Metric>
std::vector<typename Family<Metric>::Series> Family<Metric>::Collect() const {
  std::shared_lock lock(mutex_);
  std::vector<Series> series;
  series.reserve(entries_.size());
  for (const auto& entry : entries_) series.push_back({entry.labelValues, entry.metric.get()});
  return series;
}

// The member templates are defined in this source file, so these instantiations are what other
// files link against. A new metric type needs its own line here.
template class Family<Counter>;
template class Family<Gauge>;
template class Family<Histogram>;

namespace {

// Accepts ASCII letters, underscores and, except in first place, digits: "http2" passes, "2xx"
// does not. Colons are allowed for metric names but not for labels.
bool IsValidName(std::string_view name, bool allowColon) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (allowColon && c == ':');
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Spells the special values the way Prometheus expects; fmt would write "nan" and "inf".
std::string FormatValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return fmt::format("{}", value);
}

// A raw newline would end the line early, so it is escaped everywhere. Quotes need escaping only
// in label values, which are themselves quoted.
void AppendEscaped(std::string& out, std::string_view text, bool escapeQuote) {
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && escapeQuote) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
}

void AppendHeader(std::string& out, std::string_view name, std::string_view help, std::string_view type) {
  out.append("# HELP ").append(name).push_back(' ');
  AppendEscaped(out, help, false);
  out.append("\n# TYPE ").append(name).push_back(' ');
  out.append(type).push_back('\n');
}

// Prometheus treats a label with an empty value as absent, so such labels are left out.
void AppendSample(std::string& out, std::string_view name, std::string_view suffix,
                  const std::vector<std::string>& labelNames, const std::vector<std::string>& labelValues,
                  std::string_view le, double value) {
  out.append(name).append(suffix);
  // Tracks whether the brace has been opened. The first label written puts '{' before itself and
  // later ones ',', so a sample whose labels are all left out gets no braces at all.
  bool open = false;
  const auto separator = [&] {
    out.push_back(open ? ',' : '{');
    open = true;
  };
  for (std::size_t i = 0; i < labelNames.size(); ++i) {
    if (labelValues[i].empty()) continue;
    separator();
    out.append(labelNames[i]).append("=\"");
    AppendEscaped(out, labelValues[i], true);
    out.push_back('"');
  }
  if (!le.empty()) {
    separator();
    out.append("le=\"").append(le).push_back('"');
  }
  if (open) out.push_back('}');
  out.push_back(' ');
  out.append(FormatValue(value)).push_back('\n');
}

template <class Metric>
void AppendScalarFamily(std::string& out, const Family<Metric>& family, std::string_view type) {
  AppendHeader(out, family.Name(), family.Help(), type);
  for (const auto& series : family.Collect()) {
    AppendSample(out, family.Name(), {}, family.LabelNames(), series.labelValues, {}, series.metric->Value());
  }
}

// Writes all lines of a series from one snapshot, so `_count` equals the +Inf bucket even while
// other threads keep observing.
void AppendHistogramFamily(std::string& out, const Family<Histogram>& family) {
  AppendHeader(out, family.Name(), family.Help(), "histogram");
  for (const auto& series : family.Collect()) {
    const auto snapshot = series.metric->Read();
    const auto bounds = series.metric->Bounds();
    for (std::size_t i = 0; i <= bounds.size(); ++i) {
      const auto le = i < bounds.size() ? FormatValue(bounds[i]) : std::string("+Inf");
      AppendSample(out, family.Name(), "_bucket", family.LabelNames(), series.labelValues, le,
                   static_cast<double>(snapshot.cumulativeCounts[i]));
    }
    AppendSample(out, family.Name(), "_sum", family.LabelNames(), series.labelValues, {}, snapshot.sum);
    AppendSample(out, family.Name(), "_count", family.LabelNames(), series.labelValues, {},
                 static_cast<double>(snapshot.cumulativeCounts.back()));
  }
}

}  // namespace

// The caller must hold `mutex_`. All checks come before the name is stored, so a rejected
// registration leaves the registry unchanged. The label "le" is refused because histogram buckets
// write it themselves.
void MetricRegistry::Reserve(const std::string& name, const std::vector<std::string>& labelNames) {
  if (!IsValidName(name, true)) throw ArgumentException(fmt::format("invalid metric name '{}'", name));
  for (const auto& label : labelNames) {
    if (!IsValidName(label, false) || label.starts_with("__") || label == "le") {
      throw ArgumentException(fmt::format("invalid label name '{}' of metric {}", label, name));
    }
  }
  if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
    throw ArgumentException(fmt::format("metric {} is already registered", name));
  }
  names_.push_back(name);
}

Family<Counter>& MetricRegistry::AddCounter(std::string name, std::string help,
                                            std::vector<std::string> labelNames) {
  std::lock_guard lock(mutex_);
  Reserve(name, labelNames);
  // Must follow Reserve, which still needs the name and labels that are moved away here.
  auto& family = counters_.emplace_back(std::move(name), std::move(help), std::move(labelNames));
  // A deque does not move its elements when it grows at the end, so this address stays good.
  order_.push_back({MetricType::Counter, &family});
  return family;
}

Family<Gauge>& MetricRegistry::AddGauge(std::string name, std::string help, std::vector<std::string> labelNames) {
  std::lock_guard lock(mutex_);
  Reserve(name, labelNames);
  auto& family = gauges_.emplace_back(std::move(name), std::move(help), std::move(labelNames));
  order_.push_back({MetricType::Gauge, &family});
  return family;
}

Family<Histogram>& MetricRegistry::AddHistogram(std::string name, std::string help,
                                                std::vector<std::string> labelNames,
                                                std::span<const double> bounds) {
  // Built only to validate the bounds before the name is reserved. Otherwise bad bounds would
  // first throw when a series is created, with the name already taken.
  Histogram check(bounds);
  std::lock_guard lock(mutex_);
  Reserve(name, labelNames);
  auto& family = histograms_.emplace_back(std::move(name), std::move(help), std::move(labelNames),
                                          std::vector<double>(bounds.begin(), bounds.end()));
  order_.push_back({MetricType::Histogram, &family});
  return family;
}

// Holds the registry lock just long enough to copy the list, so slow callbacks do not block
// registration. A family added during the scrape appears in the next one.
std::string MetricRegistry::WriteText() const {
  std::vector<Registered> order;
  {
    std::lock_guard lock(mutex_);
    order = order_;
  }
  std::string out;
  for (const auto& registered : order) {
    switch (registered.type) {
      case MetricType::Counter:
        // The family is stored as an untyped pointer, so the cast is right only while the type tag
        // matches what was registered.
        AppendScalarFamily(out, *static_cast<const Family<Counter>*>(registered.family), "counter");
        break;
      case MetricType::Gauge:
        AppendScalarFamily(out, *static_cast<const Family<Gauge>*>(registered.family), "gauge");
        break;
      case MetricType::Histogram:
        AppendHistogramFamily(out, *static_cast<const Family<Histogram>*>(registered.family));
        break;
    }
  }
  return out;
}

}  // namespace Platform::Metrics
