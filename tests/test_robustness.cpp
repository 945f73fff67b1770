// No argument may take down the session: every listed plug-in is called with
// random argument lists (counts, classes, shapes, index-like values, NaN,
// infinities, cells, function handles, sparse arrays) and must either return
// or take the error exit, without misusing the host. Under the sanitized
// build any read or write outside an array fails the run. Half the calls are
// the plug-in's valid call (test_mutations.cpp) with one to three random
// changes, so that every plug-in reaches its kernel in some of them: each
// must return normally in some calls and refuse others.
#include "mutants.h"

#include <limits>

using namespace mexhost;

namespace {

class Arguments {
public:
    explicit Arguments(unsigned seed) : gen_(seed) {}

    Array any(int depth = 0) {
        switch (pick(depth < 2 ? 14 : 13)) {
            case 0: return doubles(0, 0);
            case 1: return scalar(value());
            case 2: case 3: case 4: return dense(mxDOUBLE_CLASS);
            case 5: return complex_doubles(size(), size(), {}, {});
            case 6: return dense(mxINT16_CLASS);
            case 7: return dense(mxINT32_CLASS);
            case 8: return dense(mxSINGLE_CLASS);
            case 9: return logicals(1, 2, {true, false});
            case 10: return text("x");
            case 11: return function_handle();
            case 12: return sparse(size(), size());
            default: {  // a cell array, some items missing
                std::vector<Array> items;
                int k = pick(6);
                for (int i = 0; i < k; ++i) items.push_back(pick(8) ? any(depth + 1) : Array());
                return cells(1, k, std::move(items));
            }
        }
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

private:
    size_t size() { return size_t(pick(7)); }

    double value() {
        static const double special[] = {0, 1, 2, 3, 2.5, -1, 1e9, -1e9,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(), 0.5};
        if (pick(2)) return pick(8);  // whole numbers that look like indices and counts
        return special[pick(12)];
    }

    Array dense(mxClassID cls) {
        size_t m = size(), n = size();
        Array a = numeric(cls, m, n);
        void* data = mxGetData(a.get());
        for (size_t i = 0; i < m * n; ++i) {
            double v = value();
            switch (cls) {
                case mxDOUBLE_CLASS: static_cast<double*>(data)[i] = v; break;
                case mxSINGLE_CLASS: static_cast<float*>(data)[i] = float(v); break;
                case mxINT16_CLASS: static_cast<int16_t*>(data)[i] = int16_t(pick(9) - 1); break;
                case mxINT32_CLASS: static_cast<int32_t*>(data)[i] = int32_t(pick(9) - 1); break;
                default: break;
            }
        }
        return a;
    }

    std::mt19937 gen_;
};

// A valid call with one to three random changes of those listed for it
// (`all`), now and then an argument more or fewer; nlhs is set to the valid
// call's count or, now and then, a random one.
std::vector<Array> changed_call(const ValidCall& valid, const std::vector<mutants::Mutation>& all, Arguments& make,
                                int& nlhs) {
    std::vector<Array> args = valid.args();
    for (int k = make.pick(3); k >= 0; --k) {
        const auto& m = all[make.pick(int(all.size()))];
        if (mutants::applies(args, m)) args = mutants::mutated(args, m);
    }
    int more = make.pick(12);
    if (more == 0) args.push_back(make.any());
    if (more == 1 && !args.empty()) args.pop_back();
    nlhs = make.pick(4) ? valid.nlhs : make.pick(7);
    return args;
}

TEST(Robustness, RandomArgumentsNeverMisuseTheHost) {
    mutants::TwoThreads threads;
    for (const auto& name : listed_plugins()) {
        const ValidCall* valid = valid_call(name);
        const auto all = valid ? mutants::mutations(raw(valid->args())) : std::vector<mutants::Mutation>{};
        Arguments make(12345);
        int returned = 0, refused = 0;
        for (int trial = 0; trial < 2000; ++trial) {
            std::vector<Array> args;
            int nlhs = 0;
            if (!all.empty() && make.pick(2)) {
                args = changed_call(*valid, all, make, nlhs);
            } else {
                for (int i = make.pick(10); i > 0; --i) args.push_back(make.any());
                nlhs = make.pick(7);
            }
            mutants::calling(name + ", trial " + std::to_string(trial));
            auto o = call(name, nlhs, raw(args));
            ASSERT_TRUE(o.fault.empty()) << name << ", trial " << trial << ": " << o.fault;
            (o.failed ? refused : returned)++;
        }
        EXPECT_GT(refused, 0) << name;
        EXPECT_GT(returned, 0) << name << " never returned normally";
    }
}

}  // namespace
