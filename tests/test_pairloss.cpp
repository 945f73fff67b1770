// weightedpairsum and historystore through the in-process host: the loss bit
// for bit against a plain transcription of its one running sum on data where
// the order shows, its edge cases and refusals; the history write column by
// column, its order when both histories are one array, and its refusals,
// none of which writes anything.
#include "messages.h"
#include "support.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace mexhost;

namespace {

// NaN compares unequal to everything, itself included, so results expected to be NaN are tested
// with std::isnan and not with EXPECT_EQ.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The loss as documented: one running sum, i, then j, then k, each term
// ((A[k,i] - B[k,j])^2 * v[i]) * W[j,i]; the total times s.
double plain_loss(const std::vector<double>& A, const std::vector<double>& B, int d, int na, int nb,
                  const std::vector<double>& W, const std::vector<double>& v, double s) {
    // The scale s stays out of the running sum. Multiplying it into the terms would round
    // differently and break the bit comparison.
    double sum = 0;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            for (int k = 0; k < d; ++k) {
                // Arrays are column-major, so column i of A starts at i * d. The cast to size_t
                // comes before the product, so the offset is not computed in int.
                double t = A[size_t(i) * d + k] - B[size_t(j) * d + k];
                // The parentheses fix the order of the multiplications, and so their rounding. W
                // has stride nb: with nb = 2, the weight of A's second column and B's first is W[1
                // * 2 + 0] = W[2]. Elements past na * nb are not reached, which lets callers pass
                // a longer W.
                sum += ((t * t) * v[i]) * W[size_t(i) * nb + j];
            }
    // With no terms this is still 0 * s, which is NaN for an infinite or NaN s.
    return sum * s;
}

// Takes s last, while the plug-in takes it fourth, before v; the call below does the reordering. A
// and B are flat column-major data with d rows, and W must hold nb * na values because it is
// shaped nb x na here.
double loss(const std::vector<double>& A, const std::vector<double>& B, int d, int na, int nb,
            const std::vector<double>& W, const std::vector<double>& v, double s, int nlhs = 1) {
    auto o = call("weightedpairsum", nlhs, doubles(d, na, A), doubles(d, nb, B), doubles(nb, na, W), scalar(s), row(v));
    expect_ok(o);
    // A failed check inside a helper does not end this function, so it returns before a missing
    // result would be dereferenced. None of the tests here expects -12345 and it is not NaN, so
    // the caller's own check fails as well.
    if (o.failed || o.results.empty() || !o.results[0]) return -12345;
    EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 1u);
    return values(o.results[0].get())[0];
}

// Compares representations, not values: 0.0 and -0.0 differ here though == calls them equal, and
// two NaNs with the same bits match.
bool same_bits(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; }

TEST(WeightedPairSum, HandMadeLosses) {
    // A: (0,0), (1,0); B: (0,2), (3,0). Squared distances: A1-B1 4, A1-B2 9,
    // A2-B1 5, A2-B2 4.
    std::vector<double> A = {0, 0, 1, 0}, B = {0, 2, 3, 0};
    // 4 + 9 + 5 + 4 = 22.
    EXPECT_EQ(loss(A, B, 2, 2, 2, {1, 1, 1, 1}, {1, 1}, 1), 22);  // the plain sum
    // W runs down B's columns first: {1, 2} weigh A1-B1 and A1-B2, {3, 0} weigh A2-B1 and A2-B2.
    // With v = {1, 10} the terms are 4*1*1 = 4, 9*1*2 = 18, 5*10*3 = 150 and 4*10*0 = 0, so the
    // loss is 172 * 0.5 = 86. Swapping W's two indices would change the total.
    EXPECT_EQ(loss(A, B, 2, 2, 2, {1, 2, 3, 0}, {1, 10}, 0.5), (4 + 18 + 150) * 0.5);
    EXPECT_EQ(loss(A, B, 2, 2, 2, {1, 1, 1, 1}, {0, 1}, 1),
              9);  // v drops A's first column
    // Only the two mixed pairs count, each at squared distance 1.
    EXPECT_EQ(loss(A, A, 2, 2, 2, {1, 1, 1, 1}, {1, 1}, 1),
              2);  // equal columns add 0
    // The result is made whatever is asked; extra arguments are not read.
    EXPECT_EQ(loss(A, B, 2, 2, 2, {1, 1, 1, 1}, {1, 1}, 1, 0), 22);
    EXPECT_EQ(loss(A, B, 2, 2, 2, {1, 1, 1, 1}, {1, 1}, 1, 3), 22);
    // A single pair: (2 - 0)^2 with unit weights is 4. The sixth argument is a char array, so a
    // class check that ran over all the arguments would refuse this call.
    auto o = call("weightedpairsum", 1, doubles(1, 1, {2}), doubles(1, 1, {0}), scalar(1), scalar(1), scalar(1),
                  text("extra"));
    expect_ok(o);
    EXPECT_EQ(values(o.results[0].get()), (std::vector<double>{4}));
}

TEST(WeightedPairSum, BitForBitAgainstPlainOrder) {
    // Magnitudes spread over many decades, so that any regrouping of the sum
    // shows; widths from one coordinate to past a thousand; W and v larger
    // than needed.
    int differ = 0;
    // d is the row count of A and B, na and nb are their column counts.
    struct Case {
        int d, na, nb;
    };
    for (const Case c :
         {Case{1, 7, 9}, Case{3, 20, 11}, Case{20, 40, 30}, Case{511, 3, 4}, Case{512, 2, 3}, Case{1100, 3, 2}}) {
        // The seeds depend only on d, so a failing case can be repeated. A is about a thousand
        // times larger than B.
        auto A = uniform(size_t(c.d) * c.na, c.d, -1e3, 1e3), B = uniform(size_t(c.d) * c.nb, c.d + 1, -1, 1);
        // W gets 5 elements and v gets 2 beyond what the pairs need. v takes both signs, so terms
        // cancel and the rounding of the partial sums matters.
        auto W = uniform(size_t(c.na) * c.nb + 5, 3, 0, 1), v = uniform(c.na + 2, 4, -1, 1);
        // Factors cycle from 1e-6 at i = 0 to 1e6 at i = 12, then start again at i = 13.
        for (size_t i = 0; i < W.size(); ++i) W[i] *= std::pow(10.0, double(i % 13) - 6);
        double want = plain_loss(A, B, c.d, c.na, c.nb, W, v, 0.75);
        // W goes in as a row and v as a column, so this also shows that their element counts
        // matter and not their shapes.
        auto o =
            call("weightedpairsum", 1, doubles(c.d, c.na, A), doubles(c.d, c.nb, B), row(W), scalar(0.75), column(v));
        expect_ok(o);
        EXPECT_TRUE(same_bits(values(o.results[0].get())[0], want)) << c.d << " " << c.na << " " << c.nb;
        // The same terms in the other order of the pairs round differently.
        double back = 0;
        // Only i runs backwards; j and k keep their order, and the terms themselves are the same
        // as in plain_loss.
        for (int i = c.na - 1; i >= 0; --i)
            for (int j = 0; j < c.nb; ++j)
                for (int k = 0; k < c.d; ++k) {
                    double t = A[size_t(i) * c.d + k] - B[size_t(j) * c.d + k];
                    back += ((t * t) * v[i]) * W[size_t(i) * c.nb + j];
                }
        // Counts the cases where the reversed sum, scaled the same way, ends in other bits.
        differ += !same_bits(back * 0.75, want);
    }
    // Guards the test itself: if the data did not react to order, the bit comparison above would
    // prove little. One of the six cases may round alike by chance.
    EXPECT_GE(differ, 5);
}

// For s = -1 the product 0 * s is -0.0, which EXPECT_EQ accepts as equal to 0.0.
TEST(WeightedPairSum, EdgeCases) {
    std::vector<double> A = {0, 0, 1, 0}, B = {0, 2, 3, 0};
    // nA = 0, nB = 0 or d = 0: 0 * s.
    for (double s : {2.0, -1.0}) {
        EXPECT_EQ(loss({}, B, 2, 0, 2, {}, {}, s), 0.0);
        EXPECT_EQ(loss(A, {}, 2, 2, 0, {}, {1, 1}, s), 0.0);
        // With d = 0 there are still two columns on each side, so W and v keep their full sizes of
        // 4 and 2.
        EXPECT_EQ(loss({}, {}, 0, 2, 2, {1, 1, 1, 1}, {1, 1}, s), 0.0);
    }
    // 0 * inf is NaN, so a shortcut returning 0 for empty input without multiplying by s would
    // fail here.
    EXPECT_TRUE(std::isnan(loss({}, B, 2, 0, 2, {}, {}, inf)));
    EXPECT_TRUE(std::isnan(loss({}, B, 2, 0, 2, {}, {}, nan)));
    // NaN anywhere in a term makes the loss NaN.
    EXPECT_TRUE(std::isnan(loss(A, B, 2, 2, 2, {1, 1, nan, 1}, {1, 1}, 1)));
    EXPECT_TRUE(std::isnan(loss({0, nan, 1, 0}, B, 2, 2, 2, {1, 1, 1, 1}, {1, 1}, 1)));
}

TEST(WeightedPairSum, RefusesWhatWouldLeaveTheArrays) {
    // Together these form a valid call: 2 rows in A and B, 3 * 2 = 6 weights in W, 2 in v. The
    // refusals below depart from it in one argument at a time.
    auto A = doubles(2, 2, {0, 0, 1, 0}), B = doubles(2, 3), W = doubles(3, 2), s = scalar(1), v = row({1, 1});
    expect_error(call("weightedpairsum", 1, A, B, W, s), "Five input arguments required: A, B, W, s and v (got 4).");
    expect_error(call("weightedpairsum", 1, std::vector<const mxArray*>{}),
                 "Five input arguments required: A, B, W, s and v (got 0).");
    // Every one of the five must be a full double array.
    const char* names[] = {"A", "B", "W", "s", "v"};
    for (int k = 0; k < 5; ++k) {
        // The list is rebuilt in each round, so only argument k + 1 is wrong. It holds bare
        // pointers; the arrays f and sp own the replacements until the round ends.
        std::vector<const mxArray*> args = {A.get(), B.get(), W.get(), s.get(), v.get()};
        auto f = singles(1, 1, {1}), sp = sparse(2, 2);
        const std::string arg = "argument " + std::to_string(k + 1) + " (" + names[k] + ") is ";
        args[k] = f.get();
        // A 1x1 single in the place of B also has the wrong row count, so the class has to be
        // checked before the shape.
        expect_error(call("weightedpairsum", 1, args), arg + "single 1x1; it must be a full (not sparse) double array.");
        args[k] = sp.get();
        expect_error(call("weightedpairsum", 1, args),
                     arg + "sparse double 2x2; it must be a full (not sparse) double array.");
    }
    expect_error(call("weightedpairsum", 1, A, doubles(3, 3), W, s, v),
                 "argument 2 (B) is double 3x3; it must have as many rows as argument 1 (A): 2.");
    // Five elements are one short of the 3 * 2 pairs.
    expect_error(call("weightedpairsum", 1, A, B, doubles(5, 1), s, v),
                 "argument 3 (W) is double 5x1; it must hold a weight for every pair of a column of A and a column of "
                 "B: at least 6 elements.");
    expect_error(call("weightedpairsum", 1, A, B, W, s, scalar(1)),
                 "argument 5 (v) is double 1x1; it must hold a weight for every column of A: at least 2 elements.");
    expect_error(call("weightedpairsum", 1, A, B, W, doubles(1, 0), v),
                 "argument 4 (s) is double 1x0; it must hold at least one element.");
    // Larger W and v are fine; only their first elements are read.
    expect_ok(call("weightedpairsum", 1, A, B, doubles(7, 1), s, row({1, 1, 1})));
}

// historystore(first, second, H1, H2, any, lbfgs_end), called as a statement.
Outcome store(const std::vector<const mxArray*>& args, int nlhs = 0) { return call("historystore", nlhs, args); }

// Besides success, this requires that no result slot was filled, since the histories are changed
// in place.
void expect_stored(const Outcome& o) {
    EXPECT_TRUE(o.fault.empty()) << o.fault;
    EXPECT_FALSE(o.failed) << o.error;
    for (const auto& r : o.results) EXPECT_EQ(r.get(), nullptr) << "historystore returned something";
}

TEST(HistoryStore, WritesOneColumnOfEach) {
    // y has one element more than the histories have rows; the 99 must not show up in any column.
    auto s = column({1, 2, 3}), y = row({4, 5, 6, 99});
    // Distinct fill values reveal a write to the wrong column or into the wrong history.
    auto H1 = doubles(3, 4, std::vector<double>(12, -1)), H2 = doubles(3, 4, std::vector<double>(12, -2));
    // A cell array as the fifth argument shows that its class is not checked.
    auto any = cell_row(scalar(7));
    expect_stored(store({s.get(), y.get(), H1.get(), H2.get(), any.get(), int32s(1, 1, {1}).get()}));
    // The column is 1-based: column 4 of a 3-row matrix starts at offset (4 - 1) * 3 = 9. The
    // vectors are swapped here, so that a mix-up of the two histories would show.
    expect_stored(store({y.get(), s.get(), H1.get(), H2.get(), any.get(), int32s(1, 1, {4}).get()}));
    EXPECT_EQ(values(H1.get()), (std::vector<double>{1, 2, 3, -1, -1, -1, -1, -1, -1, 4, 5, 6}));
    EXPECT_EQ(values(H2.get()), (std::vector<double>{4, 5, 6, -2, -2, -2, -2, -2, -2, 1, 2, 3}));
    // The vectors and the other arguments are left as they were.
    EXPECT_EQ(values(s.get()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values(y.get()), (std::vector<double>{4, 5, 6, 99}));
}

TEST(HistoryStore, OneArrayForBothHistoriesKeepsTheFirstVector) {
    auto s = row({1, 2}), y = row({3, 4});
    auto H = doubles(2, 2, {5, 6, 7, 8});
    // Both vectors go to column 2 of the same array. {1, 2} must remain, so the first vector's
    // write has to land last.
    expect_stored(store({s.get(), y.get(), H.get(), H.get(), s.get(), int32s(1, 1, {2}).get()}));
    EXPECT_EQ(values(H.get()), (std::vector<double>{5, 6, 1, 2}));
}

TEST(HistoryStore, NothingToWriteAndTheClassOfLbfgsEnd) {
    auto s = row({1, 2}), y = row({3, 4});
    auto H1 = doubles(2, 2, {9, 9, 9, 9}), H2 = doubles(2, 2, {8, 8, 8, 8});
    // lbfgs_end of class double, even a whole number: refused, nothing written.
    for (auto* bad : {scalar(1).release(), int16s(1, 1, {1}).release(), doubles(0, 0).release()}) {
        // The loop's list holds released pointers, so ownership is taken back here and the array
        // is freed at the end of the round.
        Array hold(bad);
        expect_error(store({s.get(), y.get(), H1.get(), H2.get(), s.get(), bad}), msg::lbfgs_end_int32);
    }
    // It is checked before the count of the arguments, when it is there.
    expect_error(store({s.get(), y.get(), H1.get(), H2.get(), s.get(), scalar(1).get(), s.get()}, 1),
                 msg::lbfgs_end_int32);
    // History matrices with no rows: nothing is written, whatever the column.
    auto E1 = doubles(0, 3), E2 = doubles(0, 3);
    // Column 7 lies past the 3 columns, yet the call succeeds: with no rows the column range is
    // not enforced, though the int32 class still is.
    expect_stored(store({s.get(), y.get(), E1.get(), E2.get(), s.get(), int32s(1, 1, {7}).get()}));
    EXPECT_EQ(values(H1.get()), std::vector<double>(4, 9));
    EXPECT_EQ(values(H2.get()), std::vector<double>(4, 8));
}

TEST(HistoryStore, RefusesBeforeWritingAnything) {
    auto s = row({1, 2}), y = row({3, 4}), shortv = scalar(1);
    auto H1 = doubles(2, 3, std::vector<double>(6, 9)), H2 = doubles(2, 3, std::vector<double>(6, 8));
    // narrow has fewer columns than H1 and tall has more rows, to set the two histories against
    // each other.
    auto narrow = doubles(2, 2, std::vector<double>(4, 7)), tall = doubles(3, 3);
    auto e1 = int32s(1, 1, {1}), e0 = int32s(1, 1, {0}), e_1 = int32s(1, 1, {-1}), e3 = int32s(1, 1, {3});
    // enone has the right class but no element, so it passes the class check and must be caught
    // separately.
    auto e4 = int32s(1, 1, {4}), enone = int32s(0, 1, {}), f = singles(1, 2, {1, 2}), i32 = int32s(2, 3, {});
    auto c = cell_row(scalar(1)), sp = sparse(2, 3);
    auto zh = complex_doubles(2, 3, std::vector<double>(6, 9), std::vector<double>(6, 1));
    auto zv = complex_doubles(1, 2, {1, 2}, {0, 0});
    // args holds bare pointers, so the arrays declared above must outlive the table.
    struct Case {
        const char* what;
        std::vector<const mxArray*> args;
        int nlhs;
        std::string message;
    };
    const std::string inputs = "Six input arguments required: two vectors, two history matrices, one more argument "
                               "and lbfgs_end (got ",
                      full = "; it must be a full (not sparse) double array.",
                      rows = "; it must hold an element for every row of the history matrices: 2.";
    // Hides the array helper of the same name for the rest of this test. q is the smaller column
    // count of the two histories: 3 for H1 with H2, but 2 once narrow takes part, where column 3
    // would still fit H1.
    auto column = [](int q) {
        return "; it must name a column of both history matrices: at least 1 and at most " + std::to_string(q) + ".";
    };
    const Case cases[] = {
        {"five arguments", {s.get(), y.get(), H1.get(), H2.get(), e1.get()}, 0, inputs + "5)."},
        {"none", {}, 0, inputs + "0)."},
        {"a result asked for", {s.get(), y.get(), H1.get(), H2.get(), s.get(), e1.get()}, 1,
         "No result can be asked for (got 1): it writes into argument 3 (first history) and argument 4 (second "
         "history) in place and returns nothing."},
        {"first vector single", {f.get(), y.get(), H1.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 1 (first vector) is single 1x2" + full},
        {"second history int32", {s.get(), y.get(), H1.get(), i32.get(), s.get(), e1.get()}, 0,
         "argument 4 (second history) is int32 2x3" + full},
        {"first history a cell", {s.get(), y.get(), c.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 3 (first history) is cell 1x1" + full},
        {"first history sparse", {s.get(), y.get(), sp.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 3 (first history) is sparse double 2x3" + full},
        // Complex, even with a zero imaginary part: refused, not half written.
        {"first history complex", {s.get(), y.get(), zh.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 3 (first history) is complex double 2x3; " + std::string(msg::history_complex)},
        {"second history complex", {s.get(), y.get(), H1.get(), zh.get(), s.get(), e1.get()}, 0,
         "argument 4 (second history) is complex double 2x3; " + std::string(msg::history_complex)},
        {"first vector complex", {zv.get(), y.get(), H1.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 1 (first vector) is complex double 1x2; " + std::string(msg::history_complex)},
        {"second vector complex", {s.get(), zv.get(), H1.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 2 (second vector) is complex double 1x2; " + std::string(msg::history_complex)},
        {"row counts differ", {s.get(), y.get(), H1.get(), tall.get(), s.get(), e1.get()}, 0,
         "argument 4 (second history) is double 3x3; it must have as many rows as argument 3 (first history): 2."},
        {"first vector short", {shortv.get(), y.get(), H1.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 1 (first vector) is double 1x1" + rows},
        {"second vector short", {s.get(), shortv.get(), H1.get(), H2.get(), s.get(), e1.get()}, 0,
         "argument 2 (second vector) is double 1x1" + rows},
        {"column 0", {s.get(), y.get(), H1.get(), H2.get(), s.get(), e0.get()}, 0, "argument 6 (lbfgs_end) is 0" + column(3)},
        {"column -1", {s.get(), y.get(), H1.get(), H2.get(), s.get(), e_1.get()}, 0,
         "argument 6 (lbfgs_end) is -1" + column(3)},
        {"column past the first", {s.get(), y.get(), H1.get(), H2.get(), s.get(), e4.get()}, 0,
         "argument 6 (lbfgs_end) is 4" + column(3)},
        {"column past the second", {s.get(), y.get(), H1.get(), narrow.get(), s.get(), e3.get()}, 0,
         "argument 6 (lbfgs_end) is 3" + column(2)},
        {"no column at all", {s.get(), y.get(), H1.get(), H2.get(), s.get(), enone.get()}, 0,
         "argument 6 (lbfgs_end) is int32 0x1" + column(3)},
    };
    // A refusal must come through the error exit with the exact text, and without a host fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = store(c.args, c.nlhs);
        EXPECT_TRUE(o.fault.empty()) << o.fault;
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.error, c.message);
    }
    // Checked once after all the cases, since the same arrays are shared by them: a write by any
    // refused call would have replaced some of the fill values.
    EXPECT_EQ(values(H1.get()), std::vector<double>(6, 9));
    EXPECT_EQ(values(H2.get()), std::vector<double>(6, 8));
    // In its case column 3 was valid for the first history only, so both limits have to be checked
    // before either write.
    EXPECT_EQ(values(narrow.get()), std::vector<double>(4, 7));
    EXPECT_EQ(values(zh.get()), std::vector<double>(6, 9));
}

}  // namespace
