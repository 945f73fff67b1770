// Every plug-in in plugins/list.txt is a shared object that exports
// mexFunction and nothing else (the symbol version node MEX is the only
// other name in its table).
#include "support.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> listed_plugins() {
    std::ifstream f(PLUGIN_LIST);
    std::vector<std::string> names;
    for (std::string line; std::getline(f, line);) {
        std::istringstream words(line);
        std::string name;
        if (words >> name && name[0] != '#') names.push_back(name);
    }
    return names;
}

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
