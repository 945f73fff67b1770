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

// --- ours ---
inline constexpr char index_not_double[] = "Index vectors must be of type double.";
inline constexpr char index_not_int16[] = "Target neighbor and impostor matrices must be of type int16.";
inline constexpr char sparse[] = "Sparse arrays are not supported.";
inline constexpr char too_large[] = "Array dimensions must be below 2^31.";
inline constexpr char index_range[] =
    "Index values must name columns of X: each must be at least 1 and below the number of columns plus 1.";

}  // namespace msg
