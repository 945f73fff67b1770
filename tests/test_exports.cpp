// Every plug-in in plugins/list.txt is a shared object that exports
// mexFunction and nothing else (the symbol version node MEX is the only
// other name in its table).
#include "support.h"

#include <algorithm>

namespace {

TEST(Exports, OnlyMexFunction) {
    auto plugins = listed_plugins();
    ASSERT_FALSE(plugins.empty());
    for (const auto& name : plugins) {
        auto names = mexhost::exported_symbols(name);
        names.erase(std::remove(names.begin(), names.end(), "MEX"), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"mexFunction"}) << name;
    }
}

}  // namespace
