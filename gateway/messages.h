// Every message a plug-in passes to the error exit, written once, verbatim,
// line feeds included. The first group is what callers of these functions
// have always seen; the second group is ours, for arguments that would make a
// kernel leave its arrays.
#pragma once

namespace msg {

// Argument counts.
inline constexpr char exactly_three[] = "Exactly three input arguments required.";
inline constexpr char three[] = "Three input arguments required.";
inline constexpr char two[] = "Two input arguments required.";
inline constexpr char exactly_four[] = "Exactly four input arguments required.";
inline constexpr char one[] = "ONE input argument required.";
inline constexpr char tree_inputs[] =
    "Not the right number of inputs.\n"
    "Please call ballnear(x,testx,k,tree.pivots,tree.radius,tree.jumpindex,tree.kids);";

// Result counts.
inline constexpr char five_outputs[] = "Needs 5 output arguments!";
inline constexpr char too_many_outputs[] = "Too many output arguments.";

// Classes and storage.
inline constexpr char not_double[] = "Input array must be of type double.";
inline constexpr char out_of_memory[] = "Out of Memory!\n";

// Size agreements of single kernels.
inline constexpr char index_lengths[] = "Both index vectors must have identical length!\n";
inline constexpr char margin_columns[] = "X, Target neighbors and Impostors must have same number of columns\n";
inline constexpr char empty_subtree[] = "A subtree with 0 elements was created. This should never happen!";
inline constexpr char pair_index_lengths[] = "Hey Tarvik! Both index vectors must have same length!\n";
inline constexpr char pair_weight_length[] = "Hey Tarvik! Weight  vector must have same length as index vectors!\n";
inline constexpr char lbfgs_end_int32[] = "lbfgs_end must be int32";
inline constexpr char excess_columns[] = "2nd dimension of 2nd vector must equal 1st dimension of 1st input\n";
inline constexpr char test_cutoffs[] = "There must be one cutoff value for each testpoint.";
inline constexpr char training_cutoffs[] = "There must be one cutoff value for each trainingpoint.";
inline constexpr char first_two_lengths[] = "First two vectors must have equal length.";
inline constexpr char first_third_lengths[] = "First and third vectors must have equal length.";

// --- ours ---
inline constexpr char index_not_double[] = "Index vectors must be of type double.";
inline constexpr char index_not_int16[] = "Target neighbor and impostor matrices must be of type int16.";
inline constexpr char sparse[] = "Sparse arrays are not supported.";
inline constexpr char unexpected_status[] = "Internal error: the kernel stopped for a reason this function does not know.";
inline constexpr char too_large[] = "Array dimensions must be below 2^31.";
inline constexpr char margin_no_memory[] =
    "Out of memory: no room for the target reaches and impostor distances of a point.";
inline constexpr char index_range[] =
    "Index values must name columns of X: each must be at least 1 and below the number of columns plus 1.";
inline constexpr char leaf_size[] = "The minimum leaf size must be a number of type double.";
inline constexpr char leaf_size_range[] =
    "The minimum leaf size must be a number whose whole part fits a 32-bit integer (not NaN or infinite).";
inline constexpr char search_not_double[] = "testx, k and the tree fields must be of type double.";
inline constexpr char k_value[] = "k must be a number whose whole part fits a 32-bit integer (not NaN or infinite).";
inline constexpr char k_not_double[] = "k must be a number of type double.";
inline constexpr char k_negative[] = "k must not be negative.";
inline constexpr char k_results_too_large[] =
    "k times the number of columns of X must be below 2^31: the k-by-n results cannot be made.";
inline constexpr char inf_not_double[] = "The host function inf must return a number of type double.";
inline constexpr char test_rows[] = "testx must have as many rows as x.";
inline constexpr char cutoff_not_double[] = "testx, the cutoffs and the tree fields must be of type double.";
inline constexpr char cutoffs_short[] =
    "The cutoffs must hold a value for each of their columns: a cutoff array with no rows has none.";
inline constexpr char tree_sizes[] =
    "The tree fields must fit x: pivots with one row per row of x and one column per node, radius with one "
    "entry per node, jumpindex and kids with two rows and one column per node.";
inline constexpr char tree_kids[] =
    "The tree kids must name later nodes: each child number must exceed its node's, be at most the number of "
    "nodes, and be named once.";
inline constexpr char tree_positions[] =
    "The tree jumpindex must name columns of x: each position must be at least 1 and below the number of "
    "columns of x plus 1.";
inline constexpr char tree_runs[] =
    "The tree jumpindex must split every node's run between its two children: the root's run must be 1 to the "
    "number of columns of x, every run must hold at least one position, and a node's first child must take the "
    "first part of its run and its second child the rest.";
inline constexpr char excess_not_double[] = "V and I must be of type double.";
inline constexpr char row_range[] =
    "Row numbers in I must name rows of X: each must be at least 1 and below the number of rows of X plus 1.";
inline constexpr char five[] = "Five input arguments required.";
inline constexpr char lists_not_double[] = "All input arguments must be of type double.";

// Layer split searches.
inline constexpr char six_inputs[] =
    "Six input arguments required: sorted values, sorted points, targets, node numbers, feature numbers "
    "and the node state.";
inline constexpr char layer_not_double[] =
    "Sorted values, sorted points, targets, node numbers and feature numbers must be of type double.";
inline constexpr char node_state_cells[] =
    "The node state must be a cell array of at least four cells: counts, sums, means and offsets.";
inline constexpr char node_state_not_double[] = "The first four cells of the node state must hold arrays of type double.";
inline constexpr char feature_numbers_short[] = "Feature numbers must hold a value for every feature column.";
inline constexpr char layer_columns[] =
    "Sorted values and sorted points must each hold a column of values for every feature column.";
inline constexpr char node_state_short[] =
    "Counts, sums and means of the node state must hold a value for every node (and output).";
inline constexpr char node_count_range[] =
    "Node counts must be numbers whose whole part fits a 32-bit integer (not NaN or infinite).";
inline constexpr char feature_range[] =
    "Feature numbers must name entries of the offset table: each must be at least 1 and below its length plus 1.";
inline constexpr char point_range[] =
    "Sorted points must name points with targets and node numbers: each must be at least 1 and below their "
    "number plus 1.";
inline constexpr char node_range[] =
    "Node numbers must name nodes of the layer: each must be at least 1 and below the number of nodes plus 1.";
inline constexpr char split_no_memory[] = "Out of memory: no room for the split records.";

// Outer-difference sums, pair loss and history store.
inline constexpr char weight_not_double[] = "The weight vector must be of type double.";
inline constexpr char spread_no_memory[] = "Out of memory: no room for the difference vectors.";
inline constexpr char five_inputs[] = "Five input arguments required: A, B, W, scale and v.";
inline constexpr char pairsum_not_double[] = "A, B, W, scale and v must be of type double.";
inline constexpr char pairsum_rows[] = "B must have as many rows as A.";
inline constexpr char pairsum_weights[] =
    "W must hold a weight for every pair of columns: at least (columns of A) * (columns of B) elements.";
inline constexpr char pairsum_column_weights[] = "v must hold a weight for every column of A.";
inline constexpr char pairsum_scale[] = "The scale must hold at least one element.";
inline constexpr char history_inputs[] =
    "Six input arguments required: two vectors, two history matrices, one more argument and lbfgs_end.";
inline constexpr char history_no_result[] =
    "historystore returns nothing: it writes into its third and fourth arguments. Call it without asking "
    "for a result.";
inline constexpr char history_not_double[] = "The two vectors and the two history matrices must be of type double.";
inline constexpr char history_complex[] =
    "The two vectors and the two history matrices must be real: only real histories can be written in place.";
inline constexpr char history_rows[] = "Both history matrices must have the same number of rows.";
inline constexpr char history_vectors[] = "Both vectors must hold an element for every row of the history matrices.";
inline constexpr char history_column[] =
    "lbfgs_end must name a column of both history matrices: at least 1 and at most their number of columns.";

}  // namespace msg
