// The memo tells at once: a memo that takes nothing is said before the first point, a
// memo removed during the run is said when its next line is lost, each once, and the
// acquisition goes on.

#include "acquisition_support.h"

#include <filesystem>

using namespace core;
using namespace toolkit;
using namespace graph;
using namespace acquisition;

namespace {

// Keeps just the messages naming the memo, in the order shown, so that other messages of the run
// don't disturb the comparisons. Shown can be any type with a text member.
template <typename Shown> std::vector<std::string> MemoMessages(const std::vector<Shown>& shown) {
    std::vector<std::string> texts;
    for (const auto& m : shown)
        if (m.text.find("MEMO.CSV") != std::string::npos) texts.push_back(m.text);
    return texts;
}

TEST_F(AcquisitionTest, AMemoThatTakesNothingIsSaidBeforeTheFirstPoint) {
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the failure shows only
    // once something is written. The link lies in the fixture's private current directory.
    std::filesystem::create_symlink("/dev/full", "MEMO.CSV");
    Settings.MemoEnabled = true;
    Settings.SampleInterval = 0.02;
    std::size_t toldBeforeFirstPoint = 0;
    // This replaces the fixture's callback, so it has to count refreshes itself. The number of
    // messages is sampled in the call for point 1, before later points can add any.
    pointObserver.Run = [&] {
        if (++refreshes == 1) toldBeforeFirstPoint = MemoMessages(messages).size();
    };
    GraphWindow* w = Acquiring(4);
    w->Draw();
    EXPECT_EQ(toldBeforeFirstPoint, 1u);
    EXPECT_EQ(MemoMessages(messages),
              std::vector<std::string>{"MEMO.CSV : disque plein, l'acquisition continue sans fichier-mémo"});
    EXPECT_EQ(w->Count(), 4u) << "the acquisition went on";
    std::filesystem::remove("MEMO.CSV");
}

TEST_F(AcquisitionTest, AMemoRemovedDuringTheRunIsSaidOnceAndTheRunGoesOn) {
    Settings.MemoEnabled = true;
    Settings.SampleInterval = 0.02;
    ClearRecordedTones();
    pointObserver.Run = [&] {
        if (++refreshes == 2) std::filesystem::remove("MEMO.CSV"); // as when its folder is deleted
    };
    GraphWindow* w = Acquiring(5);
    w->Draw();
    EXPECT_EQ(w->Count(), 5u);
    EXPECT_EQ(
        MemoMessages(messages),
        std::vector<std::string>{
            "MEMO.CSV : fichier ou dossier de travail supprimé, l'acquisition continue sans fichier-mémo"});
    // Each line kept sounds 200 Hz and the loss sounds 1000 Hz once; points 4 and 5 add no tone
    // because the memo is no longer tried.
    EXPECT_EQ(TonesOf(100), (std::vector<int>{200, 200, 1000})) << "the third line was lost and warned";
    EXPECT_TRUE(AcquisitionNotices(LastAcquisition()).empty()) << "not said a second time";
}

} // namespace
