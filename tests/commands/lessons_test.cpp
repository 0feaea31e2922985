// The ready lessons of data/seances: each is read whole, without a refused line, and its
// calibrations compile.
#include "commands/settings_file.h"

#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/settings_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace core;
using namespace commands;
using namespace expression;

namespace {

namespace fs = std::filesystem;

TEST(Lessons, EachIsReadWithoutARefusedLineAndItsCalibrationsCompile) {
    const fs::path folder = fs::path(ONDIVAR_SOURCE_DIR) / "data" / "seances";
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".CFG") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        seen.insert(name);
        ResetSettings();
        const SettingsLoadResult result = LoadSettingsFrom(entry.path().string());
        EXPECT_TRUE(result.fileFound);
        EXPECT_EQ(result.error, "");
        for (const std::string& bad : result.badLines)
            ADD_FAILURE() << bad;
        const ChannelCompileCodes codes = graph::CompileChannelSettings();
        EXPECT_EQ(codes.main, 0);
        EXPECT_EQ(codes.aux, 0);
        EXPECT_EQ(codes.x, 0);
        EXPECT_GT(Settings.TimedPointCount, 0);
    }
    ResetSettings();
    // The four lessons the README and the help name.
    for (const char* lesson :
         {"charge_condensateur.CFG", "sinusoide_periode.CFG", "son_440hz.CFG", "loi_ohm.CFG"})
        EXPECT_TRUE(seen.count(lesson)) << lesson << " is missing";
}

} // namespace
