// The threads of a threaded kernel: a team of our own, so that a thread that
// cannot be made (no room for its stack, the process's thread limit) never
// ends the host: the loop then runs on the threads that did start, or on
// the calling thread alone, with the same results.
//
// A kernel asks for a team, makes its per-thread storage for the threads the
// team has, and shares its loop:
//
//     gw::Team team(n, work);                       // holds the workers until it goes
//     std::vector<Scratch> scratch(team.threads);   // one per thread that runs
//     gw::share(team, n, [&](int i, int slot) { ...iteration i, scratch[slot]... });
//
// (gw::share_blocks hands the body a stretch [begin, end) of iterations
// instead; gw::per_thread makes the storage and, where some cannot be had,
// runs the loop on the threads whose storage there is.)
//
// The size: OMP_NUM_THREADS where set (the first number of its list), else
// the processors this process may run on, read at every call; never more
// threads than the loop has iterations (a thread without one costs its
// stack and its storage and does nothing), and never more than its work
// pays for: `work` is what the whole loop costs, counted roughly in
// arithmetic operations, and a thread is worth waking only for `grain` of
// them, so a small loop runs on the calling thread alone.
//
// The threads deal the iterations out by progress: each thread has a
// contiguous share of the iterations, which it works through in small
// stretches taken from the share's counter; once its own share is done it
// takes stretches from the others' shares, so a slow or busy processor holds
// up the loop by one stretch at most, while a thread that keeps up reads
// what it read in the team's last loop of the same range. Every iteration
// writes only its own entries, so the results are the same bits whichever
// thread ran which stretch. The calling thread takes stretches as well and
// never waits for a worker that has not joined the loop by the time the
// counter runs out: a worker woken late on a busy machine finds the loop
// closed and goes back to waiting.
//
// Workers are made on demand, up to the largest team a call has asked for,
// once per process, and wait between loops and calls: a spin no longer
// than the loop just run took (at most some milliseconds; after a call no
// longer than the call took, and at most a millisecond), so that loops and
// calls in quick succession find them awake, then a blocking wait. A call
// takes only as many threads as are its fair share of the processors when
// it starts (the processors less half a processor for every other thread
// that runs); where a loop finds its workers keeping it waiting (one lost
// its processor in the middle of its stretch), the rest of the call takes
// half the threads, down to the calling thread alone. A worker is made only
// while the address space would keep room for `host_reserve` bytes beside
// its stack, so that under an address-space limit a team never takes what
// the host needs next. A process forked from one with workers starts
// without them (the child has only the forking thread) and makes its own;
// unloading the plug-in stops and joins them.
//
// A team told of the call's interrupt (Team::interrupt, interrupt.h) stops
// handing out stretches once it is raised: the calling thread asks the host
// before each of its stretches and while it waits for the workers, every
// thread reads the flag before each of its own.
//
// No host types: kernels include it. Plug-ins compiled without GW_TEAM (see
// plugins/list.txt) run every loop on the calling thread.
#pragma once

#include "interrupt.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace gw {

// Each worker's stack: the kernels keep their storage on the heap.
inline constexpr std::size_t worker_stack = std::size_t(2) << 20;
// Address space left to the host whenever a worker is made: room for what
// the host may map next (OpenBLAS maps a buffer of 128 MB at its first call,
// and spins for ever where it cannot).
inline constexpr std::size_t host_reserve = std::size_t(256) << 20;
// The work, in rough arithmetic operations, that pays for one more thread:
// some tens of microseconds, several times what waking a worker and
// handing it its share costs.
inline constexpr long long grain = 1LL << 17;

namespace team_detail {

// One thread's share of a loop: the iterations from `next` up to `end` not
// yet taken. A cache line each: every thread takes from its own.
struct alignas(64) Share {
    std::atomic<int> next;
    int end;
};

// A loop shared out: `run` takes stretches of `chunk` iterations from the
// share of `slot` until it is done, then from the other shares in turn,
// until none is left, for the thread of `slot`.
struct Loop {
    void (*run)(const Loop&, int slot);
    void* body;
    int iterations, chunk, threads;
    Share* shares;         // one per thread
    Interrupt* interrupt;  // null: none
};

// Whether the thread of `slot` is to take no more stretches: slot 0, the
// calling thread, asks the host.
inline bool stop(const Loop& l, int slot) {
    return l.interrupt && (slot == 0 ? l.interrupt->ask() : l.interrupt->stopped());
}

template <class Body>
void run_slot(const Loop& l, int slot) {
    Body& body = *static_cast<Body*>(l.body);
    for (int i = 0; i < l.threads; ++i) {
        Share& s = l.shares[(slot + i) % l.threads];
        for (;;) {
            if (stop(l, slot)) return;
            const int begin = s.next.fetch_add(l.chunk, std::memory_order_relaxed);
            if (begin >= s.end) break;
            body(begin, s.end - begin < l.chunk ? s.end : begin + l.chunk, slot);
        }
    }
}

#ifdef GW_TEAM
// The workers' side (team.cpp). acquire makes workers up to `workers` where
// missing and holds them for one call: null when another call holds them;
// `made` says how many there are. run does the loop on the calling thread
// and on the workers that join it, and returns when every stretch is done.
struct State;
State* acquire(int workers, int& made, bool many_loops);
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

// A loop's work, estimated in doubles from its sizes (where a product of
// counts could pass 2^63), as the operations Team takes.
inline long long ops(double work) { return work < 1 ? 0 : work > 0x1p62 ? (1LL << 62) : (long long)work; }

// Threads that a loop of `work` operations pays for: at least 1.
inline int worth(long long work) {
    const long long t = work / grain;
    return t < 1 ? 1 : t > (1 << 30) ? (1 << 30) : int(t);
}

// The team of one call, from its making until it goes out of scope: for a
// loop of `iterations` costing `work`, min(team_size(iterations),
// worth(work)) threads asked for, and as many threads to run the loop as
// there are workers (made now where missing) plus the calling thread, and
// as are its share of the processors (`many_loops`: the call runs many short
// loops, and takes only processors that no other thread wants). Where
// another call holds the workers (calls from two host threads at once), the
// calling thread runs the whole loop.
class Team {
public:
    int blocks = 1;   // threads asked for
    int threads = 1;  // threads that run the loop: the calling thread and the workers there are (1 .. blocks)
    Interrupt* interrupt = nullptr;  // the call's, where its loops are to stop on it

#ifdef GW_TEAM
    team_detail::State* held = nullptr;  // the workers, while this team has them

    Team(long long iterations, long long work, bool many_loops = false) : blocks(team_size(iterations)) {
        if (worth(work) < blocks) blocks = worth(work);
        int workers = 0;
        if (blocks > 1 && (held = team_detail::acquire(blocks - 1, workers, many_loops))) threads = 1 + workers;
    }
    ~Team() {
        if (held) team_detail::release(held);
    }
#else
    Team(long long, long long, bool = false) {}
#endif
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;
};

// Runs body(begin, end, slot) over stretches [begin, end) that together
// cover [0, iterations) once, shared among the team's threads by progress;
// slot (0 .. team.threads - 1) names the thread, for its storage. A stretch
// is a few iterations (about an eighth of a thread's even share), so that
// the threads finish together whatever their speeds. Returns when every
// stretch is done. The body must not throw and must not call the host.
template <class Body>
void share_blocks(const Team& team, int iterations, Body&& body) {
    if (iterations <= 0) return;
#ifdef GW_TEAM
    const int threads = team.threads < iterations ? team.threads : iterations;
    // The shares live here for a team of up to `local` threads, else on
    // the heap; without room for them the calling thread runs the loop.
    constexpr int local = 16;
    team_detail::Share here[local];
    std::unique_ptr<team_detail::Share[]> there;
    team_detail::Share* shares = here;
    if (threads > local) shares = (there = std::unique_ptr<team_detail::Share[]>(new (std::nothrow) team_detail::Share[threads])).get();
    if (threads > 1 && shares) {
        for (int t = 0; t < threads; ++t) {
            shares[t].next.store(int((long long)iterations * t / threads), std::memory_order_relaxed);
            shares[t].end = int((long long)iterations * (t + 1) / threads);
        }
        using B = std::remove_reference_t<Body>;
        const int per = iterations / (8 * threads);
        team_detail::Loop loop{&team_detail::run_slot<B>, const_cast<void*>(static_cast<const void*>(&body)),
                               iterations, per > 1 ? per : 1, threads, shares, team.interrupt};
        return team_detail::run(team.held, loop);
    }
#else
    (void)team;
#endif
    body(0, iterations, 0);
}

// Runs body(i, slot) for every i in [0, iterations), stretch by stretch as
// share_blocks runs them.
template <class Body>
void share(const Team& team, int iterations, Body&& body) {
    share_blocks(team, iterations, [&body](int begin, int end, int slot) {
        for (int i = begin; i < end; ++i) body(i, slot);
    });
}

// Per-thread storage with a fallback: make(slot) makes the storage of one
// thread and says whether it could (it must not throw), for slots 0, 1, ...
// up to team.threads - 1 or the first that fails; the team then runs its
// loops on the threads whose storage there is. Returns false when not even
// the calling thread's could be had.
template <class Make>
bool per_thread(Team& team, Make&& make) {
    int made = 0;
    while (made < team.threads && make(made)) ++made;
    if (made > 0) team.threads = made;
    return made > 0;
}

}  // namespace gw
