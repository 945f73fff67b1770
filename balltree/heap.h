// The candidate heap of one k-nearest search: the nearest candidates found so
// far, at most `cap` of them, in a binary max-heap on two parallel arrays
// (distance and 1-based position). Entry 0 is the farthest; the children of
// entry i are 2i + 1 and 2i + 2. Plain C++ over caller-owned arrays: the
// heap makes and frees nothing.
//
// The tie rule, `farther`, decides every move: an entry passes another only
// when its distance is strictly greater, so of equal distances the one
// already in place stays, and a comparison with NaN never moves anything.
#pragma once

#include <limits>

namespace balltree {

struct Heap {
    double* dist;
    int* pos;
    int cap;  // full when u reaches it
    int u;    // entries in use
};

// The one comparison of the heap: strictly greater.
inline bool farther(double a, double b) { return a > b; }

inline bool full(const Heap& h) { return h.u == h.cap; }

// Moves (v, p) down from entry 0 of a heap of u entries: the larger child is
// the left one only if farther than the right (on a tie the right); it moves
// up while farther than v.
inline void sift_down(Heap& h, double v, int p) {
    int i = 0;
    for (;;) {
        int c = 2 * i + 1;
        if (c >= h.u) break;
        if (c + 1 < h.u && !farther(h.dist[c], h.dist[c + 1])) ++c;
        if (!farther(h.dist[c], v)) break;
        h.dist[i] = h.dist[c];
        h.pos[i] = h.pos[c];
        i = c;
    }
    h.dist[i] = v;
    h.pos[i] = p;
}

// Adds (v, p) at entry u of a heap that is not full and moves it up while
// farther than its parent.
inline void sift_up(Heap& h, double v, int p) {
    int i = h.u++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!farther(v, h.dist[parent])) break;
        h.dist[i] = h.dist[parent];
        h.pos[i] = h.pos[parent];
        i = parent;
    }
    h.dist[i] = v;
    h.pos[i] = p;
}

// Offers (v, p): added while the heap is not full; once full, it replaces
// entry 0 only when entry 0 is farther, so a candidate exactly as far as the
// farthest held does not displace it. True when the heap changed.
inline bool offer(Heap& h, double v, int p) {
    if (h.u < h.cap) sift_up(h, v, p);
    else if (farther(h.dist[0], v)) sift_down(h, v, p);
    else return false;
    return true;
}

// Writes the candidates into rows 0..k-1 of I and D, nearest first, and
// leaves the heap empty: rows k-1, k-2, ... take entry 0 in turn, the heap
// giving up its last entry after each; once one entry is left, that entry
// (the nearest) fills the remaining rows. With no candidate at all every row
// holds position 0 and distance Inf.
inline void drain(Heap& h, int k, double* I, double* D) {
    if (h.u == 0) {
        for (int r = 0; r < k; ++r) {
            I[r] = 0.0;
            D[r] = std::numeric_limits<double>::infinity();
        }
        return;
    }
    for (int r = k - 1; r >= 0; --r) {
        I[r] = h.pos[0];
        D[r] = h.dist[0];
        if (h.u > 0) {
            --h.u;
            sift_down(h, h.dist[h.u], h.pos[h.u]);
        }
    }
}

}  // namespace balltree
