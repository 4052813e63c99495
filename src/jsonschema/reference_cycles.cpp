#include "jsonschema/reference_cycles.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "jsonschema/keywords.hpp"

namespace JsonSchema::Detail {
namespace {

using Edges = std::vector<std::vector<std::uint32_t>>;

/// Strongly connected components (Tarjan, with an explicit stack: reference chains may be long), numbered
/// so that a component's successors come before it.
struct Components {
  std::vector<std::uint32_t> of;
  std::uint32_t count = 0;
};

Components FindComponents(const Edges& edges) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  const auto n = static_cast<std::uint32_t>(edges.size());
  Components components{std::vector<std::uint32_t>(n, kNone), 0};
  std::vector<std::uint32_t> order(n, kNone), low(n);
  std::vector<std::uint32_t> open;
  std::vector<std::pair<std::uint32_t, std::size_t>> calls;
  std::uint32_t counter = 0;
  auto visit = [&](std::uint32_t node) {
    order[node] = low[node] = counter++;
    open.push_back(node);
    calls.emplace_back(node, 0);
  };
  for (std::uint32_t root = 0; root < n; ++root) {
    if (order[root] != kNone) continue;
    visit(root);
    while (!calls.empty()) {
      const std::uint32_t node = calls.back().first;
      if (std::size_t& next = calls.back().second; next < edges[node].size()) {
        const std::uint32_t successor = edges[node][next++];
        if (order[successor] == kNone) {
          visit(successor);
        } else if (components.of[successor] == kNone) {
          low[node] = std::min(low[node], order[successor]);
        }
        continue;
      }
      if (low[node] == order[node]) {
        std::uint32_t member;
        do {
          member = open.back();
          open.pop_back();
          components.of[member] = components.count;
        } while (member != node);
        ++components.count;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[node]);
    }
  }
  return components;
}

// A node whose whole work is one such reference (no "type", no resource of its own, nothing tracked).
void SetHop(Node& holder, const ReferenceKeyword& keyword) {
  if (holder.keywords.size() == 1 && !holder.type && !holder.resourceRoot && !holder.tracksProperties &&
      !holder.tracksItems)
    holder.hop = keyword.Target();
}

// Only nodes of the holder's resource, none of which tracks annotations: inside that resource each of them
// takes its hop or, at the end, evaluates its keywords, with no scope of its own.
Node::HopChain ChainFrom(const Node& holder) {
  auto inResource = [&](const Node& node) {
    return !node.constant && node.resource == holder.resource && !node.tracksProperties && !node.tracksItems;
  };
  Node::HopChain chain;
  const Node* node = &holder;
  for (; node->hop; node = node->hop) {
    if (!inResource(*node)) return {};
    chain.steps += 1 + static_cast<std::uint32_t>(node->keywords.size());
    ++chain.depth;
  }
  if (!inResource(*node)) return {};
  chain.end = node;
  chain.steps += 1 + static_cast<std::uint32_t>(node->keywords.size());
  ++chain.depth;
  return chain;
}

}  // namespace

void MarkReferencesThatMayRevisit(std::deque<Node>& nodes, const std::vector<HeldReference>& references) {
  std::unordered_map<const Node*, std::uint32_t> index;
  index.reserve(nodes.size());
  for (const Node& node : nodes) index.emplace(&node, static_cast<std::uint32_t>(index.size()));
  Edges edges(nodes.size());
  std::vector<const Node*> subschemas;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    subschemas.clear();
    for (const auto& keyword : nodes[i].keywords) keyword->AppendInPlaceSubschemas(subschemas);
    for (const Node* subschema : subschemas) edges[i].push_back(index.at(subschema));
  }
  const Components components = FindComponents(edges);
  std::vector<std::vector<std::uint32_t>> members(components.count);
  for (std::uint32_t node = 0; node < components.of.size(); ++node)
    members[components.of[node]].push_back(node);
  std::vector<bool> onCycle(components.count);
  std::vector<bool> reachesOpen(components.count);
  for (const auto& [holder, keyword] : references)
    if (!keyword->IsFixed()) reachesOpen[components.of[index.at(holder)]] = true;
  // Successors are numbered first, so one pass in component order carries "reaches an open reference" back.
  for (std::uint32_t component = 0; component < components.count; ++component) {
    for (std::uint32_t node : members[component]) {
      for (std::uint32_t successor : edges[node]) {
        const std::uint32_t next = components.of[successor];
        if (next == component) onCycle[component] = true;
        if (reachesOpen[next]) reachesOpen[component] = true;
      }
    }
  }
  for (const auto& [holder, keyword] : references) {
    if (!keyword->IsFixed()) continue;
    const std::uint32_t target = components.of[index.at(keyword->Target())];
    keyword->SetMayRevisit(onCycle[target] || reachesOpen[target]);
    if (!onCycle[target] && !reachesOpen[target]) SetHop(*holder, *keyword);
  }
  for (Node& node : nodes)
    if (node.hop) node.chain = ChainFrom(node);
}

}  // namespace JsonSchema::Detail
