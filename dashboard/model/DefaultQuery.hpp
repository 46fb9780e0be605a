#pragma once

#include "dashboard/model/ModelDescription.hpp"

namespace qddash {

// The keys of a model description's query that the description gives.
struct GivenQueryKeys {
    bool roots = false;
    bool leaves = false;
    bool artifacts = false;
    bool relationships = false;
};

// Fills in each key of `model.query` that `given` says is absent, so that a
// model without a query gets the hierarchy its relationships describe:
// - artifacts and relationships: all of them, in file order;
// - roots: the query's artifacts at the top of the hierarchy, the source of
//   some connected relationship of the query and the destination of none;
// - leaves: those at the bottom, the destination of some and the source of
//   none.
// Only connected relationships of the query count, from and to items too. An
// artifact that stands in none of them is outside the hierarchy and neither a
// root nor a leaf: a file artifact, which holds others through `parent`, or a
// function on its own. Where no artifact of the query stands in one, every
// artifact is a root and a leaf of its own.
void completeQuery(ModelDescription& model, const GivenQueryKeys& given);

} // namespace qddash
