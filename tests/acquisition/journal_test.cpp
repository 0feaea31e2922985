// The journal of a run: what it was set up with, and the interval it obtained as the
// points came (mean, lateness, gaps), for a timed run and for a block.

#include "sampler_support.h"

#include "acquisition/journal.h"
#include "acquisition/outcome.h"

#include "other_user.h"
#include "test_support.h"

#include <sys/stat.h>

using namespace acquisition;

namespace {

class JournalTest : public SamplerTest {
  protected:
    static JournalSetup Facts() {
        JournalSetup s;
        s.When = 1800000000; // 15/01/2027 in every time zone
        s.Drivers = {"pilote de l'interruption 250 : Banc simulé"};
        s.Inputs = {{"P", "U (V)", 250, 3, 0, "P*5/4096"}};
        s.IntervalAsked = 0.01;
        s.Memo = "MEMO.CSV";
        return s;
    }
    static bool Has(const std::string& text, const std::string& line) {
        return text.find(line + "\n") != std::string::npos;
    }
};

TEST_F(JournalTest, ATimedRunSaysItsSetUpAndTheIntervalItObtained) {
    JournalSetup setup = Facts();
    TriggerSpec trigger;
    trigger.Level = 2.5;
    trigger.Falling = true;
    trigger.Pretrigger = 4;
    setup.Trigger = trigger;
    setup.TriggerName = "U (V)";
    setup.LowLatency = true;
    JournalSink journal(setup);
    FakeChannels channels(clock, [this](Channel, unsigned n, double) -> Reading {
        // The 30th reading takes 35 ms: point 30 ends late and point 31 starts 35 ms
        // after its schedule, a gap of more than two intervals.
        if (n == 30) clock.Advance(0.035);
        return 1000.0L;
    });
    AcquisitionOutcome out;
    Sampler sampler(clock, control, forms, Options(50, 0.01));
    sampler.Add(journal);
    sampler.RunTimed(channels, out);
    ASSERT_EQ(out.Points, 50u);
    const std::string& t = out.Journal;

    EXPECT_TRUE(t.starts_with("Journal de l'acquisition\n")) << t;
    EXPECT_NE(t.find("date : 15/01/2027 à "), std::string::npos) << t;
    EXPECT_TRUE(Has(t, "pilote de l'interruption 250 : Banc simulé")) << t;
    EXPECT_TRUE(Has(t, "voie P (U (V)) : interruption 250, fonction 3, décalage 0, étalonnage « P*5/4096 »"))
        << t;
    EXPECT_TRUE(Has(t, "mode : acquisition f(t), cadencée par l'ordinateur")) << t;
    EXPECT_TRUE(Has(t, "intervalle demandé : 0,01 s")) << t;
    // 49 steps of 10 ms with one of them 35 ms later: the largest lateness is the slow reading's.
    EXPECT_NE(t.find("s en moyenne, retard moyen "), std::string::npos) << t;
    EXPECT_NE(t.find("plus grand retard 25,"), std::string::npos) << t;
    EXPECT_NE(t.find(", 1 trou de plus de 2 intervalles\n"), std::string::npos) << t;
    EXPECT_TRUE(Has(t, "déclenchement : sur P (U (V)), descendant au niveau 2,5, 4 points gardés avant"))
        << t;
    EXPECT_TRUE(Has(t, "nombre de points : 50")) << t;
    EXPECT_TRUE(Has(t, "fichier-mémo : MEMO.CSV")) << t;
    EXPECT_TRUE(Has(t, "latence du processeur : tenue à 0 pendant l'acquisition (/dev/cpu_dma_latency)"))
        << t;
}

TEST_F(JournalTest, ABlockIsTimedByTheInterfaceAndAProblemIsNoted) {
    JournalSetup setup = Facts();
    setup.IntervalAsked = 1e-5;
    setup.Memo.reset();
    JournalSink journal(setup);
    // A block whose driver goes after its first read of 256 points.
    struct LostBlock final : BlockSource {
        unsigned reads = 0;
        ArmResult Arm(const BlockRequest&) override { return ArmedBlock{2e-5L, 0, false}; }
        std::variant<CapturedCount, Loss> Poll() override { return CapturedCount{1000, false}; }
        std::optional<Loss> Read(unsigned points, std::vector<long double>& values) override {
            if (reads++ > 0) return Loss{250};
            values.assign(points, 7.0L);
            return std::nullopt;
        }
        unsigned ReadBatch() const override { return 256; }
        void Stop() override {}
    } block;
    AcquisitionOutcome out;
    Sampler sampler(clock, control, forms, Options(1000, 1e-5));
    sampler.Add(journal);
    sampler.RunBlock(block, out);
    const std::string& t = out.Journal;
    EXPECT_TRUE(Has(t, "mode : acquisition rapide, cadencée par l'interface")) << t;
    EXPECT_TRUE(Has(t, "intervalle obtenu : 2e-05 s en moyenne (horloge de l'interface)")) << t;
    EXPECT_TRUE(Has(t, "nombre de points : 256")) << t;
    EXPECT_TRUE(Has(t, "fichier-mémo : aucun")) << t;
    EXPECT_TRUE(Has(t, "latence du processeur : non tenue (/dev/cpu_dma_latency ne s'ouvre pas)")) << t;
    EXPECT_NE(t.find("remarque : " + AcquisitionNotices(out).back() + "\n"), std::string::npos) << t;
}

TEST(JournalFile, GoesBesideTheDataFileAndSaysWhyItCannot) {
    EXPECT_EQ(JournalFileName("mesures/ESSAI.CSV"), "mesures/ESSAI.JOURNAL");
    EXPECT_EQ(JournalFileName("v1.2/ESSAI"), "v1.2/ESSAI.JOURNAL");
    testsupport::ScratchDir dir{"ondivar-journal"};
    const std::string path = (dir.Path() / "ESSAI.JOURNAL").string();
    ASSERT_TRUE(WriteJournal(path, "Journal de l'acquisition\n"));
    EXPECT_EQ(testsupport::ReadFile(path), "Journal de l'acquisition\n");
    const core::Expected<void> refused =
        WriteJournal((dir.Path() / "absent" / "ESSAI.JOURNAL").string(), "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "ESSAI.JOURNAL : répertoire introuvable");
}

TEST(JournalFile, AnotherUsersLinkAtItsNameIsNotWrittenThrough) {
    // A class's shared folder: the journal is written as the save is, never through a
    // link that someone else planted at its name.
    if (const auto why = testsupport::OtherUserUnavailable()) GTEST_SKIP() << *why;
    testsupport::ScratchDir dir{"ondivar-journal"};
    ASSERT_TRUE(testsupport::ShareFolder(dir.Path()));
    const std::string thesis = (dir.Path() / "these.txt").string();
    testsupport::WriteFile(thesis, "à garder\n");
    const std::string path = (dir.Path() / "mesure.JOURNAL").string();
    ASSERT_TRUE(testsupport::PlantLinkAsOtherUser(thesis, path));
    const core::Expected<void> refused = WriteJournal(path, "Journal de l'acquisition\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "« " + path + " » est un lien d'un autre utilisateur : rien n'est écrit");
    EXPECT_EQ(testsupport::ReadFile(thesis), "à garder\n");
}

} // namespace
