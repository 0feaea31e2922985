// The video window in the real program: a film pointed by clicks at known pixels gives
// the exact scaled values, and the automatic pointing of a thrown ball gives g, through
// the measurement window saved as ".CSV".

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <optional>
#include <string>

extern char** environ;

namespace e2e {
namespace {

// The thrown ball of the video tests: 480 x 360, 25 images a second for one second,
// from pixel (60, 300) at 240 px/s across and 800 px/s up under 1962 px/s² (9.81 m/s²
// at 200 pixels a metre).
bool MakeThrowFilm(const std::string& path) {
    const std::string filter =
        "format=yuv420p,geq=lum='clip(60+170*clip(12.5-hypot(X-(60+240*T),Y-(300-800*T+981*T*T)),0,1),"
        "16,235)':cb=128:cr=128";
    std::vector<std::string> argv{"ffmpeg",   "-hide_banner", "-loglevel",
                                  "error",    "-y",           "-f",
                                  "lavfi",    "-i",           "color=c=black:s=480x360:r=25:d=1",
                                  "-vf",      filter,         "-c:v",
                                  "libx264",  "-preset",      "veryfast",
                                  "-pix_fmt", "yuv420p",      path};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return false;
    const auto status = testsupport::WaitForChild(pid, 120);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

Script OpenFilm(std::string_view name) {
    Script s = Menu('f', 'v');
    s.push_back("text " + std::string(name));
    s.push_back("key Enter");
    return s;
}

// Replaces what a one-line dialog proposes by that text and confirms it.
Script Type(std::string_view text) {
    Script s{"key End"};
    for (int i = 0; i < 8; ++i)
        s.push_back("key Backspace");
    s.push_back("text " + std::string(text));
    s.push_back("key Enter");
    return s;
}

class VideoWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MakeThrowFilm(m_ws.File("lancer.mp4")))
            GTEST_SKIP() << "ffmpeg absent ou en échec (paquet ffmpeg) : le film du test ne peut être fait";
        m_bench = Bench::Simulated();
        ASSERT_TRUE(m_bench);
    }
    // After `before` (the film opened): 200 pixels of the film a metre, typed; the moving
    // object found (the window captured under `capture` when given); the measurement
    // window saved as `name`.CSV. Its text, or nothing when it was not saved.
    std::optional<std::string> PointedAutomatically(Script script, const std::string& name,
                                                    const std::string& capture = "") {
        script += Menu('c', 'n');
        script += Type("200");
        script += Type("1 m");
        script += Menu('a', 'm');
        if (!capture.empty()) script += {"capture " + capture};
        script += Menu('m', 'c');
        script += ChooseFormat(".CSV");
        script += SaveAs(name);
        const Outcome outcome = RunProgram(m_ws, script);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        return m_ws.Read(name + ".CSV");
    }
    Workspace m_ws;
    std::unique_ptr<Bench> m_bench;
};

TEST_F(VideoWindow, ClicksAtKnownPixelsGiveTheExactScaledValues) {
    Script script = OpenFilm("lancer.mp4");
    script += {"capture ouvert.png"};
    // The scale: two points 200 screen pixels apart for « 0,5 m »; the origin; then three
    // images pointed, the last taken back with Backspace and pointed again elsewhere.
    script += Menu('c', 'd');
    script += {"click 150 420", "click 350 420"};
    script += Type("0,5 m");
    script += Menu('o', 'o');
    script += {"click 150 420"};
    // The second point is dragged there under the lens: the release point counts.
    script += {"click 190 380", "drag 100 100 230 300", "click 100 100",
               "key Backspace", "click 270 460",        "capture pointe.png"};
    script += Menu('m', 'c');
    script += ChooseFormat(".CSV");
    script += SaveAs("pointage");
    const Outcome outcome = RunProgram(m_ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto text = m_ws.Read("pointage.CSV");
    ASSERT_TRUE(text) << "the measurement window was not saved";
    const auto rows = ReadRows(*text, ',');
    ASSERT_EQ(rows.size(), 3u) << *text;
    // x = (click - origin) / 200 × 0,5 m to the right, y the same upward.
    const double expected[3][3] = {{0, 0.1, 0.1}, {0.04, 0.2, 0.3}, {0.08, 0.3, -0.1}};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_GE(rows[i].size(), 3u);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(rows[i][k], expected[i][k], 1e-9) << "row " << i + 1 << ", column " << k + 1 << "\n"
                                                          << *text;
    }
    EXPECT_NE(text->find("x (m)"), std::string::npos) << *text;
    EXPECT_NE(text->find("y (m)"), std::string::npos) << *text;
}

TEST_F(VideoWindow, AutomaticPointingOfAThrowGivesG) {
    const auto text = PointedAutomatically(OpenFilm("lancer.mp4"), "lancer", "automatique.png");
    ASSERT_TRUE(text) << "the measurement window was not saved";
    const auto rows = ReadRows(*text, ',');
    ASSERT_GE(rows.size(), 20u) << *text;
    // y = c0 + c1 t + c2 t² by least squares: g = -2 c2; x = a + b t: b is the speed.
    double s[5] = {}, r[3] = {}, sx = 0, stx = 0;
    for (const auto& row : rows) {
        double p = 1;
        for (int k = 0; k < 5; ++k) {
            s[k] += p;
            if (k < 3) r[k] += p * row[2];
            p *= row[0];
        }
        sx += row[1];
        stx += row[0] * row[1];
    }
    auto det = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double d = det(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    const double c2 = det(s[0], s[1], r[0], s[1], s[2], r[1], s[2], s[3], r[2]) / d;
    const double speed = (s[0] * stx - s[1] * sx) / (s[0] * s[2] - s[1] * s[1]);
    EXPECT_NEAR(-2 * c2, 9.81, 0.0981) << *text;
    EXPECT_NEAR(speed, 1.2, 0.012) << *text;
}

TEST_F(VideoWindow, TheShootingRateGivenMakesTheTimesOfTheExperiment) {
    // The throw film plays at 25 images a second; said shot at 100 ("cadence de prise de
    // vue..."), as a slow-motion film would be, its images are 0.01 s apart.
    Script script = OpenFilm("lancer.mp4");
    script += Menu('i', 'c');
    script += Type("100");
    const auto text = PointedAutomatically(script, "ralenti");
    ASSERT_TRUE(text) << "the measurement window was not saved";
    const auto rows = ReadRows(*text, ',');
    ASSERT_GE(rows.size(), 20u) << *text;
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i][0] - rows[i - 1][0], 0.01, 1e-9) << "between rows " << i << " and " << i + 1;
}

TEST_F(VideoWindow, AFileThatIsNoFilmAndAZeroLengthScaleAreFrenchMessages) {
    m_ws.Write("faux.mp4", "pas un film\n");
    Script script = OpenFilm("faux.mp4");
    script += {"capture film.png", "key Enter", "key Esc"};
    // The real film; a scale whose two points are one, then a length of nothing.
    script += OpenFilm("lancer.mp4");
    script += Menu('c', 'd');
    script += {"click 200 200", "click 200 200"};
    script += Type("1 m");
    script += {"capture confondus.png", "key Enter"};
    script += Menu('c', 'n');
    script += Type("200");
    script += Type("0 m");
    script += {"capture nulle.png", "key Enter"};
    // Nothing was lost: the points are still in pixels, from the image's bottom-left pixel.
    script += {"click 300 300"};
    script += Menu('m', 'c');
    script += ChooseFormat(".CSV");
    script += SaveAs("pixels");
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(m_ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const struct {
        const char* capture;
        const char* words;
    } messages[] = {
        {"film.png", "Impossible de lire le film"},
        {"confondus.png", "Les deux points de"},
        {"nulle.png", "longueur non nulle"},
    };
    for (const auto& m : messages) {
        auto shot = ReadPng(m_ws.File(m.capture));
        ASSERT_TRUE(shot) << m.capture;
        EXPECT_TRUE(ShowsText(*shot, m.words)) << "« " << m.words << " » not in " << m.capture;
    }
    const auto text = m_ws.Read("pixels.CSV");
    ASSERT_TRUE(text) << "the measurement window was not saved";
    EXPECT_NE(text->find("x (pixels)"), std::string::npos) << *text;
    EXPECT_EQ(ReadRows(*text, ',').size(), 1u) << *text;
    EXPECT_TRUE(AnsweredAfterwards(m_ws));
}

} // namespace
} // namespace e2e
