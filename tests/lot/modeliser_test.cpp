// ondivar-lot modeliser through the real executable: the table of a class's files, the
// reasons of the files it cannot fit, the options, and the certified NIST values.

#include "../processing/nist_strd.h"
#include "core/series.h"
#include "files/measure_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace core;
using namespace testsupport;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs bin/ondivar-lot with the arguments; its status and both outputs.
Outcome RunLot(const std::vector<std::string>& args) {
    const std::string program = ONDIVAR_BINARY_DIR "/bin/ondivar-lot";
    int out[2], err[2];
    Outcome o;
    if (pipe(out) != 0 || pipe(err) != 0) return o;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // The error text is short: read the table first, then the messages.
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        o.out.append(buffer, static_cast<std::size_t>(n));
    while ((n = read(err[0], buffer, sizeof buffer)) > 0)
        o.err.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    close(err[0]);
    const std::optional<int> status = WaitForChild(pid, 60);
    o.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return o;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // A last empty field counts ("...;chi2;ddl" left empty); a last line end does not.
    if (separator != '\n' && !text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

double French(const std::string& field) {
    std::string s = field;
    for (char& c : s)
        if (c == ',') c = '.';
    return std::stod(s);
}

// An RC charge E (1 - e^(-t/τ)) + noise, 200 points, with an auxiliary channel 2·P.
void WriteCharge(const std::string& path, const std::string& ext, double e, double tau, double sd,
                 unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, sd);
    Series s;
    ASSERT_TRUE(s.Allocate(200));
    s.SetCount(200);
    s.ColumnCount = 3;
    for (unsigned i = 1; i <= 200; ++i) {
        const double t = 0.03 * (i - 1);
        const double v = e * (1 - std::exp(-t / tau)) + noise(gen);
        s.X(i) = Real(static_cast<long double>(t));
        s.P(i) = Real(static_cast<long double>(v));
        s.A(i) = Real(static_cast<long double>(2 * v));
    }
    ASSERT_TRUE(files::SaveFile(path, s, files::Format(ext, 6)));
}

} // namespace

TEST(LotModeliser, ATableLinePerFileWithReasonsForTheFailedOnes) {
    ScratchDir dir;
    WriteCharge(dir.File("eleve1.csv"), ".CSV", 5, 1.5, 0.02, 1);
    WriteCharge(dir.File("ELEVE2.DIF"), ".DIF", 4, 1.2, 0.02, 2);
    WriteCharge(dir.File("eleve3.rrr"), ".RRR", 6, 0.8, 0.02, 3);
    ASSERT_TRUE(WriteFile(dir / "notes.txt", "rien\n"));
    Series flat;
    ASSERT_TRUE(flat.Allocate(50));
    flat.SetCount(50);
    for (unsigned i = 1; i <= 50; ++i)
        flat.X(i) = Real(0.1L * i), flat.P(i) = Real(2.5L);
    ASSERT_TRUE(files::SaveFile(dir.File("plat.wor"), flat, files::Format(".WOR", 3)));

    const Outcome o =
        RunLot({"modeliser", "--modele", "exponentielle", dir.File("eleve1.csv"), dir.File("ELEVE2.DIF"),
                dir.File("absent.csv"), dir.File("notes.txt"), dir.File("plat.wor"), dir.File("eleve3.rrr")});
    EXPECT_EQ(o.status, 1) << o.err; // some files failed
    const std::vector<std::string> lines = Split(o.out, '\n');
    ASSERT_EQ(lines.size(), 7u) << o.out;
    EXPECT_EQ(lines[0], "fichier;modèle;a;u(a);τ;u(τ);b;u(b);points;s;R2;chi2;ddl");
    struct Want {
        std::size_t line;
        double e, tau;
    } fitted[] = {{1, 5, 1.5}, {2, 4, 1.2}, {6, 6, 0.8}};
    for (const Want& w : fitted) {
        const std::vector<std::string> f = Split(lines[w.line], ';');
        ASSERT_EQ(f.size(), 13u) << lines[w.line];
        EXPECT_EQ(f[1], "exponentielle");
        // a = -E, b = E for a charge; τ within three of its uncertainties.
        EXPECT_LT(std::fabs(French(f[4]) - w.tau), 3 * French(f[5])) << lines[w.line];
        EXPECT_NEAR(French(f[6]), w.e, 0.05) << lines[w.line];
        EXPECT_EQ(f[8], "200");
        EXPECT_NEAR(French(f[9]), 0.02, 0.005);
        EXPECT_GT(French(f[10]), 0.99);
        EXPECT_EQ(f[11], "");
        EXPECT_EQ(f[12], "");
        EXPECT_NE(f[4].find(','), std::string::npos) << "decimal comma: " << f[4];
    }
    EXPECT_NE(lines[3].find("absent.csv;exponentielle;"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("introuvable"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("format inconnu"), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find("les mesures ne déterminent pas τ (données constantes ?)"), std::string::npos)
        << lines[5];
}

TEST(LotModeliser, OptionsChooseWeightsFixedParametersRangeAndChannel) {
    ScratchDir dir;
    WriteCharge(dir.File("a.csv"), ".CSV", 5, 1.5, 0.02, 4);
    struct Case {
        std::vector<std::string> options;
        std::string header; // the header's parameter part
        std::size_t points;
        bool weighted;
    } cases[] = {
        {{"--modele", "4", "--incertitude", "0,02"}, "a;u(a);τ;u(τ);b;u(b)", 200, true},
        {{"--modele", "Exponentielle", "--fixe", "b=5"}, "a;u(a);τ;u(τ);b;u(b)", 200, false},
        {{"--modele", "exponentielle", "--de", "0,6", "--a", "3"}, "a;u(a);τ;u(τ);b;u(b)", 81, false},
        {{"--modele", "exponentielle", "--voie", "A"}, "a;u(a);τ;u(τ);b;u(b)", 200, false},
        {{"--modele", "y'=(E-y)/tau", "--initiales", "E=4; tau=1"}, "e;u(e);τ;u(τ);y0;u(y0)", 200, false},
        {{"--modele", "E*(1-exp(-X/tau))", "--initiales", "E=4; tau=1"}, "e;u(e);τ;u(τ)", 200, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"modeliser"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.File("a.csv"));
        const Outcome o = RunLot(args);
        const std::string what = c.options[1] + (c.options.size() > 2 ? " " + c.options[2] : "");
        EXPECT_EQ(o.status, 0) << what << ": " << o.out << o.err;
        const std::vector<std::string> lines = Split(o.out, '\n');
        ASSERT_EQ(lines.size(), 2u) << what << ": " << o.out;
        EXPECT_EQ(lines[0], "fichier;modèle;" + c.header + ";points;s;R2;chi2;ddl") << what;
        const std::vector<std::string> f = Split(lines[1], ';');
        const std::size_t p = Split(c.header, ';').size();
        ASSERT_EQ(f.size(), 2 + p + 5) << lines[1];
        EXPECT_EQ(f[2 + p], std::to_string(c.points)) << what;
        EXPECT_EQ(f[2 + p + 3].empty(), !c.weighted) << what;
        EXPECT_EQ(f[2 + p + 4].empty(), !c.weighted) << what;
        if (c.weighted) {
            EXPECT_EQ(f[2 + p + 4], "197");
            EXPECT_NEAR(French(f[2 + p + 3]) / 197, 1.0, 0.4) << lines[1];
        }
        // τ, second parameter of each model here, near the charge's 1,5 s.
        EXPECT_NEAR(French(f[4]), 1.5, 0.1) << what << ": " << lines[1];
        if (c.options[2] == "--fixe") {
            EXPECT_EQ(f[6], "5");
            EXPECT_EQ(f[7], "");
        }
        if (c.options[2] == "--voie") {
            EXPECT_NEAR(French(f[6]), 10, 0.1) << "the auxiliary channel is 2·P: " << lines[1];
        }
    }
}

TEST(LotModeliser, BadOptionsStopBeforeAnyTable) {
    struct Case {
        std::vector<std::string> args;
        const char* part;
    } cases[] = {
        {{"modeliser"}, "aucun fichier"},
        {{"modeliser", "--modele"}, "attend une valeur"},
        {{"modeliser", "--vitesse", "2", "x.csv"}, "option inconnue « --vitesse »"},
        {{"modeliser", "--de", "1", "x.csv"}, "--de et --a vont ensemble"},
        {{"modeliser", "--de", "un", "--a", "2", "x.csv"}, "« un » n'est pas une abscisse"},
        {{"modeliser", "--voie", "B", "x.csv"}, "--voie attend P"},
        {{"modeliser", "--modele", "a*(X", "x.csv"}, "parenthèse fermante manquante"},
        {{"modeliser", "--modele", "libre", "x.csv"}, "un nom, un numéro ou une expression"},
        {{"modeliser", "--modele", "sinusoïde", "--fixe", "tau=2", "x.csv"},
         "« tau » n'est pas un paramètre du modèle « sinusoïde »"},
        {{"modeliser", "--modele", "affine", "--initiales", "0<c<1", "x.csv"},
         "« 0<c<1 » n'est pas un paramètre"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunLot(c.args);
        EXPECT_EQ(o.status, 2) << c.part;
        EXPECT_EQ(o.out, "") << c.part;
        EXPECT_NE(o.err.find(c.part), std::string::npos) << c.part << ": " << o.err;
    }
}

TEST(LotModeliser, NistProblemsMeetTheirCertifiedDigits) {
    ScratchDir dir;
    for (const StrdProblem& problem : StrdProblems()) {
        Series s;
        ASSERT_TRUE(s.Allocate(static_cast<unsigned>(problem.X.size())));
        s.SetCount(static_cast<unsigned>(problem.X.size()));
        for (unsigned i = 1; i <= s.Count(); ++i) {
            s.X(i) = Real(static_cast<long double>(problem.X[i - 1]));
            s.P(i) = Real(static_cast<long double>(problem.Y[i - 1]));
        }
        // The RRR format keeps 15 significant digits.
        const std::string path = dir.File(problem.Name + ".RRR");
        ASSERT_TRUE(files::SaveFile(path, s, files::Format(".RRR")));
        std::vector<std::string> names = {"a", "b", "c", "d", "e", "n", "tau"};
        std::string initial;
        for (std::size_t k = 0; k < problem.Start1.size(); ++k) {
            std::ostringstream v;
            v.precision(17);
            v << problem.Start1[k];
            initial += names[k] + "=" + v.str() + "; ";
        }
        const Outcome o = RunLot({"modeliser", "--modele", problem.Text, "--initiales", initial, path});
        ASSERT_EQ(o.status, 0) << problem.Name << ": " << o.out << o.err;
        const std::vector<std::string> lines = Split(o.out, '\n');
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<std::string> f = Split(lines[1], ';');
        ASSERT_EQ(f.size(), 2 + 2 * problem.Certified.size() + 5) << lines[1];
        for (std::size_t k = 0; k < problem.Certified.size(); ++k) {
            EXPECT_NEAR(French(f[2 + 2 * k]), problem.Certified[k], 1e-6 * std::fabs(problem.Certified[k]))
                << problem.Name << " parameter " << k + 1;
            EXPECT_NEAR(French(f[3 + 2 * k]), problem.CertifiedSd[k], 1e-6 * problem.CertifiedSd[k])
                << problem.Name << " standard deviation " << k + 1;
        }
    }
}
