// bothonly, bothonlyidx and bothonlyidxalt through the in-process host: the
// worked lists, every output bit for bit against a plain transcription of the
// merge (random lists with duplicates, NaN in either list, -0 and 0, unsorted
// lists, lengths across the kernel's blocks of positions and long enough for
// its merges to run split in lanes), the merge kernel called directly on
// every instruction-set path with lists that ascend strictly or nearly so,
// shapes and result slots, the checks in order with their messages, and our
// own refusals.
#include <cstring>
#include <limits>
#include <random>

#include "bothonly.h"
#include "messages.h"
#include "support.h"

using namespace mexhost;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
using List = std::vector<double>;

// The merge as worded, one step at a time, with the branches written out.
void merge(const List& l, const List& r, List& first, List& second) {
    size_t i = 0, j = 0;
    while (i < l.size() && j < r.size()) {
        double x = l[i], y = r[j];
        if (x == y) {
            ++i;
            ++j;
        } else if (y > x) {
            first.push_back(x);
            ++i;
        } else {
            second.push_back(y);
            ++j;
        }
    }
    first.insert(first.end(), l.begin() + i, l.end());
    second.insert(second.end(), r.begin() + j, r.end());
}

struct Idx {
    List n, g, t;
};

// bothonlyidx as worded: position by position, S consumed as it goes.
Idx positions(const List& p, const List& q, const List& s) {
    Idx o;
    size_t k = 0;
    for (size_t h0 = 0; h0 < p.size(); ++h0) {
        if (!(q[h0] > p[h0])) continue;
        double h = double(h0 + 1);
        o.t.push_back(h);
        while (k < s.size() && h > s[k]) o.g.push_back(s[k++]);
        if (k < s.size() && s[k] == h)
            ++k;
        else
            o.n.push_back(h);
    }
    o.g.insert(o.g.end(), s.begin() + k, s.end());
    return o;
}

// Every result is a row, with exactly these bits.
void expect_row(const mxArray* got, const List& want, const std::string& what) {
    expect_bits(got, 1, want, what);
}

TEST(BothOnly, WorkedLists) {
    struct Case {
        List a, b, u, w;
    };
    const Case cases[] = {
        {{1, 2, 2, 3}, {2, 4}, {1, 2, 3}, {4}},  // duplicates cancel one for one
        {{}, {1, 2}, {}, {1, 2}},                // empty A
        {{1, 2}, {}, {1, 2}, {}},                // empty B
        {{nan}, {1}, {nan}, {1}},                // NaN in A waits for B to end
        {{1, 3}, {nan, 2}, {1, 3}, {nan, 2}},    // NaN in B goes to W at once
        {{3, 1}, {1}, {3, 1}, {1}},              // unsorted A
        {{-0.0, 1}, {0.0, 2}, {1}, {2}},         // -0 equals 0
        {{5, 6}, {5, 6}, {}, {}},
    };
    for (const auto& c : cases) {
        auto o = call("bothonly", 2, row(c.a), column(c.b));
        expect_ok(o);
        expect_row(o.results[0].get(), c.u, "U");
        expect_row(o.results[1].get(), c.w, "W");
    }
}

TEST(BothOnly, WorkedPositions) {
    struct Case {
        List p, q, s, n, g, t;
    };
    const Case cases[] = {
        {{1, 5, 2}, {2, 4, 3}, {3, 4}, {1}, {4}, {1, 3}},
        {{1, 2, 3}, {1, 2, 3}, {2, 5}, {}, {2, 5}, {}},                    // nothing exceeds
        {{0, 0}, {0, 1}, {2, 2}, {}, {2}, {2}},                            // the second 2 is not matched
        {{0, 0}, {1, 1}, {1.5}, {1, 2}, {1.5}, {1, 2}},                    // no whole value
        {{0, 0, 0}, {0, 0, 1}, {nan, 3}, {3}, {nan, 3}, {3}},              // NaN in S stops matching
        {{1, 1, 1}, {2, 2, 2}, {1, 2, nan, 3}, {3}, {nan, 3}, {1, 2, 3}},  // ... also after a match
        {{nan, 0, 0}, {1, nan, 1}, {-0.0, 3}, {}, {-0.0}, {3}},            // NaN in P or Q
        {{0, 0}, {1, 1}, {}, {1, 2}, {}, {1, 2}},                          // empty S
        {{}, {}, {1}, {}, {1}, {}},                                        // no positions at all
    };
    for (const auto& c : cases) {
        auto o = call("bothonlyidx", 3, row(c.p), column(c.q), row(c.s));
        expect_ok(o);
        expect_row(o.results[0].get(), c.n, "N");
        expect_row(o.results[1].get(), c.g, "G");
        expect_row(o.results[2].get(), c.t, "T");
        // The first pair of bothonlyidxalt gives the same, and so does the
        // second with the same lists.
        auto a = call("bothonlyidxalt", 6, row(c.p), column(c.q), row(c.s), row(c.q), column(c.s));
        expect_ok(a);
        for (int k = 0; k < 6; ++k) expect_row(a.results[k].get(), k % 3 == 0 ? c.n : k % 3 == 1 ? c.g : c.t, "alt");
    }
}

// Random lists from a few values, so that duplicates and matches abound;
// NaN, -0 and 0 sprinkled in; ascending unless `sorted` is false.
List random_list(std::mt19937& gen, size_t size, int values, bool sorted, bool with_nan) {
    List v(size);
    for (auto& e : v) e = double(gen() % values);
    if (sorted) std::sort(v.begin(), v.end());
    for (auto& e : v) {
        unsigned u = gen() % 40;
        if (u == 0 && with_nan) e = nan;
        if (e == 0 && u < 20) e = -0.0;
    }
    return v;
}

TEST(BothOnly, EveryOutputAsTheMergeIsWorded) {
    std::mt19937 gen(11);
    for (int round = 0; round < 300; ++round) {
        size_t na = gen() % 40, nb = gen() % 40;
        if (round % 7 == 0) {  // blocks of positions, merges split in lanes
            na = 1000 + gen() % 3000;
            nb = 1000 + gen() % 3000;
        }
        if (round == 14) na = 6 * 512 + 1;  // the last of six lanes a position longer than a block
        bool sorted = round % 4 != 3, with_nan = round % 3 == 0;
        int range = 1 + int(gen() % (round % 2 ? 8 : 3000));
        std::string what = "round " + std::to_string(round);

        List a = random_list(gen, na, range, sorted, with_nan), b = random_list(gen, nb, range, sorted, with_nan);
        List u, w;
        merge(a, b, u, w);
        auto o = call("bothonly", 2, row(a), column(b));
        expect_ok(o);
        expect_row(o.results[0].get(), u, what + " U");
        expect_row(o.results[1].get(), w, what + " W");

        // Positions: P and Q from a few values, so that about half exceed and
        // some are equal; S over the range of positions.
        List p = random_list(gen, na, 3, false, with_nan), q1 = random_list(gen, na, 3, false, with_nan),
             q2 = random_list(gen, na, 3, false, with_nan);
        List s1 = random_list(gen, gen() % (na + 5), int(na) + 3, sorted, with_nan),
             s2 = random_list(gen, gen() % (na + 5), int(na) + 3, sorted, with_nan);
        if (round % 5 == 1) s1 = a;  // values that are no whole numbers or no positions
        Idx want1 = positions(p, q1, s1), want2 = positions(p, q2, s2);
        // Also a check of the transcription itself: on the positions, the
        // per-position procedure is the merge of S against them, NaN aside.
        if (!with_nan) {
            List g, n;
            merge(s1, want1.t, g, n);
            EXPECT_EQ(g, want1.g);
            EXPECT_EQ(n, want1.n);
        }
        o = call("bothonlyidx", 3, column(p), row(q1), row(s1));
        expect_ok(o);
        expect_row(o.results[0].get(), want1.n, what + " N");
        expect_row(o.results[1].get(), want1.g, what + " G");
        expect_row(o.results[2].get(), want1.t, what + " T");
        o = call("bothonlyidxalt", 6, row(p), column(q1), column(s1), row(q2), row(s2));
        expect_ok(o);
        const List* want[] = {&want1.n, &want1.g, &want1.t, &want2.n, &want2.g, &want2.t};
        for (int k = 0; k < 6; ++k) expect_row(o.results[k].get(), *want[k], what + " alt " + std::to_string(k + 1));
    }
}

// Long position lists, where the kernel merges in lanes: lengths around
// multiples of its lanes and blocks, every position exceeding or none, S
// every third position and past them all, or empty.
TEST(BothOnly, EveryPositionOfLongLists) {
    for (int np : {1024, 3072, 3073, 6 * 8192 + 5, 12 * 8192 - 1}) {
        for (double q : {1.0, 0.0}) {
            List p(np, 0.0), s;
            for (int h = 3; h <= np + 9 && np != 3073; h += 3) s.push_back(h);  // S empty once
            Idx want = positions(p, List(np, q), s);
            auto o = call("bothonlyidx", 3, row(p), row(List(np, q)), row(s));
            expect_ok(o);
            std::string what = "p=" + std::to_string(np) + ", Q=" + std::to_string(q);
            expect_row(o.results[0].get(), want.n, what + " N");
            expect_row(o.results[1].get(), want.g, what + " G");
            expect_row(o.results[2].get(), want.t, what + " T");
        }
    }
}

// Every path of the kernel against the transcription, on lists that ascend
// strictly without NaN (where the wider paths go by blocks: lengths around
// their blocks, blocks ending on equal elements, -0 in one list and 0 in the
// other, infinities at the ends) and on lists that stop doing so somewhere
// (a repeat, a NaN, a descent, also in the last element), where they must
// give up and merge as worded after writing part of the outputs.
TEST(BothOnly, EveryPathOnStrictlyAscendingLists) {
    std::mt19937 gen(23);
    const double inf = std::numeric_limits<double>::infinity();
    auto ascending = [&](size_t size, int gaps) {
        List v;
        double x = -double(size * gaps / 2);
        for (size_t k = 0; k < size; ++k, x += 1 + gen() % gaps) v.push_back(x == 0 && gen() % 2 ? -0.0 : x);
        if (size > 1 && gen() % 4 == 0) v.front() = -inf;
        if (size > 1 && gen() % 4 == 0) v.back() = inf;
        return v;
    };
    for (int round = 0; round < 600; ++round) {
        size_t na = gen() % 50, nb = gen() % 50;
        if (round % 5 == 0) {
            na = 1000 + gen() % 3000;
            nb = 1000 + gen() % 3000;
        }
        List a = ascending(na, 1 + gen() % 4), b = ascending(nb, 1 + gen() % 4);
        std::string what = "round " + std::to_string(round);
        int flaw = round % 8;  // 0 .. 3: none; then in a or b, at any position
        List& in = round % 2 ? a : b;
        if (flaw >= 4 && !in.empty()) {
            size_t at = gen() % 3 == 0 ? in.size() - 1 : gen() % in.size();
            if (flaw == 4) in[at] = nan;
            if (flaw == 5 && at > 0) in[at] = in[at - 1];
            if (flaw == 6 && at > 0) std::swap(in[at], in[at - 1]);
            if (flaw == 7) in.insert(in.begin() + at, in[at]);
            what += " flaw " + std::to_string(flaw) + " at " + std::to_string(at);
        }
        List u, w;
        merge(a, b, u, w);
        for (auto simd : {gw::Simd::plain, gw::Simd::avx512}) {
            if (!gw::simd_available(simd)) continue;
            std::string path = what + ", path " + std::to_string(int(simd));
            List gu(a.size()), gw(b.size());
            auto m = kernels::bothonly(a.data(), int(a.size()), b.data(), int(b.size()), gu.data(), gw.data(), simd);
            ASSERT_EQ(m.first, int(u.size())) << path;
            ASSERT_EQ(m.second, int(w.size())) << path;
            EXPECT_TRUE(u.empty() || std::memcmp(gu.data(), u.data(), u.size() * sizeof(double)) == 0) << path << " U";
            EXPECT_TRUE(w.empty() || std::memcmp(gw.data(), w.data(), w.size() * sizeof(double)) == 0) << path << " W";
        }
    }
}

TEST(BothOnly, ShapesAndResultSlots) {
    // Any shape, read in linear order; results are rows.
    auto o = call("bothonly", 2, doubles(2, 2, {1, 2, 3, 4}), numeric(mxDOUBLE_CLASS, {1, 2, 2}));
    expect_ok(o);
    expect_row(o.results[0].get(), {1, 2, 3, 4}, "U");
    expect_row(o.results[1].get(), {0, 0, 0, 0}, "W");
    // Every result is computed in full whatever was requested: N and G come
    // from the merge against T, made even when T is not requested.
    List p = {0, 0, 0, 0}, q = {1, 0, 1, 1}, s = {2, 3, 9};
    for (int nlhs : {0, 1, 2}) {
        o = call("bothonlyidx", nlhs, row(p), row(q), row(s));
        expect_ok(o);
        expect_row(o.results[0].get(), {1, 4}, "N");
        if (nlhs == 2) expect_row(o.results[1].get(), {2, 9}, "G");
    }
    for (int nlhs : {1, 4}) {
        o = call("bothonlyidxalt", nlhs, row(p), row(q), row(s), row({1, 1, 1, 1}), row({3, 4}));
        expect_ok(o);
        expect_row(o.results[0].get(), {1, 4}, "N1");
        if (nlhs == 4) expect_row(o.results[3].get(), {1, 2}, "N2");
    }
    o = call("bothonly", 0, row({1, 2}), row({2}));
    expect_ok(o);
    expect_row(o.results[0].get(), {1}, "U");
    // Only the real part of the first argument is read.
    o = call("bothonly", 1, complex_doubles(1, 2, {1, 2}, {5, 5}), row({2}));
    expect_ok(o);
    EXPECT_FALSE(mxIsComplex(o.results[0].get()));
    expect_row(o.results[0].get(), {1}, "U");
}

TEST(BothOnly, ChecksInOrderWithExactMessages) {
    auto one = scalar(1);
    auto single = singles(1, 1, {1});
    auto two = row({1, 2});
    // bothonly: argument count, result count, class of A.
    expect_error(call("bothonly", 1, one), msg::two);
    expect_error(call("bothonly", 5, single, one, one), msg::two);
    expect_error(call("bothonly", 3, one, one), msg::too_many_outputs);
    expect_error(call("bothonly", 3, single, one), msg::too_many_outputs);
    expect_error(call("bothonly", 2, single, one), msg::not_double);
    expect_error(call("bothonly", 1, cell_row(scalar(1)), one), msg::not_double);
    // bothonlyidx: then P and Q of equal length, before any class of Q or S.
    expect_error(call("bothonlyidx", 1, one, one), msg::three);
    expect_error(call("bothonlyidx", 4, one, one, one), msg::too_many_outputs);
    expect_error(call("bothonlyidx", 3, int32s(1, 1, {1}), two, one), msg::not_double);
    expect_error(call("bothonlyidx", 3, one, two, one), msg::first_two_lengths);
    expect_error(call("bothonlyidx", 3, one, singles(1, 2, {1, 2}), text("x")), msg::first_two_lengths);
    // bothonlyidxalt: Q1 against P, then Q2 against P.
    expect_error(call("bothonlyidxalt", 1, one, one, one),
                 "Five input arguments required: P, Q1, S1, Q2 and S2 (got 3).");
    expect_error(call("bothonlyidxalt", 9, one, one, one, one, one, one),
                 "Five input arguments required: P, Q1, S1, Q2 and S2 (got 6).");
    expect_error(call("bothonlyidxalt", 7, one, one, one, one, one), msg::too_many_outputs);
    expect_error(call("bothonlyidxalt", 6, single, one, one, one, one), msg::not_double);
    expect_error(call("bothonlyidxalt", 6, one, two, one, two, one), msg::first_two_lengths);
    expect_error(call("bothonlyidxalt", 6, one, one, one, two, one), msg::first_third_lengths);
    expect_error(call("bothonlyidxalt", 6, one, doubles(0, 1), one, doubles(0, 0), one), msg::first_two_lengths);
    EXPECT_EQ(std::string(msg::first_two_lengths), "First two vectors must have equal length.");
    EXPECT_EQ(std::string(msg::first_third_lengths), "First and third vectors must have equal length.");
}

TEST(BothOnly, RefusesOtherClassesAndSparse) {
    auto one = scalar(1);
    struct Case {
        const char* name;
        std::vector<const char*> args;
    };
    for (const Case& c : {Case{"bothonly", {"A", "B"}}, Case{"bothonlyidx", {"P", "Q", "S"}},
                          Case{"bothonlyidxalt", {"P", "Q1", "S1", "Q2", "S2"}}}) {
        for (size_t a = 0; a < c.args.size(); ++a) {
            std::vector<std::pair<Array, const char*>> kinds;
            kinds.emplace_back(sparse(1, 1), "sparse double");
            if (a > 0) {
                kinds.emplace_back(singles(1, 1, {1}), "single");
                kinds.emplace_back(logicals(1, 1, {true}), "logical");
                kinds.emplace_back(int32s(1, 1, {1}), "int32");
                kinds.emplace_back(cells(1, 1, {}), "cell");
            }
            for (const auto& [kind, what] : kinds) {
                std::vector<const mxArray*> args(c.args.size(), one.get());
                args[a] = kind.get();
                expect_error(call(c.name, 1, args), "argument " + std::to_string(a + 1) + " (" + c.args[a] + ") is " +
                                                        what + " 1x1; it must be a full (not sparse) double array.");
            }
        }
    }
}

}  // namespace
