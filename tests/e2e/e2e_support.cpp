#include "e2e_support.h"

#include "toolkit/font.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <png.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

using namespace toolkit;

namespace e2e {

std::string ProgramBinary() {
    return ONDIVAR_BINARY_DIR "/bin/ondivar";
}
std::string PiloteBinary() {
    return ONDIVAR_BINARY_DIR "/bin/ondivar-pilote";
}

namespace {

using testsupport::ReadFile;

bool SetImmutable(const std::string& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

} // namespace

Workspace::Workspace() : m_path(m_scratch.Path().string()) {
    if (!m_scratch.Ok()) throw std::runtime_error("no scratch folder for the workspace");
    if (std::getenv("ONDIVAR_E2E_KEEP")) m_scratch.Keep();
}

Workspace::~Workspace() {
    // The scratch folder is removed (or kept) after this, once its flags are off.
    for (const auto& path : m_immutable)
        SetImmutable(path, false);
}

void Workspace::Write(std::string_view name, std::string_view content) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<std::string> Workspace::Read(std::string_view name) const {
    struct stat st {};
    if (stat(File(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return ReadFile(File(name));
}

std::string Workspace::Directory(std::string_view name) const {
    const std::string path = File(name);
    mkdir(path.c_str(), 0755);
    return path;
}

bool Workspace::MakeReadOnly(const std::string& path) {
    chmod(path.c_str(), 0555);
    const std::string probe = path + "/.essai";
    if (int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600); fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        // Root writes anywhere: the immutable flag stops it.
        if (!SetImmutable(path, true)) return false;
        m_immutable.push_back(path);
        if (int again = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600); again >= 0) {
            close(again);
            unlink(probe.c_str());
            return false;
        }
    }
    return true;
}

bool Workspace::Exists(std::string_view name) const {
    struct stat st {};
    return lstat(File(name).c_str(), &st) == 0;
}

ProgramRun::ProgramRun(const Workspace& workspace, const std::vector<std::string>& script,
                       const Options& options)
    : m_workspace(workspace) {
    std::string text;
    for (const auto& line : script)
        text += line + "\n";
    workspace.Write(".script", text);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        env.emplace_back(entry);
    }
    std::vector<std::string> added{"ONDIVAR_BACKEND=headless", "ONDIVAR_SCRIPT=" + workspace.File(".script")};
    added.insert(added.end(), options.Environment.begin(), options.Environment.end());
    // A later entry of the same name replaces an earlier one.
    for (const auto& e : added) {
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& old) { return old.starts_with(name); });
        env.push_back(e);
    }
    std::vector<std::string> argv{ProgramBinary()};
    argv.insert(argv.end(), options.Arguments.begin(), options.Arguments.end());

    std::vector<char*> argp, envp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = workspace.File(".stdout"), err = workspace.File(".stderr");
    const std::string dir = options.Directory.empty() ? workspace.Path() : options.Directory;
    m_pid = fork();
    if (m_pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
}

ProgramRun::~ProgramRun() {
    if (m_pid > 0 && !m_ended) Wait(0);
}

bool ProgramRun::Running() {
    if (m_pid <= 0 || m_ended) return false;
    if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
        m_ended = true;
        return false;
    }
    return true;
}

Outcome ProgramRun::Wait(double seconds) {
    Outcome outcome;
    if (m_pid <= 0) return outcome;
    const bool killed = !testsupport::Eventually([this] { return !Running(); }, seconds, 0.01);
    if (killed) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_ended = true;
    }
    if (!killed && WIFEXITED(m_status))
        outcome.ExitCode = WEXITSTATUS(m_status);
    else if (!killed && WIFSIGNALED(m_status))
        outcome.ExitCode = 128 + WTERMSIG(m_status);
    outcome.Out = ReadFile(m_workspace.File(".stdout"));
    outcome.Err = ReadFile(m_workspace.File(".stderr"));
    return outcome;
}

Outcome RunProgram(const Workspace& workspace, const std::vector<std::string>& script,
                   const Options& options) {
    ProgramRun run(workspace, script, options);
    return run.Wait(options.Seconds);
}

std::unique_ptr<Bench> Bench::Scripted(std::string_view script) {
    std::unique_ptr<Bench> bench(new Bench);
    const std::string path = bench->m_directory.File("banc.txt");
    std::ofstream(path) << script;
    bench->m_driver = pilote::DriverProcess::StartPilote(PiloteBinary(), 250, {"--banc", "script:" + path},
                                                         bench->m_directory.File("pilote.err"));
    if (!bench->m_driver) return nullptr;
    return bench;
}

std::unique_ptr<Bench> Bench::Simulated() {
    std::unique_ptr<Bench> bench(new Bench);
    bench->m_driver = pilote::DriverProcess::StartPilote(
        PiloteBinary(), 250, {"--banc", "simulé", "--graine", "7"}, bench->m_directory.File("pilote.err"));
    if (!bench->m_driver) return nullptr;
    return bench;
}

std::unique_ptr<Bench> Bench::Pilote(const std::vector<std::string>& arguments) {
    std::unique_ptr<Bench> bench(new Bench);
    bench->m_driver = pilote::DriverProcess::StartPilote(PiloteBinary(), 250, arguments,
                                                         bench->m_directory.File("pilote.err"));
    if (!bench->m_driver) return nullptr;
    return bench;
}

std::unique_ptr<Bench> Bench::Program(const std::vector<std::string>& argv) {
    std::unique_ptr<Bench> bench(new Bench);
    bench->m_driver = pilote::DriverProcess::Start(argv, 250, bench->m_directory.File("pilote.err"));
    if (!bench->m_driver) return nullptr;
    return bench;
}

std::optional<Image> ReadPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    Image image;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height);
    for (std::size_t i = 0; i < image.Pixels.size(); ++i)
        image.Pixels[i] = (std::uint32_t{buffer[3 * i]} << 16) | (std::uint32_t{buffer[3 * i + 1]} << 8) |
                          buffer[3 * i + 2];
    return image;
}

bool WritePng(const std::string& path, const Image& image) {
    std::vector<std::uint8_t> buffer(image.Pixels.size() * 3);
    for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
        buffer[3 * i] = static_cast<std::uint8_t>(image.Pixels[i] >> 16);
        buffer[3 * i + 1] = static_cast<std::uint8_t>(image.Pixels[i] >> 8);
        buffer[3 * i + 2] = static_cast<std::uint8_t>(image.Pixels[i]);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Width);
    png.height = static_cast<png_uint_32>(image.Height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, buffer.data(), 0, nullptr) != 0;
}

std::uint32_t PaletteColour(int index) {
    const Rgb& c = Palette()[index & 15];
    return (std::uint32_t{c.R} << 16) | (std::uint32_t{c.G} << 8) | c.B;
}

Difference Compare(const Image& before, const Image& after, std::uint32_t colour, Area area) {
    Difference d;
    if (before.Width != after.Width || before.Height != after.Height) return d;
    d.Left = after.Width;
    d.Top = after.Height;
    for (int y = std::max(0, area.Top); y <= std::min(after.Height - 1, area.Bottom); ++y)
        for (int x = std::max(0, area.Left); x <= std::min(after.Width - 1, area.Right); ++x) {
            if (after.At(x, y) != colour || before.At(x, y) == colour) continue;
            ++d.Count;
            d.Left = std::min(d.Left, x);
            d.Right = std::max(d.Right, x);
            d.Top = std::min(d.Top, y);
            d.Bottom = std::max(d.Bottom, y);
        }
    return d;
}

namespace {

// The glyph pixels of a text in the message-box font, drawn by the toolkit itself.
struct Mask {
    int Width = 0, Height = 0;
    std::vector<bool> Ink;
};

const Mask& TextMask(std::string_view text) {
    static std::map<std::string, Mask, std::less<>> cache;
    if (auto it = cache.find(text); it != cache.end()) return it->second;
    UseHeadlessBackend();
    SelectFont(BoxFont);
    SetProportional(false);
    SetTextJustify(0, 2);
    Mask mask;
    mask.Width = TextWidth(text);
    mask.Height = FontHeight();
    const int x0 = 4, y0 = 4;
    SetFillColor(0);
    Bar(0, 0, mask.Width + 2 * x0, mask.Height + 2 * y0);
    DrawText(x0, y0, 15, CopyMode, text);
    mask.Ink.resize(static_cast<std::size_t>(mask.Width) * mask.Height);
    for (int y = 0; y < mask.Height; ++y)
        for (int x = 0; x < mask.Width; ++x)
            mask.Ink[static_cast<std::size_t>(y) * mask.Width + x] = GetPixel(x0 + x, y0 + y) == 15;
    return cache.emplace(std::string(text), std::move(mask)).first->second;
}

} // namespace

bool ShowsText(const Image& image, std::string_view text) {
    const Mask& mask = TextMask(text);
    int firstX = -1, firstY = -1;
    for (int y = 0; y < mask.Height && firstX < 0; ++y)
        for (int x = 0; x < mask.Width; ++x)
            if (mask.Ink[static_cast<std::size_t>(y) * mask.Width + x]) {
                firstX = x;
                firstY = y;
                break;
            }
    if (firstX < 0) return false;
    for (int oy = 0; oy + mask.Height <= image.Height; ++oy) {
        for (int ox = 0; ox + mask.Width <= image.Width; ++ox) {
            const std::uint32_t ink = image.At(ox + firstX, oy + firstY);
            bool match = true;
            for (int y = 0; y < mask.Height && match; ++y)
                for (int x = 0; x < mask.Width; ++x)
                    if ((image.At(ox + x, oy + y) == ink) !=
                        mask.Ink[static_cast<std::size_t>(y) * mask.Width + x]) {
                        match = false;
                        break;
                    }
            if (match) return true;
        }
    }
    return false;
}

bool ShowsNotYetAvailable(const Image& image) {
    return ShowsText(image, "Pas encore disponible");
}

std::vector<std::vector<double>> ReadRows(std::string_view text, char separator, bool decimalComma) {
    std::vector<std::vector<double>> rows;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<double> row;
        bool ok = !line.empty();
        std::size_t from = 0;
        while (ok) {
            const std::size_t to = line.find(separator, from);
            std::string field = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
            if (decimalComma)
                for (char& c : field)
                    if (c == ',') c = '.';
            char* end = nullptr;
            const double v = std::strtod(field.c_str(), &end);
            while (end && *end == ' ')
                ++end;
            if (end == field.c_str() || (end && *end != '\0'))
                ok = false;
            else
                row.push_back(v);
            if (to == std::string::npos) break;
            from = to + 1;
        }
        if (ok) rows.push_back(std::move(row));
    }
    return rows;
}

Script Menu(char title, char item) {
    return {std::string("key alt+") + title, std::string("key ") + item};
}

Script ChooseFormat(std::string_view extension) {
    static const std::map<std::string, char, std::less<>> buttons{
        {".DIF", 'd'}, {".DIV", 'i'}, {".CSV", 'c'}, {".WOR", 'w'}, {".RRR", 'r'}};
    Script s = Menu('o', 'f');
    s.push_back(std::string("key alt+") + buttons.find(extension)->second);
    return s;
}

Script SaveAs(std::string_view name) {
    Script s = Menu('l', 's');
    s.push_back("text " + std::string(name));
    s.push_back("key Enter");
    return s;
}

Script Load(std::string_view name) {
    Script s = Menu('f', 'c');
    s.push_back("text " + std::string(name));
    s.push_back("key Enter");
    return s;
}

Script Alive(std::string_view capture) {
    Script s = Menu('a', 'g');
    s.push_back("capture " + std::string(capture));
    s.push_back("key Esc");
    return s;
}

bool ShowsCredits(const Image& image) {
    return ShowsText(image, "mesures et graphes au laboratoire");
}

::testing::AssertionResult AnsweredAfterwards(const Workspace& ws, const std::string& capture) {
    const auto alive = ReadPng(ws.File(capture));
    if (!alive) return ::testing::AssertionFailure() << "no capture " << capture;
    if (!ShowsCredits(*alive))
        return ::testing::AssertionFailure() << capture << " does not show the credits";
    return ::testing::AssertionSuccess();
}

Script& operator+=(Script& script, const Script& more) {
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

processing::FitResult RefitSavedPoints(const std::vector<std::vector<double>>& rows,
                                       processing::ModelKind kind) {
    core::Series s;
    if (rows.empty() || !s.Allocate(static_cast<unsigned>(rows.size()))) return {};
    s.SetCount(static_cast<unsigned>(rows.size()));
    for (unsigned i = 0; i < rows.size(); ++i) {
        s.X(i + 1) = core::Real(static_cast<long double>(rows[i][0]));
        s.P(i + 1) = core::Real(static_cast<long double>(rows[i][1]));
    }
    processing::FitRequest request;
    request.Kind = kind;
    return processing::FitSeries(s, request);
}

} // namespace e2e
