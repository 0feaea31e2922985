// The real program on the SDL backend in an X server (Xvfb), driven by real key presses
// (xdotool): a file loaded, its table copied with Ctrl+C, its graph exported as PNG. The
// screen as X shows it and the exported PNG are compared with the same keys run on the
// headless backend. Skipped, with the reason, when Xvfb or xdotool is missing.

#include "e2e_support.h"

#include <gtest/gtest.h>

#ifndef ONDIVAR_HAVE_X11
TEST(SdlUnderXvfb, RealKeysGiveTheScreensAndTheFilesOfTheHeadlessRun) {
    GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
#else

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (access((std::filesystem::path(rest.substr(0, colon)) / program).c_str(), X_OK) == 0) return true;
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return false;
}

// Runs a program to its end (killed after that long); its standard output, and the
// exit code in `code` (-1 when killed).
std::string Capture(const std::vector<std::string>& args, int& code, double seconds = 10) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int status = 0;
    code = -1;
    auto drain = [&] {
        char buffer[256];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
    };
    const bool ended = testsupport::Eventually(
        [&] {
            drain();
            return waitpid(pid, &status, WNOHANG) == pid;
        },
        seconds, 0.01);
    if (ended) {
        drain();
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    return text;
}

int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    int code = -1;
    Capture(all, code);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return code;
}

// An X server of its own, on a display it picks.
class XServer {
  public:
    XServer() {
        int numberPipe[2];
        if (pipe(numberPipe) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            close(numberPipe[0]);
            const std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        std::string number;
        char c;
        while (read(numberPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(numberPipe[0]);
        if (!number.empty()) m_name = ":" + number;
    }
    ~XServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_name; }

  private:
    pid_t m_pid = -1;
    std::string m_name;
};

// The real program on the SDL backend of that X server, without a script.
Options OnTheServer(const XServer& server) {
    return {.Environment = {"ONDIVAR_BACKEND=sdl", "ONDIVAR_SCRIPT=", "ONDIVAR_ECHELLE=1",
                            "DISPLAY=" + server.Name(), "SDL_AUDIODRIVER=dummy"}};
}

// Waits for the program's window on the server (DISPLAY is set to it for the tools),
// focuses it and moves the pointer away; empty when the window did not appear.
std::optional<unsigned long> FocusedProgramWindow(const XServer& server) {
    setenv("DISPLAY", server.Name().c_str(), 1);
    int code = -1;
    const std::string found = Capture({"xdotool", "search", "--sync", "--name", "Ondivar"}, code, 15);
    if (code != 0 || found.empty()) return std::nullopt;
    const unsigned long window = std::stoul(found.substr(0, found.find('\n')));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
    Xdotool({"mousemove", "1000", "760"}); // the pointer away from the window
    return window;
}

// The contents of an X window as RGB values.
std::optional<Image> GrabWindow(const std::string& display, unsigned long window, int width, int height) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return std::nullopt;
    XImage* shot = XGetImage(x, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             AllPlanes, ZPixmap);
    std::optional<Image> image;
    if (shot) {
        image.emplace();
        image->Width = width;
        image->Height = height;
        image->Pixels.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int xx = 0; xx < width; ++xx)
                image->Pixels[static_cast<std::size_t>(y) * width + xx] =
                    static_cast<std::uint32_t>(XGetPixel(shot, xx, y) & 0xFFFFFF);
        XDestroyImage(shot);
    }
    XCloseDisplay(x);
    return image;
}

// The X clipboard as another client of the same server sees it.
std::string ClipboardOf(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    std::string text;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (char* clip = SDL_GetClipboardText()) {
            text = clip;
            SDL_free(clip);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    unsetenv("DISPLAY");
    return text;
}

constexpr const char* Settings = "FORMATFICHIER=.CSV\nSORTIELPT1=imprimante.prn\n";
constexpr const char* Points = "4,\"P\"\n1.000,10.000\n2.000,40.000\n3.000,90.000\n4.000,160.000\n";

// One step of the run, given to both backends: a key (headless names), typed text,
// or a look at the screen compared inside that area.
struct Step {
    enum Kind { Key, Text, Look } kind;
    std::string value;
    Area area{};
};

// The names xdotool gives the keys the headless script names differently.
std::string XKey(const std::string& key) {
    if (key == "Enter") return "Return";
    if (key == "Esc") return "Escape";
    return key;
}

// The part of the screen below the menu bar and left of the status window.
constexpr Area Prompt{121, 60, 520, 400};
constexpr Area LoadedWindow{0, 50, 639, 479};

const std::vector<Step> Steps = {
    // A menu item chosen by its hot letter: the letter opens the prompt and stays out of
    // its name field.
    {Step::Key, "alt+f"},
    {Step::Key, "c"},
    {Step::Look, "invite", Prompt},
    {Step::Key, "Esc"},
    // By arrows and Enter: "~C~harger un fichier" is the first item.
    {Step::Key, "alt+f"},
    {Step::Key, "Enter"},
    {Step::Text, "points.CSV"},
    {Step::Key, "Enter"},
    {Step::Look, "charge", LoadedWindow},
    // "~E~diter valeurs", the second item of "~E~xploiter"; Ctrl+C copies the table.
    {Step::Key, "alt+e"},
    {Step::Key, "Down"},
    {Step::Key, "Enter"},
    {Step::Key, "ctrl+c"},
    {Step::Look, "table", LoadedWindow},
    // "~I~mprimer le graphe", eight items up from the bottom (modelling, the reading,
    // export, erasing and amplitude spectrum items follow it), and the PNG under the name
    // offered.
    {Step::Key, "alt+e"},
    {Step::Key, "Up"},
    {Step::Key, "Up"},
    {Step::Key, "Up"},
    {Step::Key, "Up"},
    {Step::Key, "Up"},
    {Step::Key, "Up"},
    {Step::Key, "Up"},
    {Step::Key, "Up"},
    {Step::Key, "Enter"},
    {Step::Key, "Enter"},
    {Step::Look, "ecran", LoadedWindow},
};

// Pixels that differ inside the area. The splash's maxim, drawn in blue on the black
// desktop, is chosen at random at each start: black against blue is not counted.
int DifferingPixels(const Image& a, const Image& b, Area area) {
    const std::uint32_t black = PaletteColour(0), blue = PaletteColour(1);
    int differing = 0;
    for (int y = area.Top; y <= area.Bottom; ++y)
        for (int x = area.Left; x <= area.Right; ++x) {
            const std::uint32_t p = a.At(x, y), q = b.At(x, y);
            if (p != q && !((p == black && q == blue) || (p == blue && q == black))) ++differing;
        }
    return differing;
}

TEST(SdlUnderXvfb, RealKeysGiveTheScreensAndTheFilesOfTheHeadlessRun) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);

    // The steps, first through the headless backend's script, in the same directory (the
    // file prompt shows its name); the captures go aside.
    Workspace ws;
    ws.Write("ONDV.CFG", Settings);
    ws.Write("points.CSV", Points);
    const std::string aside = ws.Directory("sans-ecran");
    Script script;
    for (const Step& step : Steps)
        script.push_back(step.kind == Step::Key    ? "key " + step.value
                         : step.kind == Step::Text ? "text " + step.value
                                                   : "capture " + aside + "/" + step.value + ".png");
    ASSERT_EQ(RunProgram(ws, script).ExitCode, 0);
    const auto expectedGraph = ReadPng(ws.File("graphe.png"));
    ASSERT_TRUE(expectedGraph) << "the headless run did not export the graph";
    std::filesystem::remove(ws.File("graphe.png"));
    std::filesystem::remove(ws.File("imprimante.prn"));

    XServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ProgramRun program(ws, {}, OnTheServer(server));
    ASSERT_TRUE(program.Started());
    const std::optional<unsigned long> shown = FocusedProgramWindow(server);
    ASSERT_TRUE(shown) << "the program's window did not appear";
    const unsigned long window = *shown;
    std::string clipboard;
    for (const Step& step : Steps) {
        if (step.kind == Step::Key) {
            EXPECT_EQ(Xdotool({"key", "--delay", "60", XKey(step.value)}), 0) << step.value;
        } else if (step.kind == Step::Text) {
            EXPECT_EQ(Xdotool({"type", "--delay", "60", step.value}), 0);
        } else {
            if (step.value == "ecran")
                testsupport::Eventually([&] { return ws.Exists("graphe.png"); }, 5.0, 0.05);
            const auto expected = ReadPng(aside + "/" + step.value + ".png");
            ASSERT_TRUE(expected) << step.value;
            // The screen of the headless run, once X shows it.
            std::optional<Image> shot;
            testsupport::Eventually(
                [&] {
                    shot = GrabWindow(server.Name(), window, 640, 480);
                    return shot && DifferingPixels(*shot, *expected, step.area) == 0;
                },
                5.0, 0.1);
            ASSERT_TRUE(shot) << step.value;
            WritePng(ws.File("x-" + step.value + ".png"), *shot);
            EXPECT_EQ(DifferingPixels(*shot, *expected, step.area), 0)
                << "X shows another screen than the headless run at \"" << step.value << "\"";
            if (step.value == "table") {
                clipboard = ClipboardOf(server.Name());
                setenv("DISPLAY", server.Name().c_str(), 1);
            }
        }
    }
    Xdotool({"key", "alt+f", "Up", "Return"}); // "~Q~uitter", the last item
    unsetenv("DISPLAY");
    const Outcome outcome = program.Wait(15);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);

    const auto graph = ReadPng(ws.File("graphe.png"));
    ASSERT_TRUE(graph) << "no graph exported under X";
    EXPECT_EQ(*graph, *expectedGraph) << "the exported graph differs from the headless one";
    EXPECT_NE(clipboard.find("160"), std::string::npos) << "the table in the X clipboard: " << clipboard;
    EXPECT_NE(clipboard.find('\t'), std::string::npos);
    if (HasFailure()) ws.Keep();
}

// A spreadsheet with its own window (xmessage stands for it) opens beside Ondivar on the
// same X server: Ondivar keeps answering keys while it is open.
TEST(SdlUnderXvfb, AProgramWithItsOwnWindowLeavesOndivarLive) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (!OnPath("xmessage")) GTEST_SKIP() << "xmessage is not installed (paquet x11-utils)";
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nTABLEUR=xmessage\nARGUMENTTABLEUR=-name tableur TRAVAIL.DIF\n");
    ws.Write("points.CSV", Points);
    XServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ProgramRun program(ws, {}, OnTheServer(server));
    ASSERT_TRUE(program.Started());
    const std::optional<unsigned long> shown = FocusedProgramWindow(server);
    ASSERT_TRUE(shown) << "the program's window did not appear";
    const unsigned long window = *shown;
    int code = -1;
    // The file, then "~L~iaisons", "~T~ableur".
    Xdotool({"key", "--delay", "60", "alt+f", "Return"});
    Xdotool({"type", "--delay", "60", "points.CSV"});
    Xdotool({"key", "--delay", "60", "Return"});
    Xdotool({"key", "--delay", "60", "alt+l", "t"});
    const std::string spreadsheet =
        Capture({"xdotool", "search", "--sync", "--classname", "tableur"}, code, 15);
    EXPECT_EQ(code, 0) << "the spreadsheet's window did not open";
    // Ondivar answers while the spreadsheet is open: the credits box shows.
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
    Xdotool({"key", "--delay", "60", "alt+a", "g"});
    std::optional<Image> shot;
    testsupport::Eventually(
        [&] {
            shot = GrabWindow(server.Name(), window, 640, 480);
            return shot && ShowsCredits(*shot);
        },
        5.0, 0.1);
    ASSERT_TRUE(shot);
    WritePng(ws.File("x-vivant.png"), *shot);
    EXPECT_TRUE(ShowsCredits(*shot)) << "Ondivar did not answer while the spreadsheet was open";
    EXPECT_TRUE(ws.Exists("TRAVAIL.CSV"));
    Xdotool({"key", "Escape"});
    Xdotool({"key", "alt+f", "Up", "Return"}); // "~Q~uitter"
    unsetenv("DISPLAY");
    const Outcome outcome = program.Wait(15);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(outcome.Out.find("Frappez EXIT"), std::string::npos) << "the screen was not handed over";
    if (HasFailure()) ws.Keep();
}

// Ctrl+Shift+C under X: the graph image is in the X clipboard as image/png, the same
// picture as the graph exported at scale 1 on white by the headless run.
TEST(SdlUnderXvfb, TheGraphImageGoesToTheXClipboard) {
    if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xclip"))
        GTEST_SKIP() << "Xvfb, xdotool or xclip is not installed";
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", Settings);
    ws.Write("points.CSV", Points);
    const Script load = {"key alt+f", "key Enter", "text points.CSV", "key Enter"};
    // "ex~P~orter le graphe": scale 1 on white as offered, the name offered.
    Script script = load;
    script += {"key alt+e", "key p", "key Enter", "key Enter"};
    ASSERT_EQ(RunProgram(ws, script).ExitCode, 0);
    const auto expected = ReadPng(ws.File("graphe.png"));
    ASSERT_TRUE(expected) << "the headless run did not export the graph";

    XServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ProgramRun program(ws, {}, OnTheServer(server));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(FocusedProgramWindow(server)) << "the program's window did not appear";
    Xdotool({"key", "--delay", "60", "alt+f", "Return"});
    Xdotool({"type", "--delay", "60", "points.CSV"});
    Xdotool({"key", "--delay", "60", "Return"});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Xdotool({"key", "--delay", "60", "ctrl+shift+c"});
    // Straight into a file: the clipboard holds binary data.
    const std::string file = ws.File("presse-papiers.png");
    int code = -1;
    testsupport::Eventually(
        [&] {
            Capture({"sh", "-c", "xclip -o -selection clipboard -t image/png > '" + file + "'"}, code, 5);
            return code == 0;
        },
        5.0, 0.1);
    Xdotool({"key", "Escape"}); // the message that says it is done
    Xdotool({"key", "alt+f", "Up", "Return"});
    unsetenv("DISPLAY");
    const Outcome outcome = program.Wait(15);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto clipboard = ReadPng(ws.File("presse-papiers.png"));
    ASSERT_TRUE(clipboard) << "no PNG in the X clipboard";
    EXPECT_EQ(*clipboard, *expected) << "the clipboard image differs from the exported graph";
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e

#endif
