// What a refused call says. Our own refusals name the argument, by position
// and name, and what was passed: its class and size ("argument 3 (k) is
// int32 1x1; ..."), or the value at fault and where it lies ("argument 2 (a)
// holds 7 at element 3; ..."), the name of a cell item too. One row per
// plug-in, each from its valid call (test_mutations.cpp) with one argument
// changed; the messages that callers have always seen stay word for word.
#include "messages.h"
#include "mutants.h"

using namespace mexhost;

namespace {

// NaN compares false with every number, so a check that asks only whether a value lies outside its
// bounds lets it through. The levelsplitmanycap row below therefore puts it where a node count
// belongs.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The change indexes arguments from zero while the text counts them from one, so a row that
// assigns a[2] expects "argument 3". Elements and cells in the texts count from one as well.
struct Case {
    const char* name;
    std::function<void(std::vector<Array>&)> change;
    // A std::string rather than a literal, because many rows join the class and size to the shared
    // ending when the table is built.
    std::string text;
};

// Begins with the semicolon so that it can follow the class and size directly: "argument 2 (a) is
// single 1x2x2" plus this gives the whole message.
const std::string full = "; it must be a full (not sparse) double array.";

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"pairgap", [](auto& a) { a[1] = numeric(mxSINGLE_CLASS, {1, 2, 2}); },
         "argument 2 (a) is single 1x2x2" + full},
        {"pairgappar", [](auto& a) { a[2] = row({5, 4, 7, 3}); },
         "argument 3 (b) holds 7 at element 3; each value must name a column of X: at least 1 and below 6 (the "
         "number of columns of X plus 1)."},
        {"marginloss", [](auto& a) { a[2] = uint8s(1, 4, {3, 3, 2, 1}); },
         "argument 3 (impostors) is uint8 1x4; it must be an int16 matrix."},
        {"levelsplit",
         [](auto& a) { a[5] = cell_row(row({4, 1}), row({20, 5}), int32s(1, 2, {5, 5}), row({0, -2})); },
         "argument 6 (node state), cell 3 (means) is int32 1x2" + full},
        {"levelsplitcols", [](auto& a) { a[4] = column({1, 5}); },
         "argument 5 (feature numbers) holds 5 at element 2; each feature number must name an entry of the offsets "
         "(cell 4 of the node state): at least 1 and below 3 (their number plus 1)."},
        {"levelsplitpar", [](auto& a) { a[1] = doubles(5, 2, {1, 0, 3, 4, 5, 4, 3, 2, 1, 5}); },
         "argument 2 (sorted points) holds 0 at (2, 1); each point number must name a point with targets and a node "
         "number: at least 1 and below 6 (the number of such points plus 1)."},
        {"levelsplitmany", [](auto& a) { a[5] = text("abc"); },
         "argument 6 (node state) is char 1x3; it must be a cell array of at least four cells: counts, sums, means "
         "and offsets."},
        {"levelsplitmanycap",
         [](auto& a) {
             a[5] = cell_row(row({4, nan}), doubles(2, 2, {20, 10, 5, 5}), doubles(2, 2, {5, 2.5, 5, 5}), row({0, -2}));
         },
         "argument 6 (node state), cell 1 (counts) holds NaN at element 2; each node count must be a number whose "
         "whole part fits a 32-bit integer (not NaN or infinite)."},
        {"ballgrow", [](auto& a) { a[1] = logicals(1, 1, {true}); },
         "argument 2 (a) is logical 1x1; the minimum leaf size must be a double number."},
        {"ballgrowpar", [](auto& a) { a[0] = sparse(2, 8); },
         "argument 1 (X) is sparse double 2x8; it must be a full (not sparse) double array."},
        {"ballnear", [](auto& a) { a[2] = scalar(1e300); },
         "argument 3 (k) is 1e+300; it must be a number whose whole part fits a 32-bit integer (not NaN or "
         "infinite)."},
        {"ballnearpar", [](auto& a) { a[1] = numeric(mxSINGLE_CLASS, {2, 3}, true); },
         "argument 2 (testx) is complex single 2x3" + full},
        {"ballwithin", [](auto& a) { a[3] = doubles(0, 3); },
         "argument 4 (testcutoffs) is double 0x3; it must hold a value for each of its columns: a cutoff array with "
         "no rows has none."},
        {"lowestset", [](auto& a) { a[1] = row({-2, 5}); },
         "argument 2 (k) holds -2 at element 1; it must not be negative."},
        {"lowestsetpar", [](auto& a) { a[1] = int64s(1, 1, {2}); },
         "argument 2 (k) is int64 1x1; it must be a double number."},
        {"overshoot", [](auto& a) { a[1] = logicals(3, 2, {true, true, true, true, true, true}); },
         "argument 2 (V) is logical 3x2" + full},
        // A number that 15 digits do not tell from 3 is shown with 17.
        {"overshootalt", [](auto& a) { a[2] = row({1, 3.0000000000000004}); },
         "argument 3 (I) holds 3.0000000000000004 at element 2; each row number must name a row of X: at least 1 "
         "and below 3 (the number of rows of X plus 1)."},
        {"spreadfull",
         [](auto& a) {
             a[1] = scalar(1);
             a[2] = function_handle();
         },
         "argument 3 (b) is function_handle 1x1" + full},
        {"spreaddiag", [](auto& a) { a[1] = row({1, 2, -inf, 3}); },
         "argument 2 (a) holds -Inf at element 3; each value must name a column of X: at least 1 and below 6 (the "
         "number of columns of X plus 1)."},
        {"spreadweighted", [](auto& a) { a[3] = sparse(1, 4); }, "argument 4 (w) is sparse double 1x4" + full},
        {"weightedpairsum", [](auto& a) { a[4] = row({1, 2}); },
         "argument 5 (v) is double 1x2; it must hold a weight for every column of A: at least 3 elements."},
        {"historystore", [](auto& a) { a[5] = int32s(1, 2, {4, 1}); },
         "argument 6 (lbfgs_end) holds 4 at element 1; it must name a column of both history matrices: at least 1 "
         "and at most 3."},
        {"bothonly", [](auto& a) { a[1] = numeric(mxINT8_CLASS, {1, 3, 2}); }, "argument 2 (B) is int8 1x3x2" + full},
        {"bothonlyidx", [](auto& a) { a[2] = cells(2, 1, {}); }, "argument 3 (S) is cell 2x1" + full},
        {"bothonlyidxalt", [](auto& a) { a[3] = sparse(4, 1); }, "argument 4 (Q2) is sparse double 4x1" + full},
        {"count", [](auto& a) { a[0] = sparse(0, 0); }, "argument 1 (X) is sparse double 0x0" + full},
    };
    return table;
}

// The parameter is a plug-in name. The parameterized tests run under the suite name
// Listed/Messages, so the plain tests named Messages further down form a suite of their own.
class Messages : public ::testing::TestWithParam<std::string> {};

// The list of plug-ins drives this test, not the table: a listed plug-in lacking a valid call or a
// row fails, while a row for an unlisted name is never run.
TEST_P(Messages, NameTheArgumentAndWhatWasPassed) {
    const std::string& name = GetParam();
    const ValidCall* valid = valid_call(name);
    ASSERT_NE(valid, nullptr);
    const Case* c = nullptr;
    // Iterating by reference matters, since c keeps the address of the table's own row after the
    // loop. The search does not stop at a match, so of two rows with one name only the later would
    // be tested.
    for (const auto& row : cases())
        if (name == row.name) c = &row;
    ASSERT_NE(c, nullptr) << name << " has no row in the table of test_messages.cpp";
    // Made anew for each test, so a change cannot leak into another one.
    auto args = valid->args();
    c->change(args);
    // The raw arguments are taken after the change, which replaces elements of args. The output
    // count stays that of the valid call, so it gives no reason of its own for a refusal.
    expect_error(call(name, valid->nlhs, raw(args)), c->text);
}

// The plug-in name becomes the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Listed, Messages, ::testing::ValuesIn(listed_plugins()),
                         [](const auto& info) { return info.param; });

// The messages callers have always seen, word for word, line feeds included.
TEST(Messages, KeptWordForWord) {
    // The texts are spelled out again on purpose: an edit to a constant, even a dropped line feed,
    // fails here until both sides agree.
    const std::pair<const char*, const char*> kept[] = {
        {msg::exactly_three, "Exactly three input arguments required."},
        {msg::three, "Three input arguments required."},
        {msg::two, "Two input arguments required."},
        {msg::exactly_four, "Exactly four input arguments required."},
        {msg::one, "ONE input argument required."},
        {msg::tree_inputs,
         "Not the right number of inputs.\nPlease call "
         "ballnear(x,testx,k,tree.pivots,tree.radius,tree.jumpindex,tree.kids);"},
        {msg::five_outputs, "Needs 5 output arguments!"},
        {msg::too_many_outputs, "Too many output arguments."},
        {msg::not_double, "Input array must be of type double."},
        {msg::out_of_memory, "Out of Memory!\n"},
        {msg::index_lengths, "Both index vectors must have identical length!\n"},
        {msg::margin_columns, "X, Target neighbors and Impostors must have same number of columns\n"},
        {msg::empty_subtree, "A subtree with 0 elements was created. This should never happen!"},
        {msg::pair_index_lengths, "Hey Tarvik! Both index vectors must have same length!\n"},
        {msg::pair_weight_length, "Hey Tarvik! Weight  vector must have same length as index vectors!\n"},
        {msg::lbfgs_end_int32, "lbfgs_end must be int32"},
        {msg::excess_columns, "2nd dimension of 2nd vector must equal 1st dimension of 1st input\n"},
        {msg::test_cutoffs, "There must be one cutoff value for each testpoint."},
        {msg::training_cutoffs, "There must be one cutoff value for each trainingpoint."},
        {msg::first_two_lengths, "First two vectors must have equal length."},
        {msg::first_third_lengths, "First and third vectors must have equal length."},
    };
    // Compares characters, where EXPECT_EQ on two char pointers would compare addresses. A
    // mismatch does not end the loop, so one run reports them all.
    for (const auto& [ours, text] : kept) EXPECT_STREQ(ours, text);
}

// What no argument answers for: sizes of 2^31 or more (arrays with no
// elements can have them) and the number of arguments.
TEST(Messages, SizesAndCounts) {
    // Serves as both index vectors of pairgap, whose equal lengths of zero leave only the size of
    // X to refuse.
    auto none = doubles(0, 0);
    // 2147483648 is 2^31, one more than a 32-bit signed integer holds. With zero columns the array
    // has no elements and needs no memory for data.
    expect_error(call("pairgap", 1, doubles(2147483648u, 0), none, none),
                 "argument 1 (X) is double 2147483648x0; its rows and its columns (the dimensions after the first, "
                 "together) must each number below 2^31.");
    // The same limit on the other dimension: zero rows and 2^31 columns.
    expect_error(call("count", 2, doubles(0, 2147483648u)),
                 "argument 1 (X) is double 0x2147483648; its rows and its columns (the dimensions after the first, "
                 "together) must each number below 2^31.");
    // A vector needs 2^31 elements for the same: 16 GiB, past what the host hands out.
    expect_ok(call("bothonly", 2, none, doubles(2147483648u, 0)));
    // The contents do not matter here, since the message answers only for how many arguments came.
    auto one = scalar(1);
    expect_error(call("levelsplit", 1, one, one), "Six input arguments required: sorted values, sorted points, "
                                                  "targets, node numbers, feature numbers and the node state (got 2).");
}

}  // namespace
