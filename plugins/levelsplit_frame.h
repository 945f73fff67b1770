// The frame of the five layer split searches: [thresholds, impurities,
// childvalues] = f(sorted values, sorted points, targets, node numbers,
// feature numbers, node state). They differ in how many feature columns a
// call takes (one, or one per row of the feature numbers), in the number of
// outputs (one, or the rows of the sums cell) and in the search itself.
//
// Nothing is checked by the searches' own contract, so every refusal here is
// ours: the count and classes of the arguments, the node state's cells, and
// sizes too small for what would be read. Index values (feature, point and
// node numbers) and node counts are checked by the search as it reads them.
#pragma once

#include "frame.h"
#include "split.h"

#include <algorithm>
#include <cstdint>

using LayerSearch = gw::Status (*)(const layers::Layer&, const layers::Splits&);

enum class Columns { one, per_feature_number };
enum class Outputs { one, per_sums_row };

// The message of every way a search can stop (ok has none).
inline const char* split_message(gw::Status s) {
    switch (s) {
        case gw::Status::bad_count: return msg::node_count_range;
        case gw::Status::bad_feature: return msg::feature_range;
        case gw::Status::bad_point: return msg::point_range;
        case gw::Status::bad_node: return msg::node_range;
        case gw::Status::no_memory: return msg::split_no_memory;
        default: return nullptr;
    }
}

inline void levelsplit_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], Columns columns,
                             Outputs outputs, LayerSearch search) {
    enum { VALUES, POINTS, TARGETS, NODES, FEATURES, STATE, ARGS };
    enum { COUNTS, SUMS, MEANS, OFFSETS, CELLS };
    // Arguments after the sixth are not read.
    gw::require(nrhs >= ARGS, msg::six_inputs);
    for (int a = VALUES; a < STATE; ++a) gw::require_dense_double(prhs[a], msg::layer_not_double);
    gw::require(mxIsCell(prhs[STATE]) && mxGetNumberOfElements(prhs[STATE]) >= CELLS, msg::node_state_cells);
    const mxArray* cell[CELLS];
    for (int c = COUNTS; c < CELLS; ++c) {
        cell[c] = mxGetCell(prhs[STATE], c);
        gw::require(cell[c] != nullptr && mxIsDouble(cell[c]), msg::node_state_not_double);
        gw::require(!mxIsSparse(cell[c]), msg::sparse);
    }

    const int m = gw::count32(mxGetM(prhs[VALUES]));
    const int g = columns == Columns::one ? 1 : gw::count32(mxGetM(prhs[FEATURES]));
    const int n = gw::count32(mxGetN(cell[COUNTS]));
    const int o = outputs == Outputs::one ? 1 : gw::count32(mxGetM(cell[SUMS]));
    gw::Vector values = gw::vector(prhs[VALUES]), points = gw::vector(prhs[POINTS]);
    gw::Vector targets = gw::vector(prhs[TARGETS]), nodes = gw::vector(prhs[NODES]);
    gw::Vector features = gw::vector(prhs[FEATURES]), counts = gw::vector(cell[COUNTS]);
    gw::Vector sums = gw::vector(cell[SUMS]), means = gw::vector(cell[MEANS]),
               offsets = gw::vector(cell[OFFSETS]);
    gw::require(features.size >= g, msg::feature_numbers_short);
    const std::int64_t positions = std::int64_t(m) * g, per_node = std::int64_t(o) * n;
    gw::require(values.size >= positions && points.size >= positions, msg::layer_columns);
    gw::require(counts.size >= n && sums.size >= per_node && means.size >= per_node, msg::node_state_short);
    const int width = gw::count32(std::size_t(2 * per_node));
    // Point q has a node number and o targets.
    const int npoints = o == 0 ? nodes.size : std::min(nodes.size, targets.size / o);

    layers::Layer in{values.data, points.data,   m,           g,         targets.data, nodes.data,
                     npoints,     features.data, counts.data, sums.data, means.data,   n,
                     o,           offsets.data,  offsets.size};
    layers::Splits out{gw::result(nlhs, plhs, 0, g, n), gw::result(nlhs, plhs, 1, g, n),
                       gw::result(nlhs, plhs, 2, g, width)};
    // The search has released its records; a partly filled result never
    // reaches the user.
    gw::require_ok(search(in, out), split_message);
}
