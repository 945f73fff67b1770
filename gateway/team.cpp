// The workers of team.h, one set per plug-in (this file is compiled into
// each threaded plug-in; nothing here is exported).
//
// A call posts its loop by raising a ticket, (jobs << 32) | threads: the
// workers of slots below `threads` run their share, the others go back to
// waiting, and the last to finish tells the caller. Waiting is a spin on the
// ticket for a while (so that calls in quick succession find their workers
// awake, about as fast as an OpenMP runtime's pool) and then a blocking wait
// on a condition variable; a waiter that blocks says so first, and whoever
// changes what it waits for looks after the change and wakes it if so (both
// in sequentially consistent order, so that one of the two sees the other).
//
// Everything a process's workers share lives in one State, made on first use
// by the process that runs the workers. A child forked from it has the
// State's memory but none of its threads, and locks that a worker may have
// held: it leaves that State alone and makes its own.
#include "team.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace gw {

namespace team_detail {

namespace {

using Clock = std::chrono::steady_clock;

// How long a waiter spins before it blocks, where every worker can have a
// processor of its own; where they cannot, spinning only takes processors
// from the threads with work, and waiters block at once. A worker woken from
// a blocking wait may take milliseconds to get a processor on a busy
// machine, so the spin lasts about as long as GCC's OpenMP runtime's does
// here (calls 10 ms apart find its workers awake, 20 ms apart asleep).
constexpr std::chrono::nanoseconds spin_time = std::chrono::milliseconds(15);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

int processors() {
    static const int count = [] {
#if defined(__linux__)
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
        long c = sysconf(_SC_NPROCESSORS_ONLN);
        return c > 0 && c < INT_MAX ? int(c) : 1;
    }();
    return count;
}

// The first number of OMP_NUM_THREADS ("8" or "8,2"), where it is a whole
// number of at least 1; else 0.
int asked() {
    const char* v = std::getenv("OMP_NUM_THREADS");
    if (!v) return 0;
    while (*v == ' ' || *v == '\t') ++v;
    long long n = 0;
    const char* digits = v;
    for (; *v >= '0' && *v <= '9'; ++v)
        if (n <= INT_MAX) n = 10 * n + (*v - '0');
    while (*v == ' ' || *v == '\t') ++v;
    if (v == digits || (*v != '\0' && *v != ',') || n < 1) return 0;
    return n > INT_MAX ? INT_MAX : int(n);
}

}  // namespace

struct Worker;

struct State {
    std::mutex hold;  // held by the call that has the workers
    std::mutex m;     // for the blocking waits
    std::condition_variable wake, done;
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<int> sleepers{0};       // workers in a blocking wait, or about to be
    std::atomic<int> pending{0};        // workers still running the current loop
    std::atomic<bool> caller_waits{false};
    std::atomic<bool> stopping{false};
    std::atomic<long long> spin_ns{0};  // how long waiters spin
    const Loop* loop = nullptr;         // written before the ticket that posts it
    std::vector<std::unique_ptr<Worker>> workers;
};

struct Worker {
    State* state;
    int slot;
    std::uint64_t seen;  // the ticket when it was made: the next one is its first
    pthread_t id;
};

namespace {

// Spins until `changed` holds or the state's spin time has passed; the
// caller then blocks if it must.
template <class Changed>
void spin(const State& s, Changed&& changed) {
    const long long ns = s.spin_ns.load(std::memory_order_relaxed);
    if (ns <= 0) return;
    const Clock::time_point until = Clock::now() + std::chrono::nanoseconds(ns);
    for (unsigned i = 1; !changed(); ++i) {
        relax();
        if (i % 64 == 0 && Clock::now() >= until) return;
    }
}

std::uint64_t next_ticket(State& s, std::uint64_t seen) {
    std::uint64_t t = seen;
    spin(s, [&] { return (t = s.ticket.load(std::memory_order_acquire)) != seen; });
    if (t != seen) return t;
    std::unique_lock<std::mutex> lock(s.m);
    s.sleepers.fetch_add(1);
    while ((t = s.ticket.load()) == seen) s.wake.wait(lock);
    s.sleepers.fetch_sub(1);
    return t;
}

void* work(void* arg) {
    Worker& me = *static_cast<Worker*>(arg);
    State& s = *me.state;
    for (std::uint64_t seen = me.seen;;) {
        seen = next_ticket(s, seen);
        if (s.stopping.load(std::memory_order_acquire)) return nullptr;
        if (me.slot >= int(seen & 0xffffffffu)) continue;  // not in this loop's team
        const Loop& loop = *s.loop;
        loop.run(loop, me.slot);
        if (s.pending.fetch_sub(1) == 1 && s.caller_waits.load()) {
            { std::lock_guard<std::mutex> lock(s.m); }
            s.done.notify_one();
        }
    }
}

void post(State& s, std::uint64_t ticket) {
    s.ticket.store(ticket);
    if (s.sleepers.load() > 0) {
        // A worker that counted itself a sleeper holds m until it waits.
        { std::lock_guard<std::mutex> lock(s.m); }
        s.wake.notify_all();
    }
}

// Whether the address space has room for another worker's stack and the
// host's reserve beside it: a mapping of both, made and given back.
bool room_for_worker() {
    const std::size_t probe = host_reserve + worker_stack;
    void* p = mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, probe);
    return true;
}

// Makes workers until there are `want` or one cannot be made; returns how
// many there are.
int grow(State& s, int want) {
    while (int(s.workers.size()) < want) {
        if (!room_for_worker()) break;
        std::unique_ptr<Worker> w(new (std::nothrow) Worker{&s, int(s.workers.size()) + 1, s.ticket.load(), {}});
        if (!w) break;
        try {
            s.workers.reserve(s.workers.size() + 1);
        } catch (...) {
            break;
        }
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) break;
        int made = pthread_attr_setstacksize(&attr, worker_stack);
        if (made == 0) made = pthread_create(&w->id, &attr, work, w.get());
        pthread_attr_destroy(&attr);
        if (made != 0) break;
        s.workers.push_back(std::move(w));
    }
    const int workers = int(s.workers.size());
    s.spin_ns.store(workers < processors() ? std::chrono::nanoseconds(spin_time).count() : 0);
    return workers < want ? workers : want;
}

// The workers of this process, stopped and joined when the plug-in is
// unloaded or the process ends.
class Pool {
public:
    ~Pool() {
        if (!state_ || getpid() != owner_) return;
        State& s = *state_;
        s.stopping.store(true);
        post(s, ((s.ticket.load() >> 32) + 1) << 32);
        for (auto& w : s.workers) pthread_join(w->id, nullptr);
        delete state_;
    }

    // This process's state; null if it cannot be made.
    State* state() {
        std::lock_guard<std::mutex> lock(guard_);
        const pid_t pid = getpid();
        if (state_ && owner_ != pid) state_ = nullptr;  // a forked child: the parent's is left as it is
        if (!state_) state_ = new (std::nothrow) State, owner_ = pid;
        return state_;
    }

private:
    std::mutex guard_;
    State* state_ = nullptr;
    pid_t owner_ = 0;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

State* acquire(int workers, int& made) {
    State* s = pool().state();
    if (!s || !s->hold.try_lock()) return nullptr;
    made = grow(*s, workers);
    return s;
}

void release(State* held) { held->hold.unlock(); }

void run(State* held, const Loop& loop) {
    State& s = *held;
    s.loop = &loop;
    s.pending.store(loop.threads - 1, std::memory_order_relaxed);
    post(s, ((s.ticket.load(std::memory_order_relaxed) >> 32) + 1) << 32 | std::uint64_t(loop.threads));
    loop.run(loop, 0);
    spin(s, [&] { return s.pending.load(std::memory_order_acquire) == 0; });
    if (s.pending.load(std::memory_order_acquire) == 0) return;
    std::unique_lock<std::mutex> lock(s.m);
    s.caller_waits.store(true);
    while (s.pending.load() != 0) s.done.wait(lock);
    s.caller_waits.store(false, std::memory_order_relaxed);
}

}  // namespace team_detail

int team_size(long long iterations) {
    int most = team_detail::asked();
    if (most < 1) most = team_detail::processors();
    if (iterations < most) return iterations > 1 ? int(iterations) : 1;
    return most;
}

}  // namespace gw
