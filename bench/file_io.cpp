// Loads and saves 10,921 points in each measurement file format and prints the times
// (goal: under 20 ms each), then times LibreOffice converting the same DIF file to CSV
// when soffice is present and prints the ratio to our own DIF-to-CSV conversion.
#include "files/measure_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The median of `runs` timings of `work`; false from work aborts.
template <typename Work> double MedianMs(int runs, Work work, bool& ok) {
    std::vector<double> times;
    for (int i = 0; i < runs && ok; ++i) {
        const auto start = Clock::now();
        ok = work();
        times.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t colon = std::min(rest.find(':', start), rest.size());
        const std::string dir = rest.substr(start, colon - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

// Runs a program without a shell, its output discarded; true when it exits with 0.
bool Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ondivar-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;

    Series series;
    if (!series.Allocate(Series::MaxCapacity)) return 1;
    for (unsigned i = 1; i <= Series::MaxCapacity; ++i) {
        series.X(i) = i * 0.001;
        series.P(i) = 1000.0 * std::sin(i * 0.01);
        series.A(i) = -250.0 * std::cos(i * 0.003);
    }
    series.SetCount(Series::MaxCapacity);
    series.ColumnCount = 3;

    std::printf("%u points, 3 columns; median of 7 runs\n", Series::MaxCapacity);
    std::printf("%-6s %10s %10s %10s %10s\n", "format", "text (ms)", "save (ms)", "load (ms)", "bytes");
    bool ok = true;
    for (const char* ext : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"}) {
        const std::string path = dir + "/MESURE" + ext;
        const double text = MedianMs(
            7, [&] { return !MeasureFileText(series, ext, 3).empty(); }, ok);
        const double save = MedianMs(
            7, [&] { return SaveFile(path, series, ext, 3).Ok(); }, ok);
        Series back;
        const double load = MedianMs(
            7, [&] { return LoadFile(path, back, ext).Ok(); }, ok);
        // The RRR reader holds 200 points.
        const unsigned expected = std::string_view(ext) == ".RRR" ? 200 : series.Count();
        if (!ok || back.Count() != expected) {
            std::printf("%s: échec de l'aller-retour\n", ext);
            ok = false;
            break;
        }
        std::printf("%-6s %10.2f %10.2f %10.2f %10ju\n", ext, text, save, load,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
    }

    if (ok && OnPath("soffice")) {
        const std::string dif = dir + "/MESURE.DIF";
        const std::string profile = "-env:UserInstallation=file://" + dir + "/profile";
        const std::vector<std::string> convert = {"soffice", profile,    "--headless", "--convert-to",
                                                  "csv",     "--outdir", dir + "/lo",  dif};
        Run(convert); // the first start builds the profile
        bool converted = true;
        const double office = MedianMs(
            3, [&] { return Run(convert); }, converted);
        Series loaded;
        const double ours = MedianMs(
            7,
            [&] {
                return LoadFile(dif, loaded, ".DIF").Ok() &&
                       SaveFile(dir + "/OUT.CSV", loaded, ".CSV", 3).Ok();
            },
            ok);
        if (converted)
            std::printf("DIF vers CSV : LibreOffice %.1f ms, Ondivar %.2f ms, rapport %.0f\n", office, ours,
                        office / ours);
        else
            std::printf("LibreOffice n'a pas converti le fichier\n");
    } else if (ok) {
        std::printf("soffice absent : pas de comparaison avec LibreOffice\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
