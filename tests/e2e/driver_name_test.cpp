// The name the driver gives (function 2000) is shown where a user looks for the bench:
// in both channel dialogs and in the credits.

#include "e2e_support.h"

#include "dialog_text.h"

#include "toolkit/font.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace e2e {
namespace {

TEST(DriverName, ShownInTheChannelDialogsAndTheCredits) {
    auto bench = Bench::Scripted("nom Banc du lycée\nentrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    Script script = Menu('p', 'p');
    script += {"capture principale.png", "key Esc"};
    script += Menu('p', 'a');
    script += {"capture auxiliaire.png", "key Esc"};
    script += Menu('a', 'g');
    script += {"capture generique.png", "key Enter"};
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const std::string line = "pilote de l'interruption 250 : Banc du lycée";
    for (const char* capture : {"principale.png", "auxiliaire.png"}) {
        const auto image = ReadPng(ws.File(capture));
        ASSERT_TRUE(image) << capture;
        EXPECT_TRUE(ShowsDialogText(*image, line)) << capture;
    }
    const auto credits = ReadPng(ws.File("generique.png"));
    ASSERT_TRUE(credits);
    EXPECT_TRUE(ShowsText(*credits, line));
    EXPECT_TRUE(ShowsCredits(*credits));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
