// The workers of team.h, one set per plug-in (this file is compiled into
// each threaded plug-in; nothing here is exported).
//
// A call posts its loop by raising a ticket, (generation << 32) | threads:
// the workers of slots below `threads` try to join it, the others go back to
// waiting. Joining is a compare-and-swap on `entry`, which holds the
// generation of the open loop, a closed bit and the count of workers that
// joined; the calling thread closes the loop once its counter has run out,
// and then waits only for the workers that joined, each of which counts
// itself finished when its last stretch is done. So a worker that wakes
// late, on a busy machine, costs the call nothing: it finds the loop closed
// (or another generation) and never touches the loop, which lives on the
// caller's stack.
//
// Waiting is a spin on the ticket for a while (so that calls in quick
// succession find their workers awake) and then a blocking wait on a
// condition variable; a waiter that blocks says so first, and whoever
// changes what it waits for looks after the change and wakes it if so (both
// in sequentially consistent order, so that one of the two sees the other).
// After a loop the workers spin no longer than the loop took (at most
// 15 ms), and after a call no longer than the call took, and at most 1 ms.
// A call takes only as many threads as are its fair share of the processors
// when it starts (the calling thread alone on a machine busy twice over):
// the others are neither woken nor waited for. A loop whose joined workers
// keep it waiting longer than it had run halves the threads of the rest of
// the call.
//
// Everything a process's workers share lives in one State, made on first use
// by the process that runs the workers. A child forked from it has the
// State's memory but none of its threads, and locks that a worker may have
// held: it leaves that State alone and makes its own.
#include "team.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

// The longest a waiter spins before it blocks, between the loops of one
// call (a worker woken from a blocking wait may take milliseconds to get a
// processor on a busy machine).
constexpr std::chrono::nanoseconds spin_time = std::chrono::milliseconds(15);
// The longest the workers spin after a call, and never longer than the call
// took: for a short call, a spin as long as the work itself is already as
// much again as the call cost; for a long one, waking the workers (some
// microseconds) costs little beside it, while workers that spin on take the
// processors from what the host does next, as another threaded plug-in's
// call, whose team has workers of its own.
constexpr std::chrono::nanoseconds spin_after = std::chrono::milliseconds(1);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// The processors this process may run on now: read at every call, since
// the host may be moved to fewer (taskset) between two calls.
int processors() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    long c = sysconf(_SC_NPROCESSORS_ONLN);
    return c > 0 && c < INT_MAX ? int(c) : 1;
}

// Threads of the whole machine that run or wait for a processor now (the
// fourth field of /proc/loadavg, "running/total"); -1 where unknown.
int runnable() {
#if defined(__linux__)
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* c = text;
    for (int field = 0; field < 3; ++field) {
        while (*c && *c != ' ') ++c;
        while (*c == ' ') ++c;
    }
    if (*c < '0' || *c > '9') return -1;
    long n = 0;
    for (; *c >= '0' && *c <= '9' && n < INT_MAX / 10; ++c) n = 10 * n + (*c - '0');
    return int(n);
#else
    return -1;
#endif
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

// entry: generation << 32 | closed | joined.
constexpr std::uint64_t closed_bit = std::uint64_t(1) << 31;
constexpr std::uint64_t joined_mask = closed_bit - 1;

}  // namespace

struct Worker;

struct State {
    std::mutex hold;  // held by the call that has the workers
    std::mutex m;     // for the blocking waits
    std::condition_variable wake, done;
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<std::uint64_t> entry{closed_bit};  // the open loop and who joined it
    std::atomic<int> sleepers{0};                  // workers in a blocking wait, or about to be
    std::atomic<int> finished{0};                  // workers of the current loop done with it
    std::atomic<bool> caller_waits{false};
    std::atomic<bool> stopping{false};
    std::atomic<long long> spin_ns{0};  // how long waiters spin
    Clock::time_point since;            // when it took them
    int call_threads = INT_MAX;         // the most threads its loops take from now on
    const Loop* loop = nullptr;         // written before the entry that opens it
    std::vector<std::unique_ptr<Worker>> workers;
};

struct Worker {
    State* state;
    int slot;
    std::uint64_t seen;  // the ticket when it was made: the next one is its first
    pthread_t id;
};

namespace {

// Spins until `changed` holds or `limit` nanoseconds have passed since the
// spin began, `limit` read afresh as it goes (a waiter that starts spinning
// before the call that just ended has set the next spin time keeps to it);
// the caller then blocks if it must.
template <class Limit, class Changed>
void spin(Limit&& limit, Changed&& changed) {
    if (limit() <= 0) return;
    const Clock::time_point start = Clock::now();
    for (unsigned i = 1; !changed(); ++i) {
        relax();
        if (i % 64 == 0 && Clock::now() - start >= std::chrono::nanoseconds(limit())) return;
    }
}

std::uint64_t next_ticket(State& s, std::uint64_t seen) {
    std::uint64_t t = seen;
    spin([&] { return s.spin_ns.load(std::memory_order_relaxed); },
         [&] { return (t = s.ticket.load(std::memory_order_acquire)) != seen; });
    if (t != seen) return t;
    std::unique_lock<std::mutex> lock(s.m);
    s.sleepers.fetch_add(1);
    while ((t = s.ticket.load()) == seen) s.wake.wait(lock);
    const int left = s.sleepers.fetch_sub(1) - 1;
    lock.unlock();
    // Woken, it wakes the next sleeper (post wakes one): the calling thread
    // then wakes one thread rather than a dozen at once, which on a busy
    // machine could take its own processor from it.
    if (left > 0) s.wake.notify_one();
    return t;
}

// Joins the loop of generation `generation` if it is still open.
bool join(State& s, std::uint64_t generation) {
    std::uint64_t e = s.entry.load(std::memory_order_acquire);
    while ((e >> 32) == generation && !(e & closed_bit))
        if (s.entry.compare_exchange_weak(e, e + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    return false;
}

void* work(void* arg) {
    Worker& me = *static_cast<Worker*>(arg);
    State& s = *me.state;
    for (std::uint64_t seen = me.seen;;) {
        seen = next_ticket(s, seen);
        if (s.stopping.load(std::memory_order_acquire)) return nullptr;
        if (me.slot >= int(seen & 0xffffffffu) || !join(s, seen >> 32)) continue;
        const Loop& loop = *s.loop;
        loop.run(loop, me.slot);
        // The loop may be gone once this is counted: nothing of it is read after.
        s.finished.fetch_add(1);
        if (s.caller_waits.load()) {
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
        s.wake.notify_one();  // each sleeper woken wakes the next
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
// many there are, at most `want`.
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
    return workers < want ? workers : want;
}

// The threads a call may take: the processors, less half a processor for
// every thread of the machine that runs, other than this call's own (the
// calling thread and the workers still spinning): where other threads
// want the processors, the scheduler shares them out, and a team of about
// its fair share gets processors for its threads without waiting long for
// one. A call of many loops, each ending when every thread that joined it
// is done, loses a time slice whenever one of them is preempted: it takes
// only the processors that no other thread wants. An eighth of the
// processors to spare, so that a team of every processor still runs whole
// beside a process or two that come and go; at least 1.
int processors_free(const State& s, bool many_loops) {
    const int all = processors(), running = runnable();
    if (running < 0) return all;
    const int spinning = int(s.workers.size()) - s.sleepers.load(std::memory_order_relaxed);
    int others = running - 1 - (spinning > 0 ? spinning : 0);
    if (others < 0) others = 0;
    const int free = all - (many_loops ? others : others / 2) + (all + 7) / 8;
    return free < 1 ? 1 : free;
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

State* acquire(int workers, int& made, bool many_loops) {
    State* s = pool().state();
    if (!s || !s->hold.try_lock()) return nullptr;
    made = grow(*s, workers);
    // Only threads with a processor to run on take part: on a busy machine a
    // worker would wait for one while the others wait for it, and spinning
    // would take processors from the threads with work. Those that take
    // part spin between the call's loops.
    const int free = processors_free(*s, many_loops);
    if (made + 1 > free) made = free - 1;
    s->since = Clock::now();
    s->call_threads = INT_MAX;
    s->spin_ns.store(std::chrono::nanoseconds(spin_time).count(), std::memory_order_relaxed);
    return s;
}

void release(State* held) {
    State& s = *held;
    const long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - s.since).count();
    const long long most = std::min<long long>(s.spin_ns.load(std::memory_order_relaxed),
                                               std::chrono::nanoseconds(spin_after).count());
    s.spin_ns.store(took < most ? took : most, std::memory_order_relaxed);
    s.hold.unlock();
}

void run(State* held, const Loop& loop) {
    State& s = *held;
    // Where the call has found that its workers keep it waiting, fewer of
    // them join; the calling thread and those that do take the others'
    // shares. At one, the calling thread runs the loop alone.
    const int threads = loop.threads < s.call_threads ? loop.threads : s.call_threads;
    if (threads <= 1) return loop.run(loop, 0);
    const Clock::time_point start = Clock::now();
    const std::uint64_t generation = (s.ticket.load(std::memory_order_relaxed) >> 32) + 1;
    s.loop = &loop;
    s.finished.store(0, std::memory_order_relaxed);
    s.entry.store(generation << 32, std::memory_order_release);
    post(s, generation << 32 | std::uint64_t(threads));
    loop.run(loop, 0);
    const Clock::time_point own = Clock::now();
    // Every stretch is taken: no worker joins from here on.
    const int joined = int(s.entry.fetch_or(closed_bit) & joined_mask);
    // The workers that joined are each in their last stretch.
    const long long wait_ns = std::chrono::nanoseconds(spin_time).count();
    spin([&] { return wait_ns; }, [&] { return s.finished.load(std::memory_order_acquire) == joined; });
    if (s.finished.load(std::memory_order_acquire) != joined) {
        std::unique_lock<std::mutex> lock(s.m);
        s.caller_waits.store(true);
        // A loop told of an interrupt asks the host as it waits, so that
        // workers in long stretches hear of it.
        while (s.finished.load() != joined)
            if (!loop.interrupt) s.done.wait(lock);
            else if (!loop.interrupt->ask()) s.done.wait_for(lock, std::chrono::milliseconds(1));
            else s.done.wait(lock);
        s.caller_waits.store(false, std::memory_order_relaxed);
    }
    // Till the next loop the workers spin no longer than this one took: the
    // calling thread may have work of its own to do first, which spinning
    // workers slow (they take a processor's share of its core, of its power,
    // or of the machine from it).
    const Clock::time_point end = Clock::now();
    const long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    const long long most = std::chrono::nanoseconds(spin_time).count();
    s.spin_ns.store(took < most ? took : most, std::memory_order_relaxed);
    // A joined worker that kept the calling thread waiting twice as long as
    // the whole loop had taken it until then, and a millisecond or more (a
    // time slice, not a worker waking or a cold cache), lost its processor
    // in the middle of its stretch: the machine is busier than the call's
    // start showed. The rest of the call takes half the threads (the
    // calling thread alone in the end), so that it never costs much more
    // than on one thread.
    if (end - own > 2 * (own - start) && end - own >= std::chrono::milliseconds(1)) s.call_threads = threads / 2;
}

}  // namespace team_detail

int team_size(long long iterations) {
    int most = team_detail::asked();
    if (most < 1) most = team_detail::processors();
    if (iterations < most) return iterations > 1 ? int(iterations) : 1;
    return most;
}

}  // namespace gw
