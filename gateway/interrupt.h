// Ctrl-C during a long call, as the kernels see it. Where the host tells a
// plug-in that the user interrupted (frame.h finds how), a kernel's long
// loops look every millisecond or so of work and, once told, end the call:
// they stop, release their storage and return Status::interrupted, which the
// frame turns into its message. Where the host gives no such word, a look
// costs a counter and nothing changes.
//
// Only the calling thread asks the host (no host call is made from a worker
// thread); it raises a flag that every thread of a team reads at its next
// look, and that the team itself reads between stretches (team.h), so that
// the threads stop within a look of each other.
//
// No host types: kernels include it.
#pragma once

#include <atomic>

namespace gw {

class Interrupt {
public:
    // The host's query: true while an interrupt waits. Null: no such word.
    using Query = bool (*)();

    explicit Interrupt(Query query = nullptr) : query_(query) {}
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    // On the calling thread only: asks the host, and raises the flag once it
    // says the user interrupted. Whether the call is to stop.
    bool ask() {
        if (query_ && !stopped() && query_()) stop_.store(true, std::memory_order_relaxed);
        return stopped();
    }

    // On any thread: whether the calling thread has been told to stop.
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }

private:
    Query query_;
    std::atomic<bool> stop_{false};
};

// The interrupt of a kernel called with none: never raised.
inline Interrupt& no_interrupt() {
    static Interrupt none;
    return none;
}

// The work of one thread between two looks: a look every `every` rough
// arithmetic operations (as team.h counts work), about a millisecond, so
// that looking costs nothing beside the work. The calling thread (`asks`)
// asks the host, the others read the flag.
class Watch {
public:
    static constexpr long long every = 1LL << 21;

    Watch(Interrupt& interrupt, bool asks) : interrupt_(&interrupt), asks_(asks) {}

    // Counts `work` operations done; true once the call is to stop (looked
    // at only when the count runs out).
    bool done(long long work) {
        if ((left_ -= work) > 0) return false;
        left_ = every;
        return asks_ ? interrupt_->ask() : interrupt_->stopped();
    }

    bool stopped() const { return interrupt_->stopped(); }

private:
    Interrupt* interrupt_;
    bool asks_;
    long long left_ = every;
};

// Runs body(b, e) over [begin, end) in pieces of about one look's work, at
// `cost` operations an iteration, with a look after each piece. Stops where
// the body returns false or the call is to stop; true when it ran to the end.
template <class Body>
bool watched(Watch& watch, int begin, int end, long long cost, Body&& body) {
    const long long per = cost > 0 ? Watch::every / cost : Watch::every;
    const int piece = per < 1 ? 1 : per > (1 << 30) ? (1 << 30) : int(per);
    for (int i = begin; i < end;) {
        const int e = end - i <= piece ? end : i + piece;
        if (!body(i, e) || watch.done((long long)(e - i) * cost)) return false;
        i = e;
    }
    return true;
}

}  // namespace gw
