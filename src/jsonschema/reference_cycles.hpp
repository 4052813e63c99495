#pragma once

#include <deque>
#include <vector>

#include "jsonschema/compiled.hpp"

namespace JsonSchema::Detail {

class ReferenceKeyword;

/// A reference keyword with the node that holds it.
struct HeldReference {
  Node* holder;
  ReferenceKeyword* keyword;
};

/// Tells each reference of one document whether following it could come back to its target at the same
/// instance location: when the target lies on a cycle of subschemas applied in place, or reaches a
/// reference whose target is known only at evaluation (in the registry, or chosen by the dynamic scope).
/// Every other reference is a plain hop that needs no cycle check, and a node that holds nothing else
/// becomes a hop to its target.
void MarkReferencesThatMayRevisit(std::deque<Node>& nodes, const std::vector<HeldReference>& references);

}  // namespace JsonSchema::Detail
