// ondivar-lot pointer through the real executable: the table's exact form, g and the
// speed read back from it, the options, and the refused films and scales.

#include "test_support.h"
#include "video_support.h"

#include <gtest/gtest.h>

#include <regex>

using namespace videotest;

namespace {

const std::string kLot = ONDIVAR_BINARY_DIR "/bin/ondivar-lot";

class PointerCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg absent (paquet ffmpeg) : le film du test ne peut être fait";
        std::string err;
        ASSERT_TRUE(MakeThrowFilm(m_film, m_ball, &err)) << err;
    }
    testsupport::ScratchDir m_dir{"ondivar-pointer"};
    const std::string m_film = m_dir.File("lancer.mp4");
    const Throw m_ball;
};

TEST_F(PointerCommand, TableInMetresGivesGAndTheSpeed) {
    std::string out, err;
    // 200 pixels a metre, typed with a decimal comma.
    ASSERT_EQ(
        RunProgram({kLot, "pointer", "--automatique", "--echelle", "10,50,10,250,1 m", m_film}, &out, &err),
        0)
        << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(out.rfind("t;x;y\n", 0), 0u) << out;
    // Every row: three decimal numbers with a comma, ";" between, nothing else.
    const std::regex row(R"(-?\d+(,\d+)?;-?\d+(,\d+)?;-?\d+(,\d+)?)");
    std::istringstream lines(out.substr(6));
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, row)) << "« " << line << " »";
        ++rows;
    }
    const Table table = ReadTable(out);
    ASSERT_EQ(static_cast<int>(table.T.size()), rows);
    ASSERT_GE(rows, 20);
    // t from the first image, x and y from the bottom-left pixel, y upward.
    EXPECT_EQ(table.T.front(), 0);
    EXPECT_NEAR(table.T[1], 0.04, 1e-9);
    EXPECT_NEAR(table.X.front(), 60.0 / 200, 0.002);
    EXPECT_NEAR(table.Y.front(), (359 - 300) / 200.0, 0.002);
    const double g = -2 * FitParabola(table.T, table.Y).C2, vx = FitLine(table.T, table.X).C1;
    EXPECT_NEAR(g, 9.81, 0.0981);
    EXPECT_NEAR(vx, 1.2, 0.012);
}

// A phone's film: 1280 x 720 at 30 images a second, a textured background and sensor
// noise, 400 pixels a metre (g = 9.81 m/s², 1.2 m/s across).
TEST_F(PointerCommand, PhoneStyleFilmGivesG) {
    Throw phone;
    phone.Width = 1280;
    phone.Height = 720;
    phone.Rate = 30;
    phone.Textured = true;
    phone.X0 = 100;
    phone.Y0 = 600;
    phone.Vx = 480;
    phone.Vy = 1600;
    phone.G = 3924;
    std::string out, err;
    ASSERT_TRUE(MakeThrowFilm(m_dir.File("telephone.mp4"), phone, &err)) << err;
    ASSERT_EQ(RunProgram({kLot, "pointer", "--echelle", "0,700,400,700,1 m", m_dir.File("telephone.mp4")},
                         &out, &err),
              0)
        << err;
    const Table table = ReadTable(out);
    ASSERT_GE(table.T.size(), 25u) << out;
    EXPECT_NEAR(table.T[1], 1.0 / 30, 1e-6);
    EXPECT_NEAR(-2 * FitParabola(table.T, table.Y).C2, 9.81, 0.0981);
    EXPECT_NEAR(FitLine(table.T, table.X).C1, 1.2, 0.012);
}

TEST_F(PointerCommand, OriginRangeAndPixels) {
    std::string out, err;
    // No scale: pixels; the origin at the ball's start; images 5 to 10.
    ASSERT_EQ(
        RunProgram({kLot, "pointer", "--origine", "60,300", "--de", "5", "--a", "10", m_film}, &out, &err), 0)
        << err;
    const Table table = ReadTable(out);
    ASSERT_EQ(table.T.size(), 6u) << out;
    for (std::size_t i = 0; i < table.T.size(); ++i) {
        const double t = table.T[i], shown = 0.04 * static_cast<double>(4 + i); // the film's time
        EXPECT_NEAR(t, 0.04 * static_cast<double>(i), 1e-9);
        EXPECT_NEAR(table.X[i], m_ball.Vx * shown, 0.3) << out;
        EXPECT_NEAR(table.Y[i], m_ball.Vy * shown - m_ball.G / 2 * shown * shown, 0.3) << out;
    }
    // Following the ball from its first pixel gives the same rows.
    std::string followed;
    ASSERT_EQ(RunProgram({kLot, "pointer", "--suivre", "60,300", "--origine", "60,300", "--a", "12", m_film},
                         &followed, &err),
              0)
        << err;
    const Table fromClick = ReadTable(followed);
    ASSERT_EQ(fromClick.T.size(), 12u) << followed;
    for (std::size_t i = 0; i < fromClick.T.size(); ++i) {
        const double t = 0.04 * static_cast<double>(i);
        EXPECT_NEAR(fromClick.X[i], m_ball.Vx * t, 0.5) << followed;
        EXPECT_NEAR(fromClick.Y[i], m_ball.Vy * t - m_ball.G / 2 * t * t, 0.5) << followed;
    }
}

// A phone held upright: the throw stored a quarter turn from the way it is seen, with the
// display matrix that turns it back. The ball rises and falls along y, from the
// bottom-left pixel of the image as seen, as in the film stored upright.
TEST_F(PointerCommand, FilmTurnedByItsDisplayMatrixIsPointedUpright) {
    Throw turned = m_ball;
    turned.StoredTurned = true;
    std::string err;
    const std::string stored = m_dir.File("debout-brut.mp4"), film = m_dir.File("debout.mp4");
    ASSERT_TRUE(MakeThrowFilm(stored, turned, &err)) << err;
    ASSERT_TRUE(Remux(stored, film, {"-metadata:s:v:0", "rotate=90"}, &err)) << err;
    // The moving blob, and following the ball from its first pixel.
    const std::vector<std::vector<std::string>> modes{{"--automatique"}, {"--suivre", "60,300", "--a", "15"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.front());
        std::vector<std::string> argv{kLot, "pointer", "--echelle", "10,50,10,250,1 m"};
        argv.insert(argv.end(), mode.begin(), mode.end());
        argv.push_back(film);
        std::string out;
        ASSERT_EQ(RunProgram(argv, &out, &err), 0) << err;
        const Table table = ReadTable(out);
        ASSERT_GE(table.T.size(), 15u) << out;
        EXPECT_NEAR(table.X.front(), 60.0 / 200, 0.002);
        EXPECT_NEAR(table.Y.front(), (359 - 300) / 200.0, 0.002);
        EXPECT_NEAR(-2 * FitParabola(table.T, table.Y).C2, 9.81, 0.0981);
        EXPECT_NEAR(FitParabola(table.T, table.Y).C1, 4.0, 0.04);
        EXPECT_NEAR(FitLine(table.T, table.X).C1, 1.2, 0.012);
    }
}

// A throw filmed at 100 images a second and stored to play at 25: in the container's
// times it lasts four times as long and g comes out sixteen times too small. The rate of
// shooting, given by --cadence or read from the Android tag, gives g back; a given rate
// wins over the tag.
TEST_F(PointerCommand, SlowMotionFilmTimesFollowTheRateOfShooting) {
    Throw slow = m_ball;
    slow.Vx /= 4;
    slow.Vy /= 4;
    slow.G /= 16;
    slow.Seconds = 3;
    std::string err;
    const std::string plain = m_dir.File("ralenti.mp4"), tagged = m_dir.File("ralenti-android.mp4");
    ASSERT_TRUE(MakeThrowFilm(plain, slow, &err)) << err;
    ASSERT_TRUE(Remux(plain, tagged,
                      {"-metadata", "com.android.capture.fps=100.000000", "-movflags", "use_metadata_tags"},
                      &err))
        << err;
    const struct {
        std::vector<std::string> options;
        const std::string& film;
        double step, g; // the time between images, g in m/s²
        const char* note;
    } cases[] = {
        {{}, plain, 0.04, 9.81 / 16, nullptr},
        {{"--cadence", "100"}, plain, 0.01, 9.81, nullptr},
        {{"--cadence", "50,0"}, plain, 0.02, 9.81 / 4, nullptr},
        {{}, tagged, 0.01, 9.81, "filmé à 100 images/s (d'après ses métadonnées), lu à 25"},
        {{"--cadence", "25"}, tagged, 0.04, 9.81 / 16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no rate" : c.options[1]);
        std::vector<std::string> argv{kLot, "pointer", "--echelle", "10,50,10,250,1 m"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(c.film);
        std::string out;
        ASSERT_EQ(RunProgram(argv, &out, &err), 0) << err;
        if (c.note)
            EXPECT_NE(err.find(c.note), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        const Table table = ReadTable(out);
        ASSERT_GE(table.T.size(), 20u) << out;
        EXPECT_NEAR(table.T[1] - table.T[0], c.step, 1e-6);
        EXPECT_NEAR(-2 * FitParabola(table.T, table.Y).C2, c.g, c.g / 100);
    }
}

TEST_F(PointerCommand, RefusedFilmsAndScales) {
    ASSERT_TRUE(testsupport::WriteFile(m_dir / "texte.mp4", "pas un film\n"));
    std::string err;
    ASSERT_TRUE(MakeFilm(m_dir.File("son.m4a"), {"-f", "lavfi", "-i", "sine=duration=0.5"}, &err)) << err;
    const struct {
        std::vector<std::string> args;
        int status;
        const char* words;
    } cases[] = {
        {{m_dir.File("texte.mp4")}, 1, "Impossible de lire le film « "},
        {{m_dir.File("absent.mp4")}, 1, "fichier introuvable"},
        {{m_dir.File("son.m4a")}, 1, "ne contient pas de vidéo"},
        {{"--echelle", "10,10,10,10,1 m", m_film}, 2, "confondus"},
        {{"--echelle", "10,10,50,10,0 m", m_film}, 2, "longueur non nulle"},
        {{"--echelle", "10,10,50", m_film}, 2, "échelle illisible"},
        {{"--de", "0", m_film}, 2, "à partir de 1"},
        {{"--de", "40", m_film}, 1, "n'a que 25 images"},
        {{"--vite", m_film}, 2, "option inconnue"},
        {{"--cadence", "0", m_film}, 2, "cadence illisible"},
        {{"--cadence", "vite", m_film}, 2, "cadence illisible"},
        {{"--cadence"}, 2, "attend une valeur"},
        {{}, 2, "aucun film"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kLot, "pointer"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, message;
        EXPECT_EQ(RunProgram(argv, &out, &message), c.status) << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << "« " << message << " »";
        EXPECT_EQ(out, "");
    }
    // A bad film among good ones: the good one's table, the message, a failed status.
    std::string out, message;
    EXPECT_EQ(RunProgram({kLot, "pointer", m_dir.File("texte.mp4"), m_film}, &out, &message), 1);
    EXPECT_NE(message.find("texte.mp4"), std::string::npos);
    EXPECT_NE(out.find("# " + m_film + "\nt;x;y\n"), std::string::npos) << out;
}

} // namespace
