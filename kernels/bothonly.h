// One-sided differences of ascending lists of doubles, in one linear merge.
//
// The merge of two lists L and R (L's leftovers to the first output, R's to
// the second): while both cursors are inside their lists, with x = L[i] and
// y = R[j],
//     x == y         advance both, write nothing (duplicates match one for one);
//     y > x          write x to the first output, advance i;
//     otherwise      (y < x, or either NaN) write y to the second, advance j;
// then the rest of L goes to the first output and the rest of R to the second.
// Unsorted lists go through the same steps; the outputs are then no set
// differences, but every write stays inside its output.
//
// Exceeding positions of P and Q (p values each): the 1-based positions h, as
// whole doubles, ascending, at which Q(h) > P(h) (ordered: NaN on either side
// is not exceeding). bothonlyidx merges them against S as the merge above
// with L = S and R = the positions: S's leftovers to G, the positions' to N.
// That order of the lists is what makes a NaN in S stop the matching: it
// never satisfies h > y nor h == y, so every later position goes to N, and
// the NaN with everything behind it to G.
//
// Every output is sized for the worst case (as many slots as its list) and
// the kernels say how many they wrote; they need no other storage.
#pragma once

#include "simd.h"

namespace kernels {

// Where a resumable merge stands: cursors into L and R, counts written to the
// first and second outputs.
struct MergeState {
    int i = 0, j = 0, first = 0, second = 0;
};

// Merge steps while both cursors are inside their lists (nl and nr may grow
// between calls: the merge resumes where it stopped; m starts as
// MergeState(), at the heads of both lists and outputs). Each step writes both
// candidates, x at first[m.first] and y at second[m.second], and advances the
// counts and cursors by the comparison results, so that no step branches on
// the data. Both writes stay inside the outputs: m.first <= m.i < nl and
// m.second <= m.j < nr.
void merge_steps(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m);

// The rest of L after the cursor to the first output, then the rest of R to the second.
void merge_rests(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m);

// U: elements of a (na) not matched in b (nb); W: elements of b not matched
// in a. u has na slots, w nb. Returns the counts written in m.first and m.second.
// Where the processor has them (simd), strictly ascending lists without NaN
// are merged eight and eight elements at a time, with the same outputs.
MergeState bothonly(const double* a, int na, const double* b, int nb, double* u, double* w, Simd simd = gw::widest_simd());

// One list S with the outputs of its merge against the exceeding positions of
// (P, Q): n and t p slots each, g ns slots; counts written in nn, ng, nt.
struct Exceeding {
    const double* q;  // p values
    const double* s;  // ns values, ascending
    int ns;
    double* n;  // positions not matched in S
    double* g;  // elements of S not matched among the positions
    double* t;  // every exceeding position
    int nn = 0, ng = 0, nt = 0;
};

// Fills every pair's outputs in one pass over the p positions (count is 1 or
// 2). The pairs share only P and the position counter, so the order in which
// they are taken at a position changes none of their outputs.
void bothonlyidx(const double* p, int np, Exceeding* pairs, int count);

}  // namespace kernels
