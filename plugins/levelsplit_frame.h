// The frame of the five layer split searches: [thresholds, impurities,
// childvalues] = f(sorted values, sorted points, targets, node numbers,
// feature numbers, node state). They differ in how many feature columns a
// call takes (one, or one per row of the feature numbers), in the number of
// outputs (one, or the rows of the sums cell) and in the search itself.
//
// Nothing is checked by the searches' own contract, so every refusal here is
// ours: the count and classes of the arguments, the node state's cells, and
// sizes too small for what would be read. Index values (feature, point and
// node numbers) and node counts are checked by the search as it reads them;
// a search that stops for one is refused here, naming the first such number
// and where it lies.
#pragma once

#include "frame.h"
#include "split.h"

#include <algorithm>
#include <cstdint>

using LayerSearch = gw::Status (*)(const layers::Layer&, const layers::Splits&);

enum class Columns { one, per_feature_number };
enum class Outputs { one, per_sums_row };

// The arguments, and the cells of the node state.
enum LayerArgument { VALUES, POINTS, TARGETS, NODES, FEATURES, STATE, ARGS };
enum NodeStateCell { COUNTS, SUMS, MEANS, OFFSETS, CELLS };

// The node state's cell c as messages name it.
inline gw::Arg node_state_cell(const gw::Args& in, int c) { return in.arg(STATE).cell(c, names::node_state[c]); }

// Ends the call of a search that stopped at `s`: for a number that names
// nothing, the first such number in the order the search reads them (node
// counts, feature numbers, then column by column and position by position a
// point number and the node number of its point), named with where it lies.
[[noreturn]] inline void refuse_layer(const gw::Args& in, const mxArray* counts, const layers::Layer& l, gw::Status s) {
    if (s == gw::Status::interrupted) gw::fail(msg::interrupted);
    int c = 0;
    if (s == gw::Status::bad_count)
        for (int j = 0; j < l.n; ++j)
            if (!gw::to_count(l.counts[j], c))
                gw::refuse_at(node_state_cell(in, COUNTS), counts, j, msg::node_count_range);
    if (s == gw::Status::bad_feature)
        for (int i = 0; i < l.g; ++i)
            if (!gw::to_index(l.features[i], l.noffsets, c))
                gw::refuse_at(in.arg(FEATURES), in[FEATURES], i, msg::feature_range, l.noffsets + 1LL);
    if (s == gw::Status::bad_point || s == gw::Status::bad_node)
        for (std::int64_t p = 0; p < std::int64_t(l.m) * l.g; ++p) {
            int q = 0;
            if (!gw::to_index(l.points[p], l.npoints, q))
                gw::refuse_at(in.arg(POINTS), in[POINTS], size_t(p), msg::point_range, l.npoints + 1LL);
            if (!gw::to_index(l.nodes[q], l.n, c))
                gw::refuse_at(in.arg(NODES), in[NODES], size_t(q), msg::node_range, l.n + 1LL);
        }
    // Out of memory, or a stop that the numbers do not explain.
    gw::fail(s == gw::Status::no_memory ? msg::split_no_memory : msg::unexpected_status);
}

inline void levelsplit_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], Columns columns,
                             Outputs outputs, LayerSearch search) {
    // Arguments after the sixth are not read.
    if (nrhs < ARGS) gw::refuse_text(msg::six_inputs, nrhs);
    const gw::Args in(prhs, names::layer);
    for (int a = VALUES; a < STATE; ++a) gw::require_full_double(in, a);
    if (!mxIsCell(in[STATE]) || mxGetNumberOfElements(in[STATE]) < CELLS)
        gw::refuse(in.arg(STATE), in[STATE], msg::node_state_cells);
    auto state = [&](int c) { return node_state_cell(in, c); };
    const mxArray* cell[CELLS];
    for (int c = COUNTS; c < CELLS; ++c) {
        cell[c] = mxGetCell(in[STATE], c);
        gw::require_full_double(state(c), cell[c]);
    }

    const int m = gw::matrix(in, VALUES).rows;
    const int g = columns == Columns::one ? 1 : gw::matrix(in, FEATURES).rows;
    const int n = gw::matrix(state(COUNTS), cell[COUNTS]).cols;
    const int o = outputs == Outputs::one ? 1 : gw::matrix(state(SUMS), cell[SUMS]).rows;
    gw::Vector values = gw::vector(in, VALUES), points = gw::vector(in, POINTS);
    gw::Vector targets = gw::vector(in, TARGETS), nodes = gw::vector(in, NODES);
    gw::Vector features = gw::vector(in, FEATURES), counts = gw::vector(state(COUNTS), cell[COUNTS]);
    gw::Vector sums = gw::vector(state(SUMS), cell[SUMS]), means = gw::vector(state(MEANS), cell[MEANS]),
               offsets = gw::vector(state(OFFSETS), cell[OFFSETS]);
    if (features.size < g) gw::refuse(in.arg(FEATURES), in[FEATURES], msg::feature_numbers_short, g);
    const std::int64_t positions = std::int64_t(m) * g, per_node = std::int64_t(o) * n;
    for (int a : {VALUES, POINTS})
        if ((a == VALUES ? values : points).size < positions)
            gw::refuse(in.arg(a), in[a], msg::layer_columns, m, static_cast<long long>(positions));
    const std::int64_t want[] = {n, per_node, per_node};
    const gw::Vector have[] = {counts, sums, means};
    for (int c = COUNTS; c < OFFSETS; ++c)
        if (have[c].size < want[c])
            gw::refuse(state(c), cell[c], msg::node_state_short, static_cast<long long>(want[c]));
    const int width = gw::count32(std::size_t(2 * per_node));
    // Point q has a node number and o targets.
    const int npoints = o == 0 ? nodes.size : std::min(nodes.size, targets.size / o);

    const double doubles = double(g) * (2.0 * n + width);
    if (!gw::fits_machine(doubles))
        gw::refuse(state(COUNTS), cell[COUNTS], msg::layer_results_memory, n, g, gw::gigabytes(8 * doubles),
                   gw::gigabytes(gw::physical_memory()));

    gw::Interrupt interrupt(gw::host_interrupt());
    layers::Layer layer{values.data, points.data,   m,           g,         targets.data, nodes.data,
                        npoints,     features.data, counts.data, sums.data, means.data,   n,
                        o,           offsets.data,  offsets.size, &interrupt};
    layers::Splits out{gw::result(nlhs, plhs, 0, g, n), gw::result(nlhs, plhs, 1, g, n),
                       gw::result(nlhs, plhs, 2, g, width)};
    // The search has released its records; a partly filled result never
    // reaches the user.
    const gw::Status s = search(layer, out);
    if (s != gw::Status::ok) refuse_layer(in, cell[COUNTS], layer, s);
}
