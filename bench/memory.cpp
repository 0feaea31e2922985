// Resident memory of the real program, read from /proc: at rest and with five graph
// windows of 10,921 points each, on the headless backend and in a real window (SDL in
// an Xvfb server of its own, the windows opened by real key presses through xdotool).
// The simulated driver answers on a private socket folder. The floors: the values the
// five windows hold, and a minimal SDL program showing one window of the same size.

#include "core/real.h"
#include "driver/test_driver.h"
#include "program_run.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace core;

namespace {

constexpr unsigned Points = 10921;

// VmRSS or VmHWM of the process in kB, -1 when unreadable.
long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

double Megabytes(long kilobytes) {
    return kilobytes / 1024.0;
}

void WriteData(const benchrun::ScratchDirectory& dir) {
    std::ostringstream file;
    file << Points << ",\"P\",\"A\"\n";
    for (unsigned i = 1; i <= Points; ++i)
        file << i * 0.01 << "," << (i % 977) * 0.5 << "," << (i % 331) * 2.0 << "\n";
    dir.Write("mesures.CSV", file.str());
    dir.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
}

// Runs a program to its end (killed after 10 s); its exit code, -1 when killed.
int Run(const std::vector<std::string>& args, const std::string& display) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return benchrun::WaitProgram(pid, 10);
}

// A minimal SDL program: one 1280 by 960 window with one frame, waiting to be ended.
[[noreturn]] void MinimalWindow(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(3);
    SDL_Window* w =
        SDL_CreateWindow("plancher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960, 0);
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!s) _exit(4);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 170, 170, 170));
    SDL_UpdateWindowSurface(w);
    for (;;) {
        SDL_Event e;
        while (SDL_WaitEvent(&e))
            if (e.type == SDL_QUIT) _exit(0);
    }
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
    WriteData(dir);
    const double values = 5.0 * 3 * Points * sizeof(Real) / (1024.0 * 1024.0);

    // Headless: at rest, then five windows.
    std::vector<std::string> script{"capture repos.png", "wait 1"};
    for (int w = 0; w < 5; ++w)
        for (const char* line : {"key alt+f", "key c", "text mesures.CSV", "key Enter"})
            script.push_back(line);
    script.push_back("capture cinq.png");
    script.push_back("wait 2");
    const pid_t pid = benchrun::StartProgram(dir, script);
    if (pid < 0) return 1;
    const auto waitFor = [&](const std::string& name) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::ifstream(dir.File(name)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    waitFor("repos.png");
    const long rest = StatusKilobytes(pid, "VmRSS");
    waitFor("cinq.png");
    const long rss = StatusKilobytes(pid, "VmRSS"), peak = StatusKilobytes(pid, "VmHWM");
    const int code = benchrun::WaitProgram(pid, 30);
    if (rss < 0 || code != 0) {
        std::fprintf(stderr, "memory: the program did not run through (exit %d)\n", code);
        return 1;
    }
    std::printf(
        "memory, headless: at rest %.1f MB; five windows of %u points: resident %.1f MB, peak %.1f MB\n",
        Megabytes(rest), Points, Megabytes(rss), Megabytes(peak));
    benchrun::PrintFigure("resident memory, headless, at rest", Megabytes(rest), "MB", "-");
    benchrun::PrintFigure("resident memory, headless, five windows of 10,921 points", Megabytes(rss), "MB",
                          "< 40", "plancher: the values of the five windows", values);

#ifdef ONDIVAR_HAVE_X11
    benchrun::XServer server;
    if (server.Name().empty()) {
        std::printf("memory, real window: not measured (Xvfb missing or did not start)\n");
        return 0;
    }
    // The floor first.
    const pid_t minimal = fork();
    if (minimal == 0) MinimalWindow(server.Name());
    {
        benchrun::XWatcher watcher(server.Name());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (watcher.Open() && !watcher.FirstFrameShown() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long floorRss = StatusKilobytes(minimal, "VmRSS");
    kill(minimal, SIGTERM);
    benchrun::WaitProgram(minimal, 10);

    const pid_t sdl = benchrun::StartProgram(dir, {}, server.Name());
    if (sdl < 0) return 1;
    if (Run({"xdotool", "search", "--sync", "--name", "Ondivar"}, server.Name()) != 0) {
        std::fprintf(stderr, "memory: the program's window did not appear\n");
        kill(sdl, SIGKILL);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long sdlRest = StatusKilobytes(sdl, "VmRSS");
    const bool keys = benchrun::OnPath("xdotool");
    long sdlFive = -1;
    if (keys) {
        Run({"xdotool", "search", "--name", "Ondivar", "windowfocus"}, server.Name());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int w = 0; w < 5; ++w) {
            for (const char* key : {"alt+f", "c"}) {
                Run({"xdotool", "key", "--delay", "30", key}, server.Name());
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            Run({"xdotool", "type", "--delay", "20", "mesures.CSV"}, server.Name());
            Run({"xdotool", "key", "Return"}, server.Name());
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sdlFive = StatusKilobytes(sdl, "VmRSS");
    }
    kill(sdl, SIGTERM);
    benchrun::WaitProgram(sdl, 10);
    std::printf("memory, SDL under Xvfb: at rest %.1f MB, five windows %.1f MB; minimal SDL window %.1f MB\n",
                Megabytes(sdlRest), Megabytes(sdlFive), Megabytes(floorRss));
    benchrun::PrintFigure("resident memory, SDL under Xvfb, at rest", Megabytes(sdlRest), "MB", "< 40",
                          "plancher: minimal SDL window", Megabytes(floorRss));
    if (keys)
        benchrun::PrintFigure("resident memory, SDL under Xvfb, five windows of 10,921 points",
                              Megabytes(sdlFive), "MB", "< 50", "plancher: minimal SDL window and the values",
                              Megabytes(floorRss) + values);
    else
        std::printf("memory, SDL with five windows: not measured (xdotool missing)\n");
#else
    std::printf("memory, real window: not measured (built without Xlib, libx11-dev)\n");
#endif
    return 0;
}
