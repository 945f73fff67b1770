// Every plug-in is a shared object that exports mexFunction and nothing else
// (the symbol version node MEX is the only other name in its table).
#include "support.h"

#include <algorithm>

namespace {

const char* const plugins[] = {"pairgap", "pairgappar"};

TEST(Exports, OnlyMexFunction) {
    for (const char* name : plugins) {
        auto names = mexhost::exported_symbols(name);
        names.erase(std::remove(names.begin(), names.end(), "MEX"), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"mexFunction"}) << name;
    }
}

}  // namespace
