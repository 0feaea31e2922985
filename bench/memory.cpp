// Resident memory of the real program with five graph windows of 10,921 points each,
// read from /proc while the windows are open (and its peak), on the headless backend
// with the simulated driver.

#include "driver/test_driver.h"
#include "program_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// VmRSS or VmHWM of the process in kB, -1 when unreadable.
long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

} // namespace

int main() {
    pilote::PrivateDriverDirectory drivers;
    auto driver = pilote::DriverProcess::StartPilote(benchrun::BinaryDirectory() + "/ondivar-pilote", 250,
                                                     {"--banc", "simulé"}, drivers.File("pilote.err"));
    if (!driver) {
        std::fprintf(stderr, "memory: the simulated driver did not start\n");
        return 1;
    }
    benchrun::ScratchDirectory dir;
    const unsigned points = 10921;
    std::ostringstream file;
    file << points << ",\"P\",\"A\"\n";
    for (unsigned i = 1; i <= points; ++i)
        file << i * 0.01 << "," << (i % 977) * 0.5 << "," << (i % 331) * 2.0 << "\n";
    dir.Write("mesures.CSV", file.str());
    dir.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");

    std::vector<std::string> script;
    for (int w = 0; w < 5; ++w)
        for (const char* line : {"key alt+f", "key c", "text mesures.CSV", "key Enter"})
            script.push_back(line);
    script.push_back("capture cinq.png");
    script.push_back("wait 2");
    const pid_t pid = benchrun::StartProgram(dir, script);
    if (pid < 0) return 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::ifstream(dir.File("cinq.png")) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long rss = StatusKilobytes(pid, "VmRSS"), peak = StatusKilobytes(pid, "VmHWM");
    const int code = benchrun::WaitProgram(pid, 30);
    if (rss < 0 || code != 0) {
        std::fprintf(stderr, "memory: the program did not run through (exit %d)\n", code);
        return 1;
    }
    std::printf("memory: five windows of %u points: resident %.1f MB, peak %.1f MB (goal < 40 MB)\n", points,
                rss / 1024.0, peak / 1024.0);
    benchrun::PrintFigure("resident memory, five windows of 10,921 points", rss / 1024.0, "MB", "< 40");
    return 0;
}
