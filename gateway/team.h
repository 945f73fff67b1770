// The threads of a threaded kernel: a team of our own, so that a thread that
// cannot be made (no room for its stack, the process's thread limit) never
// ends the host: the loop then runs on the threads that did start, or on
// the calling thread alone, with the same results.
//
// A kernel asks for a team, makes its per-thread storage for the threads the
// team has, and shares its loop:
//
//     const gw::Team team(n);                      // holds the workers until it goes
//     std::vector<Scratch> scratch(team.threads);  // one per thread that runs
//     gw::share(team, n, [&](int i, int slot) { ...iteration i, scratch[slot]... });
//
// (gw::share_blocks hands the body a whole block [begin, end) instead.)
//
// The size: OMP_NUM_THREADS where set (the first number of its list), else
// the processors this process may run on, read at every call; never more
// threads than the loop has iterations (a thread without one costs its
// stack and its storage and does nothing). The iteration range is cut into
// one contiguous block per thread asked for, in thread order, of nearly
// equal sizes. The threads that run deal the blocks out: the thread of slot
// s runs blocks s, s + threads, ... So with every worker there, each block
// has its own thread, as OpenMP's static schedule would share them; with
// fewer, the blocks are the same and so are the results, bit for bit, since
// every iteration writes only its own entries.
//
// Workers are made on demand, up to the largest team a call has asked for,
// once per process, and wait between calls (a spin of some milliseconds,
// then a blocking wait). A worker is made only while the address space
// would keep room for `host_reserve` bytes beside its stack, so that under
// an address-space limit a team never takes what the host needs next. A process forked from
// one with workers starts without them (the child has only the forking
// thread) and makes its own; unloading the plug-in stops and joins them.
//
// No host types: kernels include it. Plug-ins compiled without GW_TEAM (see
// plugins/list.txt) run every loop on the calling thread.
#pragma once

#include <cstddef>
#include <type_traits>

namespace gw {

// Each worker's stack: the kernels keep their storage on the heap.
inline constexpr std::size_t worker_stack = std::size_t(2) << 20;
// Address space left to the host whenever a worker is made: room for what
// the host may map next (OpenBLAS maps a buffer of 128 MB at its first call,
// and spins for ever where it cannot).
inline constexpr std::size_t host_reserve = std::size_t(256) << 20;

namespace team_detail {

// A loop shared out: `run` does the blocks of one slot.
struct Loop {
    void (*run)(const Loop&, int slot);
    void* body;
    int iterations, blocks, threads;
};

// First iteration of block b.
inline int block_start(const Loop& l, int b) {
    const int base = l.iterations / l.blocks, extra = l.iterations % l.blocks;
    return b * base + (b < extra ? b : extra);
}

template <class Body>
void run_slot(const Loop& l, int slot) {
    Body& body = *static_cast<Body*>(l.body);
    for (int b = slot; b < l.blocks; b += l.threads) body(block_start(l, b), block_start(l, b + 1), slot);
}

#ifdef GW_TEAM
// The workers' side (team.cpp). acquire makes workers up to `workers` where
// missing and holds them for one call: null when another call holds them;
// `made` says how many there are. run does slots 1 .. threads - 1 on the
// workers and slot 0 on the calling thread, and returns when all are done.
struct State;
State* acquire(int workers, int& made);
void release(State* held);
void run(State* held, const Loop& loop);
#endif

}  // namespace team_detail

// Threads asked for a loop of `iterations` outer iterations: OMP_NUM_THREADS
// or the processors, at most `iterations`, at least 1.
#ifdef GW_TEAM
int team_size(long long iterations);
#else
inline int team_size(long long) { return 1; }
#endif

// The team of one call, from its making until it goes out of scope: for a
// loop of `iterations`, team_size(iterations) blocks, and as many threads
// to run them as there are workers (made now where missing) plus the
// calling thread. Where another call holds the workers (calls from two
// host threads at once), the calling thread runs every block.
class Team {
public:
    int blocks = 1;   // blocks of the loop: the threads asked for
    int threads = 1;  // threads that run them: the calling thread and the workers there are (1 .. blocks)

#ifdef GW_TEAM
    team_detail::State* held = nullptr;  // the workers, while this team has them

    explicit Team(long long iterations) : blocks(team_size(iterations)) {
        int workers = 0;
        if (blocks > 1 && (held = team_detail::acquire(blocks - 1, workers))) threads = 1 + workers;
    }
    ~Team() {
        if (held) team_detail::release(held);
    }
#else
    explicit Team(long long) {}
#endif
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;
};

// Runs body(begin, end, slot) for every block [begin, end) of the
// iteration range [0, iterations), shared among the team's threads as
// above; slot (0 .. team.threads - 1) names the thread, for its storage.
// Returns when every block is done. The body must not throw and must not
// call the host.
template <class Body>
void share_blocks(const Team& team, int iterations, Body&& body) {
    using B = std::remove_reference_t<Body>;
    const int blocks = iterations < team.blocks ? (iterations > 1 ? iterations : 1) : team.blocks;
    team_detail::Loop loop{&team_detail::run_slot<B>, const_cast<void*>(static_cast<const void*>(&body)), iterations,
                           blocks, team.threads < blocks ? team.threads : blocks};
#ifdef GW_TEAM
    if (loop.threads > 1) return team_detail::run(team.held, loop);
#endif
    loop.threads = 1;
    loop.run(loop, 0);
}

// Runs body(i, slot) for every i in [0, iterations), block by block as
// share_blocks runs them.
template <class Body>
void share(const Team& team, int iterations, Body&& body) {
    share_blocks(team, iterations, [&body](int begin, int end, int slot) {
        for (int i = begin; i < end; ++i) body(i, slot);
    });
}

}  // namespace gw
