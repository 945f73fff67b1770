// Every message a plug-in passes to the error exit, written once, verbatim,
// line feeds included. The first group is what callers of these functions
// have always seen. The second group is ours, for arguments that would make a
// kernel leave its arrays: each names the argument by position and name and
// says what was passed (gateway/refusal.h puts "argument 3 (k) is int32 1x1; "
// or "argument 2 (a) holds 6 at element 3; " in front of the printf template
// here). The names come from the tables at the end, one per plug-in family.
#pragma once

namespace msg {

// Argument counts.
inline constexpr char exactly_three[] = "Exactly three input arguments required.";
// Differs from exactly_three only in wording, yet both stay: a caller that compares the text it
// receives would notice if one replaced the other.
inline constexpr char three[] = "Three input arguments required.";
inline constexpr char two[] = "Two input arguments required.";
inline constexpr char exactly_four[] = "Exactly four input arguments required.";
inline constexpr char one[] = "ONE input argument required.";
// Adjacent literals join into one string, so the only line feed is the one after "inputs." and
// none ends the text. The call it prints has the argument order of names::ballnear.
inline constexpr char tree_inputs[] =
    "Not the right number of inputs.\n"
    "Please call ballnear(x,testx,k,tree.pivots,tree.radius,tree.jumpindex,tree.kids);";

// Result counts.
inline constexpr char five_outputs[] = "Needs 5 output arguments!";
inline constexpr char too_many_outputs[] = "Too many output arguments.";

// Classes and storage.
inline constexpr char not_double[] = "Input array must be of type double.";
// The line feed at the end is part of the message. Outcome::error holds the text exactly as
// passed, so a comparison has to include it.
inline constexpr char out_of_memory[] = "Out of Memory!\n";

// Size agreements of single kernels.
inline constexpr char index_lengths[] = "Both index vectors must have identical length!\n";
inline constexpr char margin_columns[] = "X, Target neighbors and Impostors must have same number of columns\n";
inline constexpr char empty_subtree[] = "A subtree with 0 elements was created. This should never happen!";
inline constexpr char pair_index_lengths[] = "Hey Tarvik! Both index vectors must have same length!\n";
// The two spaces after "Weight" belong to the text; closing them up changes what callers see.
inline constexpr char pair_weight_length[] = "Hey Tarvik! Weight  vector must have same length as index vectors!\n";
inline constexpr char lbfgs_end_int32[] = "lbfgs_end must be int32";
inline constexpr char excess_columns[] = "2nd dimension of 2nd vector must equal 1st dimension of 1st input\n";
inline constexpr char test_cutoffs[] = "There must be one cutoff value for each testpoint.";
inline constexpr char training_cutoffs[] = "There must be one cutoff value for each trainingpoint.";
inline constexpr char first_two_lengths[] = "First two vectors must have equal length.";
// Together with first_two_lengths this covers three vectors: if the first equals the second and
// the first equals the third, all have one length.
inline constexpr char first_third_lengths[] = "First and third vectors must have equal length.";

// --- ours ---
// What follows "argument P (name) is <class> <size>; " or "... holds <value> at <place>; ".

// Classes and storage.
inline constexpr char full_double[] = "it must be a full (not sparse) double array.";
inline constexpr char double_number[] = "it must be a double number.";
inline constexpr char int16_matrix[] = "it must be an int16 matrix.";
// Limits each side, not the product. A 2x3x4 array counts as 2 rows and 12 columns, and 65536 by
// 65536 is within this limit although it holds 2^32 elements.
inline constexpr char matrix_too_large[] =
    "its rows and its columns (the dimensions after the first, together) must each number below 2^31.";
// Limits the product instead: 65536 by 32768 is exactly 2^31 elements and so too large, though
// either side alone is small.
inline constexpr char vector_too_large[] = "its elements must number below 2^31.";

// Counts given as numbers.
inline constexpr char count_range[] =
    "it must be a number whose whole part fits a 32-bit integer (not NaN or infinite).";
inline constexpr char leaf_size_number[] = "the minimum leaf size must be a double number.";
// The range is that of gw::to_count: 2147483647.9 truncates to 2147483647 and fits, 2147483648
// does not.
inline constexpr char leaf_size_range[] =
    "the minimum leaf size must be a number whose whole part fits a 32-bit integer (not NaN or infinite).";
// Needs its own text because gw::to_count lets negative counts through. It truncates first, so
// -0.5 has already become 0 while -1 stays negative.
inline constexpr char not_negative[] = "it must not be negative.";
// Takes the column count as an int. Both factors can be small while the product is not: k = 50000
// with 50000 columns gives 2.5e9, above 2^31, so the product has to be formed in a type wider than
// 32 bits.
inline constexpr char k_results_too_large[] =
    "k times the number of columns of X (%d) must be below 2^31: the k-by-n results cannot be made.";

// Results larger than the machine's physical memory (gateway/machine.h).
inline constexpr char k_results_memory[] =
    "the k-by-n results would take %.3g GB, more than this machine's memory (%.3g GB).";
// Takes two doubles, the size needed and then the machine's memory, in units of 1e9 bytes as
// gw::gigabytes gives them. For d = 100000 the result has 1e10 doubles of 8 bytes, printed as 80
// GB.
inline constexpr char square_result_memory[] =
    "the d-by-d result, d its rows, would take %.3g GB, more than this machine's memory (%.3g GB).";
// The values go in the order int, int, double, double: nodes, feature columns, size needed, memory
// present. A wrong type or order here is undefined behaviour in printf.
inline constexpr char layer_results_memory[] =
    "the results for its %d nodes and %d feature columns would take %.3g GB, more than this machine's memory "
    "(%.3g GB).";

// Sizes that must fit other arguments.
inline constexpr char same_rows[] = "it must have as many rows as argument %d (%s): %lld.";
// A 0-by-5 array has five columns and would pass a comparison of column counts, yet it holds
// nothing to read.
inline constexpr char cutoffs_rows[] =
    "it must hold a value for each of its columns: a cutoff array with no rows has none.";
inline constexpr char radius_size[] = "it must hold one entry per node of pivots: %d.";
inline constexpr char node_pairs_size[] = "it must have two rows and one column per node of pivots: 2x%d.";

// Index values. Each names the host number and where it lies first.
inline constexpr char column_numbers[] =
    "each value must name a column of X: at least 1 and below %lld (the number of columns of X plus 1).";
// The figure is the row count plus 1 and is itself excluded, because gw::to_index truncates: with
// 10 rows, 10.9 still names row 10 and 11 names none. It is a long long since 2^31 - 1 rows plus 1
// no longer fits an int.
inline constexpr char row_numbers[] =
    "each row number must name a row of X: at least 1 and below %lld (the number of rows of X plus 1).";
inline constexpr char tree_positions[] =
    "each position must name a column of x: at least 1 and below %lld (the number of columns of x plus 1).";
// Children numbered above their parent mean that a descent cannot loop, and naming each once means
// that no node has two parents. The figure is the node count itself, included: of 7 nodes, node 3
// may have children 4 to 7.
inline constexpr char tree_kids[] =
    "each child number of a node with children (the column) must exceed the node's own number, be at most "
    "the number of nodes (%d), and be named once.";
// With 10 columns the root's run is 1 to 10, and its children may hold 1 to 4 and 5 to 10.
// Splitting this way keeps every run inside its parent's, so no run reaches past the columns of x.
inline constexpr char tree_runs[] =
    "the runs must split as the tree was built: the root's run is 1 to %d (the columns of x), every run holds "
    "at least one position, and a node's first child takes the first part of its run and its second child "
    "the rest.";

// Layer split searches.
inline constexpr char six_inputs[] =
    "Six input arguments required: sorted values, sorted points, targets, node numbers, feature numbers "
    "and the node state (got %d).";
inline constexpr char node_state_cells[] =
    "it must be a cell array of at least four cells: counts, sums, means and offsets.";
inline constexpr char feature_numbers_short[] = "it must hold a value for every feature column: %d.";
// Takes an int and then a long long: the rows, then rows times feature columns. The product can
// pass 2^31, as 100000 rows by 30000 columns gives 3e9.
inline constexpr char layer_columns[] =
    "it must hold a column of %d values (the rows of sorted values) per feature column, %lld values in all.";
inline constexpr char node_state_short[] = "it must hold a value for every node (and output): %lld.";
inline constexpr char node_count_range[] =
    "each node count must be a number whose whole part fits a 32-bit integer (not NaN or infinite).";
// The bound comes from the length of the offsets, not from the number of feature columns: 5
// offsets print as 6, so 5.9 names the fifth and 6 is refused.
inline constexpr char feature_range[] =
    "each feature number must name an entry of the offsets (cell 4 of the node state): at least 1 and "
    "below %lld (their number plus 1).";
// A point counts only if it has both: targets for 100 points and node numbers for 80 leave 80 such
// points, and the figure is 81.
inline constexpr char point_range[] =
    "each point number must name a point with targets and a node number: at least 1 and below %lld (the "
    "number of such points plus 1).";
inline constexpr char node_range[] =
    "each node number must name a node of the layer: at least 1 and below %lld (the number of nodes plus 1).";

// Sorted-list differences.
inline constexpr char five[] = "Five input arguments required: P, Q1, S1, Q2 and S2 (got %d).";

// Weighted pair loss and history store.
inline constexpr char five_inputs[] = "Five input arguments required: A, B, W, s and v (got %d).";
// The figure is the product of two column counts, hence long long; pairsum_column_weights counts
// the columns of A alone and takes an int.
inline constexpr char pairsum_weights[] =
    "it must hold a weight for every pair of a column of A and a column of B: at least %lld elements.";
inline constexpr char pairsum_column_weights[] = "it must hold a weight for every column of A: at least %d elements.";
// An empty array has no first element to read, and the in-process host treats mxGetScalar on one
// as a fault.
inline constexpr char pairsum_scale[] = "it must hold at least one element.";
inline constexpr char history_inputs[] =
    "Six input arguments required: two vectors, two history matrices, one more argument and lbfgs_end (got %d).";
// Spells out argument positions 3 and 4 itself, so it must change together with
// names::historystore if the order does.
inline constexpr char history_no_result[] =
    "No result can be asked for (got %d): it writes into argument 3 (first history) and argument 4 (second "
    "history) in place and returns nothing.";
inline constexpr char history_vectors[] = "it must hold an element for every row of the history matrices: %d.";
inline constexpr char history_complex[] =
    "it must be real: a complex array reaches the plug-in as a copy of its real part, so a write into it would be "
    "lost and a complex vector would lose its imaginary part.";
// The upper limit is included, unlike the "plus 1" bounds above: lbfgs_end must be int32, so no
// fraction can lie between the last column and the next number.
inline constexpr char history_column[] =
    "it must name a column of both history matrices: at least 1 and at most %d.";

// Not about an argument.
inline constexpr char inf_not_double[] = "The host function inf returned %s; it must return a double number.";
inline constexpr char interrupted[] =
    "Interrupted by the user (Ctrl-C): the call stopped before its end and returns no result.";
// A fallback for a status that has no message of its own, so that an unknown one still ends in an
// error rather than passing as success.
inline constexpr char unexpected_status[] = "Internal error: the kernel stopped for a reason this function does not know.";
inline constexpr char too_large[] = "Array dimensions must be below 2^31.";
inline constexpr char margin_no_memory[] =
    "Out of memory: no room for the target reaches and impostor distances of a point.";
// Names the storage that could not be had, and unlike out_of_memory ends without a line feed.
inline constexpr char split_no_memory[] = "Out of memory: no room for the split records.";
inline constexpr char spread_no_memory[] = "Out of memory: no room for the difference vectors.";

}  // namespace msg

// The arguments of every plug-in family as its messages name them, in call
// order (gw::Args).
namespace names {

// Positions in messages count from 1 and array entries from 0, so "argument 2 (a)" is entry 1
// here. An entry out of call order would make messages blame the wrong argument.
inline constexpr const char* ballgrow[] = {"X", "a"};
inline constexpr const char* ballnear[] = {"x", "testx", "k", "pivots", "radius", "jumpindex", "kids"};
// The two cutoff arrays take places 3 and 4, so pivots is argument 5 here but argument 4 in
// ballnear; the tables cannot stand in for each other.
inline constexpr const char* ballwithin[] = {"x",      "testx",  "trainingcutoffs", "testcutoffs",
                                             "pivots", "radius", "jumpindex",       "kids"};
inline constexpr const char* layer[] = {"sorted values", "sorted points",   "targets",
                                        "node numbers",  "feature numbers", "node state"};
// These are cell positions inside argument 6 of layer, not argument positions. Offsets is the
// fourth, the "cell 4" that feature_range mentions.
inline constexpr const char* node_state[] = {"counts", "sums", "means", "offsets"};  // the cells of the last
inline constexpr const char* marginloss[] = {"X", "targets", "impostors"};
inline constexpr const char* pairs[] = {"X", "a", "b", "w"};  // pairgap, the outer-difference sums
inline constexpr const char* weightedpairsum[] = {"A", "B", "W", "s", "v"};
inline constexpr const char* historystore[] = {"first vector",   "second vector", "first history",
                                               "second history", "any",           "lbfgs_end"};
inline constexpr const char* bothonly[] = {"A", "B"};
inline constexpr const char* bothonlyidx[] = {"P", "Q", "S"};
// Same names and order as the text of msg::five, which has to follow any change here.
inline constexpr const char* bothonlyidxalt[] = {"P", "Q1", "S1", "Q2", "S2"};
inline constexpr const char* count[] = {"X"};
inline constexpr const char* lowestset[] = {"X", "k"};
inline constexpr const char* overshoot[] = {"X", "V", "I"};

}  // namespace names
