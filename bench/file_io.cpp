// Saving and loading measurement files of 100 and of 10,921 rows (three columns) in
// each format, the median of several runs, beside in the same run:
// - in process, numpy (savetxt, loadtxt) and Python's csv module (writer, reader) on the
//   same values, each save ending with an fsync as ours does (safe replacement);
// - whole conversions of the same DIF file to CSV by ssconvert (Gnumeric) and by
//   LibreOffice, each a program run from start to end, against our own DIF-to-CSV
//   conversion in process (load, save).
// A peer that is missing is skipped, and the log says so.

#include "files/measure_file.h"

#include "program_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace core;
using namespace files;

using benchrun::Run;

namespace {

// Both reads and sets ok: false on entry means no run at all, and the first failing run stops the
// loop. The time of that failing run is still among the samples, so the result means something
// only while ok is true. Passing the same flag to successive calls chains them: after a failed
// save, the load is not tried.
template <typename Work> double MedianMs(int runs, Work work, bool& ok) {
    std::vector<double> times;
    for (int i = 0; i < runs && ok; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ok = work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return benchrun::Median(times);
}

// The Python peers: numpy and csv, on the CSV file we wrote (same values), each timed in
// process; prints "name<tab>milliseconds" lines, "missing<tab>name" for numpy absent.
constexpr const char* PythonPeers = R"(
import csv, os, sys, time
path, rows, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
values = [(i * 0.001, 1000.0 * __import__('math').sin(i * 0.01), -250.0 * __import__('math').cos(i * 0.003))
          for i in range(1, rows + 1)]
def median(f):
    t = []
    for _ in range(runs):
        s = time.perf_counter(); f(); t.append((time.perf_counter() - s) * 1000)
    t.sort(); return t[len(t) // 2]
def fsynced(write):
    def run():
        with open(path + '.out', 'w', newline='') as f:
            write(f); f.flush(); os.fsync(f.fileno())
    return run
def csv_save(f):
    w = csv.writer(f); w.writerow([rows, 'P', 'A']); w.writerows(values)
def csv_load():
    with open(path, newline='') as f:
        r = csv.reader(f); next(r); return [tuple(float(x) for x in row) for row in r]
print('csv save\t%.4f' % median(fsynced(csv_save)))
print('csv load\t%.4f' % median(csv_load))
try:
    import numpy
except ImportError:
    print('missing\tnumpy'); sys.exit(0)
array = numpy.array(values)
print('numpy save\t%.4f' % median(fsynced(lambda f: numpy.savetxt(f, array, delimiter=',', header='%d,"P","A"' % rows,
                                                                   comments=''))))
print('numpy load\t%.4f' % median(lambda: numpy.loadtxt(path, delimiter=',', skiprows=1)))
)";

// Two passes: an interpreter that imports numpy wins; otherwise one that merely starts is taken,
// since the csv module needs nothing more. An empty string means that neither candidate ran.
std::string PythonWithNumpy() {
    // The system's Python first: numpy comes from the distribution's python3-numpy.
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (Run({candidate, "-c", "import numpy"})) return candidate;
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (Run({candidate, "-c", "pass"})) return candidate;
    return {};
}

} // namespace

// For each row count, our own saves come first because the later steps read the files they leave:
// MESURE.CSV goes to the Python peers, MESURE.DIF to the conversions. Only our own failures reach
// ok and the exit status; a peer that is missing or fails costs its comparison and nothing else.
int main() {
    benchrun::ScratchDirectory dir;
    dir.Write("peers.py", PythonPeers);
    const std::string python = PythonWithNumpy();
    bool ok = true;
    for (unsigned rows : {100u, 10921u}) {
        Series series;
        if (!series.Allocate(Series::MaxCapacity)) return 1;
        // The same formulas as in PythonPeers, which rebuilds the values for its saves: change
        // both together or the peers write other data. Rows count from 1 on both sides; row 100
        // holds X = 0.1, P = 1000 sin(1), about 841.47, and A = -250 cos(0.3), about -238.83.
        for (unsigned i = 1; i <= rows; ++i) {
            series.X(i) = i * 0.001;
            series.P(i) = 1000.0 * std::sin(i * 0.01);
            series.A(i) = -250.0 * std::cos(i * 0.003);
        }
        series.SetCount(rows);
        series.ColumnCount = 3;
        const std::string count = rows == 100 ? "100 rows" : "10,921 rows";
        // Odd counts, so that a single sample stands in the middle: the script's t[len(t) // 2] is
        // index 15 of 31, or 5 of 11.
        const int runs = rows == 100 ? 31 : 11;

        std::printf("%s, 3 columns; median of %d runs\n", count.c_str(), runs);
        std::printf("%-6s %10s %10s %10s\n", "format", "save (ms)", "load (ms)", "bytes");
        std::map<std::string, double> saves, loads;
        for (const char* ext : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"}) {
            const std::string path = dir.File(std::string("MESURE") + ext);
            saves[ext] = MedianMs(
                runs,
                [&] {
                    return SaveFile(path, series, {ext, 3}).has_value();
                },
                ok);
            Series back;
            // Each load reads the file left by the last save, into the same series every time, so
            // what is checked below is the outcome of the final load.
            loads[ext] = MedianMs(
                runs, [&] { return LoadFile(path, back, {ext}).has_value(); }, ok);
            // Compares the number of rows, not their values. A save or load that failed also ends
            // here, through ok.
            if (!ok || back.Count() != rows) {
                std::printf("%s: the round trip failed (%u rows read back of %u)\n", ext, back.Count(), rows);
                return 1;
            }
            std::printf("%-6s %10.3f %10.3f %10ju\n", ext, saves[ext], loads[ext],
                        static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
        }

        // numpy and csv on the same CSV.
        std::map<std::string, double> peers;
        std::string output;
        if (python.empty()) {
            std::printf("python3 missing: no numpy or csv module to compare with\n");
        } else if (Run({python, dir.File("peers.py"), dir.File("MESURE.CSV"), std::to_string(rows),
                        std::to_string(runs)},
                       &output)) {
            std::istringstream lines(output);
            std::string line;
            while (std::getline(lines, line)) {
                // A line such as "numpy save<tab>1.2345" is cut at the tab, index 10: the key is
                // "numpy save" and the number starts at index 11. For "missing<tab>numpy" the name
                // is in the second field and no key is stored, which is what later sends the
                // figures to the csv module.
                const std::size_t tab = line.find('\t');
                if (tab == std::string::npos) continue;
                if (line.substr(0, tab) == "missing")
                    std::printf("%s missing (python3-numpy): not compared\n", line.substr(tab + 1).c_str());
                else
                    peers[line.substr(0, tab)] = std::atof(line.c_str() + tab + 1);
            }
        } else {
            std::printf("the Python peers did not run\n");
        }
        for (const auto& [peer, ms] : peers)
            std::printf("%-12s %10.3f ms\n", peer.c_str(), ms);
        // Both formats are set against the same peer times, though the peers handle only CSV. ext
        // + 1 skips the dot: ".DIF" gives "DIF".
        for (const char* ext : {".DIF", ".CSV"}) {
            const std::string what = std::string(ext + 1) + " " + count;
            const bool big = rows == 10921;
            // One peer per figure: numpy if it was timed, else csv, else none. Testing the save
            // key is enough, because peers is filled only when the whole script succeeded, and it
            // prints each save with its load. The goal of 20 ms applies to 10,921 rows only.
            if (peers.count("numpy save")) {
                benchrun::PrintFigure("save " + what + " (median, with fsync)", saves[ext], "ms",
                                      big ? "< 20" : "-", "numpy.savetxt, fsync, same run",
                                      peers["numpy save"]);
                benchrun::PrintFigure("load " + what + " (median)", loads[ext], "ms", big ? "< 20" : "-",
                                      "numpy.loadtxt, same run", peers["numpy load"]);
            } else if (peers.count("csv save")) {
                benchrun::PrintFigure("save " + what + " (median, with fsync)", saves[ext], "ms",
                                      big ? "< 20" : "-", "Python csv.writer, fsync, same run",
                                      peers["csv save"]);
                benchrun::PrintFigure("load " + what + " (median)", loads[ext], "ms", big ? "< 20" : "-",
                                      "Python csv.reader, same run", peers["csv load"]);
            } else {
                benchrun::PrintFigure("save " + what + " (median, with fsync)", saves[ext], "ms",
                                      big ? "< 20" : "-");
                benchrun::PrintFigure("load " + what + " (median)", loads[ext], "ms", big ? "< 20" : "-");
            }
        }
        // Needed only when numpy took the figures above; without numpy, the csv module has already
        // served as the peer there.
        if (peers.count("csv save") && peers.count("numpy save")) {
            benchrun::PrintFigure("save CSV " + count + ", against Python's csv module (median)",
                                  saves[".CSV"], "ms", "-", "Python csv.writer, fsync, same run",
                                  peers["csv save"]);
            benchrun::PrintFigure("load CSV " + count + ", against Python's csv module (median)",
                                  loads[".CSV"], "ms", "-", "Python csv.reader, same run", peers["csv load"]);
        }

        // Whole conversions of the DIF file to CSV.
        const std::string dif = dir.File("MESURE.DIF");
        Series loaded;
        // Uses the shared ok, so a failure here at 100 rows also keeps the 10,921-row pass from
        // running its saves, and main then returns 1 at the row check.
        const double ours = MedianMs(
            runs,
            [&] {
                return LoadFile(dif, loaded, {".DIF"}).has_value() &&
                       SaveFile(dir.File("OUT.CSV"), loaded, {".CSV", 3}).has_value();
            },
            ok);
        std::printf("DIF to CSV, ours in process: %.3f ms\n", ours);
        if (benchrun::OnPath("ssconvert")) {
            // A flag of its own: a converter that fails must not turn our exit status into an
            // error.
            bool converted = true;
            const double gnumeric = MedianMs(
                3,
                [&] {
                    return Run({"ssconvert", dif, dir.File("gnumeric.csv")});
                },
                converted);
            if (converted) {
                std::printf("DIF to CSV, ssconvert (whole program): %.1f ms\n", gnumeric);
                benchrun::PrintFigure("DIF to CSV " + count + ", load and save in process (median)", ours,
                                      "ms", "-", "ssconvert, whole program run", gnumeric);
            } else {
                std::printf("ssconvert did not convert the DIF file: not compared\n");
            }
        } else {
            std::printf("ssconvert missing (gnumeric): not compared\n");
        }
        if (benchrun::OnPath("soffice")) {
            // A profile inside the scratch directory keeps the runs away from the user's own
            // LibreOffice settings.
            const std::string profile = "-env:UserInstallation=file://" + dir.File("profile");
            // soffice names its result after the input file, so a separate output directory keeps
            // it apart from our MESURE files.
            const std::vector<std::string> convert = {"soffice", profile,    "--headless",   "--convert-to",
                                                      "csv",     "--outdir", dir.File("lo"), dif};
            // The result is ignored: if soffice cannot convert, the timed runs below fail too and
            // clear converted.
            Run(convert); // the first start builds the profile
            bool converted = true;
            const double office = MedianMs(
                3, [&] { return Run(convert); }, converted);
            if (converted) {
                std::printf("DIF to CSV, LibreOffice (whole program): %.1f ms\n", office);
                benchrun::PrintFigure("DIF to CSV " + count + ", load and save in process (median)", ours,
                                      "ms", "-", "LibreOffice, whole program run", office);
            } else {
                std::printf("LibreOffice did not convert the DIF file: not compared\n");
            }
        } else {
            std::printf("soffice missing (libreoffice-calc): not compared\n");
        }
    }
    return ok ? 0 : 1;
}
