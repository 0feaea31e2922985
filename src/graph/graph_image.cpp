/*
 * Turns a graph window into a picture in memory, then into a PNG or a clipboard copy. The window's
 * own drawing code is run again into a pixel buffer, with its size fields changed for that time
 * and put back afterwards. A non-zero m_pictureScale is the shared sign that a picture is being
 * drawn, and PrepareDrawing picks its setup from it. For the clipboard, the picture passes through
 * a temporary file that an external program reads on its standard input.
 */
#include "graph/graph_image.h"

#include "core/unique_fd.h"
#include "graph/graph_window.h"
#include "platform/launch.h"
#include "toolkit/font.h"
#include "toolkit/graphics.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace core;
using namespace platform;
using namespace toolkit;

namespace graph {

// A zero scale means ordinary screen drawing, left to the ancestor. For a picture the view port
// covers the whole client area, whose size DrawPicture has already replaced with that of the
// buffer.
void GraphWindow::PrepareDrawing() {
    if (m_pictureScale == 0) return WindowAncestorType::PrepareDrawing();
    SelectFont(WindowFont());
    SetTextJustify(0, 2);
    SetViewPort(0, 0, ClientWidth - 1, ClientHeight - 1, true);
}

bool GraphWindow::DrawPicture(int scale, int background, std::uint8_t* pixels, int width, int height) {
    // Every refusal comes before the first change, so a false return leaves the window as it was.
    // The buffer must match exactly: an outer size of 320 by 200 at scale 2 needs 640 by 400.
    if (!IsOpen() || ContentsHidden || m_drawing || !pixels || scale < 1) return false;
    if (width != OuterWidth() * scale || height != OuterHeight() * scale || width <= 0 || height <= 0)
        return false;
    // What the drawing changes on the window is put back: the picture is not the screen.
    const int clientWidth = ClientWidth, clientHeight = ClientHeight;
    const std::int16_t drawCount = DrawCount, textBottom = TextBottom, visibleRows = VisibleRows;
    const bool tableShown = TableShown, reading = Reading.Active;
    const int theoryError = TheoryError;
    const PlotSurface plot = Plot;
    Reading.Active = false;
    m_pictureScale = scale;
    // Only the low four bits are kept, so the colour stays within 0 to 15; 17 would become 1.
    m_pictureBackground = background & 15;
    // The client area takes the whole outer size times the scale, so the contents fill the
    // picture. This must precede DrawContents, as PrepareDrawing reads both fields.
    ClientWidth = width;
    ClientHeight = height;
    BeginOffscreen(pixels, width, height, scale);
    DrawContents(false);
    EndOffscreen();
    // Back to zero as soon as the drawing ends, or the next screen drawing would still take the
    // picture's path in PrepareDrawing.
    m_pictureScale = 0;
    ClientWidth = clientWidth;
    ClientHeight = clientHeight;
    DrawCount = drawCount;
    TextBottom = textBottom;
    VisibleRows = visibleRows;
    TableShown = tableShown;
    Reading.Active = reading;
    TheoryError = theoryError;
    Plot = plot;
    return true;
}

std::optional<GraphPicture> DrawGraphPicture(GraphWindow& w, int scale, bool whiteBackground) {
    if (!w.IsOpen() || w.ContentsHidden) return std::nullopt;
    // Out-of-range scales are brought to the nearest limit, not refused: 0 gives 1 and 9 gives 4.
    scale = std::clamp(scale, 1, MaxPictureScale);
    GraphPicture picture;
    picture.Width = w.OuterWidth() * scale;
    picture.Height = w.OuterHeight() * scale;
    if (picture.Width <= 0 || picture.Height <= 0) return std::nullopt;
    const int background = whiteBackground ? White : w.BackgroundColour();
    // One byte per pixel; the width is widened before the product so that it is computed as a
    // size, not as an int.
    picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * picture.Height,
                          static_cast<std::uint8_t>(background));
    if (!w.DrawPicture(scale, background, picture.Pixels.data(), picture.Width, picture.Height))
        return std::nullopt;
    // The table's text state was the drawing's: a table on the screen is shown again.
    if (w.TableShown) w.ShowTable();
    return picture;
}

std::string SaveGraphPicture(const std::string& path, const GraphPicture& picture) {
    return SavePngPixels(path, picture.Pixels.data(), picture.Width, picture.Height);
}

std::vector<std::string> ClipboardImageCommand() {
    auto has = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    std::string program;
    // The assignment inside the call leaves the name in program for the returned list. A session
    // with both variables set tries wl-copy first and falls back to xclip.
    if (has("WAYLAND_DISPLAY") && FindProgramInPath(program = "wl-copy"))
        return {program, "--type", "image/png"};
    if (has("DISPLAY") && FindProgramInPath(program = "xclip"))
        return {program, "-selection", "clipboard", "-t", "image/png", "-i"};
    return {};
}

namespace {

// The tool reads the file on its standard input and leaves a copy of itself serving the
// clipboard; the one started is waited for at most a few seconds, so that a tool that
// hangs never freezes the window.
std::string RunClipboardTool(const std::vector<std::string>& command, const std::string& file) {
    UniqueFd input(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) return "Copie impossible : " + file;
    UniqueFd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
    ChildSpec spec;
    spec.Path = command[0];
    spec.Argv = command;
    spec.StdinFd = input.Get();
    spec.StdoutFd = null.Get();
    spec.StderrFd = null.Get();
    pid_t pid = 0;
    const int error = StartChild(spec, pid);
    // Both descriptors have to stay open until StartChild returns, since spec holds only their
    // numbers.
    input.Reset();
    null.Reset();
    if (error != 0) return "Copie impossible : " + command[0] + " ne démarre pas";
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // With WNOHANG the call returns 0 while the child runs, so the loop looks every 10 ms until
    // the deadline. The steady clock keeps the limit right if the system time is changed.
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // After the kill this wait collects the child, which would otherwise remain a zombie.
            waitpid(pid, &status, 0);
            return "Copie impossible : " + command[0] + " ne répond pas";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "Copie impossible : " + command[0] + " a échoué";
    return {};
}

} // namespace

void CopyGraphToClipboard(GraphWindow& w) {
    const std::vector<std::string> command = ClipboardImageCommand();
    if (command.empty()) return GraphMessage(NoClipboardToolText);
    const std::optional<GraphPicture> picture = DrawGraphPicture(w, 1, true);
    if (!picture) return;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    // mkstemp replaces the six X in place, so file must be a writable string and holds the real
    // name afterwards.
    std::string file = ((ec ? std::filesystem::path("/tmp") : folder) / "ondivar-graphe-XXXXXX").string();
    // Only the name is kept: the descriptor closes at once.
    if (!UniqueFd(mkstemp(file.data()))) return GraphMessage("Copie impossible : " + file);
    std::string error = SaveGraphPicture(file, *picture);
    if (error.empty()) error = RunClipboardTool(command, file);
    // Removed whether the copy worked or not, and only after RunClipboardTool has returned,
    // because the tool reads from this file.
    std::filesystem::remove(file, ec);
    GraphMessage(error.empty() ? std::string(GraphCopiedText) : error);
}

} // namespace graph
