// Films made by ffmpeg, program runs and small least-squares fits for the video tests.

#include "video_support.h"

#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

// Makes small test films by running ffmpeg and turns a program's printed table back into numbers
// that can be checked against the motion drawn. Every ffmpeg run goes through RunProgram:
// MakeThrowFilm and Remux build arguments for MakeFilm, which judges the exit status and the file
// produced. SetTrackMatrix instead edits an existing film's bytes. On the reading side, the
// columns ReadTable fills go to FitParabola and FitLine, whose coefficients give g and the speed.
extern char** environ;

namespace videotest {

// `argv` must not be empty, as its first entry names the program. If the spawn fails, `out` and
// `err` keep their old contents. Death by a signal gives -1, like a wait without a status.
int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err) {
    testsupport::ScratchDir dir("ondivar-run");
    // Files rather than pipes: a child that prints a lot never blocks on a full pipe while the
    // parent is only waiting for it.
    const std::string outPath = dir.File("out"), errPath = dir.File("err");
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty standard input keeps ffmpeg from reading keys from the terminal that runs the
    // tests.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const std::optional<int> status = testsupport::WaitForChild(pid, 120);
    if (out) *out = testsupport::ReadFile(outPath);
    if (err) *err = testsupport::ReadFile(errPath);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool HaveFfmpeg() {
    return RunProgram({"ffmpeg", "-hide_banner", "-version"}) == 0;
}

bool MakeFilm(const std::string& path, const std::vector<std::string>& arguments, std::string* err) {
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path);
    return RunProgram(argv, nullptr, err) == 0 && std::filesystem::exists(path);
}

bool MakeThrowFilm(const std::string& path, const Throw& ball, std::string* err) {
    char source[128], filter[512];
    std::snprintf(source, sizeof source, "color=c=black:s=%dx%d:r=%d:d=%g", ball.Width, ball.Height,
                  ball.Rate, ball.Seconds);
    // T is the image's time; the ball's centre at (cx, cy), y downward.
    std::snprintf(
        filter, sizeof filter,
        "format=yuv420p,geq=lum='clip(%s+170*clip(12.5-hypot(X-(%g+%g*T),Y-(%g-%g*T+%g*T*T)),0,1),16,235)':"
        "cb=128:cr=128%s",
        ball.Textured ? "60+35*sin(X/23)*cos(Y/17)" : "60", ball.X0, ball.Vx, ball.Y0, ball.Vy, ball.G / 2,
        ball.Textured ? ",noise=alls=10:allf=t" : "");
    // Appended last, so the ball's equations stay in the coordinates of the image as seen and only
    // the finished picture is turned.
    if (ball.StoredTurned) std::strncat(filter, ",transpose=clock", sizeof filter - std::strlen(filter) - 1);
    return MakeFilm(path,
                    {"-f", "lavfi", "-i", source, "-vf", filter, "-c:v", "libx264", "-preset", "veryfast",
                     "-pix_fmt", "yuv420p"},
                    err);
}

bool Remux(const std::string& from, const std::string& to, const std::vector<std::string>& options,
           std::string* err) {
    std::vector<std::string> arguments{"-i", from, "-c", "copy"};
    // Placed after the input, the options apply to the output file.
    arguments.insert(arguments.end(), options.begin(), options.end());
    return MakeFilm(to, arguments, err);
}

bool SetTrackMatrix(const std::string& path, int a, int b, int c, int d) {
    std::string bytes = testsupport::ReadFile(path);
    const auto at = bytes.find("tkhd");
    // 96 bytes after the name cover the longer version 1 header through its matrix, so the writes
    // below stay inside the file.
    if (at == std::string::npos || at < 4 || at + 4 + 96 > bytes.size()) return false;
    // After the box's size and name: version and flags, then times, track, duration and
    // reserved words (longer in version 1), layer, group, volume, and the 3 x 3 matrix.
    const std::size_t matrix = at + 4 + 4 + (bytes[at + 4] == 1 ? 32 : 20) + 8 + 8;
    // The first eight entries are 16.16 fixed point, or zero, and the last is 2.30, so 1 is 65536
    // in the former and 1 << 30 in the latter.
    const std::int64_t values[9] = {a * 65536, b * 65536, 0, c * 65536, d * 65536, 0, 0, 0, 1 << 30};
    for (int i = 0; i < 9; ++i) {
        // Going through unsigned gives the two's complement bits, written high byte first: -1
        // becomes ff ff 00 00.
        const auto v = static_cast<std::uint32_t>(values[i]);
        for (int k = 0; k < 4; ++k)
            bytes[matrix + 4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] =
                static_cast<char>((v >> (24 - 8 * k)) & 0xff);
    }
    return testsupport::WriteFile(path, bytes);
}

std::string ShownByFfmpeg(const std::string& path) {
    std::string out;
    if (RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-frames:v", "1", "-f",
                    "rawvideo", "-pix_fmt", "gray", "-"},
                   &out) != 0)
        return {};
    return out;
}

namespace {

double Det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

} // namespace

// Needs three distinct times, otherwise the determinant is zero and the division meaningless; `y`
// must be at least as long as `t`. For t = 0, 1, 2 and y = 0, 1, 4, s is 3, 3, 5, 9, 17 and r is
// 5, 9, 17, giving c = 0, 0, 1.
Fit FitParabola(const std::vector<double>& t, const std::vector<double>& y) {
    double s[5] = {}, r[3] = {};
    for (std::size_t i = 0; i < t.size(); ++i) {
        double p = 1;
        for (int k = 0; k < 5; ++k) {
            s[k] += p;
            if (k < 3) r[k] += p * y[i];
            p *= t[i];
        }
    }
    const double a[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
    const double d = Det3(a);
    double c[3];
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = j == k ? r[i] : a[i][j];
        c[k] = Det3(m) / d;
    }
    return {c[0], c[1], c[2]};
}

// Needs two distinct times. For t = 0, 1, 2 and y = 1, 3, 5 the slope is (39 - 27) / (15 - 9) = 2
// and the constant (9 - 6) / 3 = 1.
Fit FitLine(const std::vector<double>& t, const std::vector<double>& y) {
    double n = 0, st = 0, sy = 0, stt = 0, sty = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        n += 1;
        st += t[i];
        sy += y[i];
        stt += t[i] * t[i];
        sty += t[i] * y[i];
    }
    const double slope = (n * sty - st * sy) / (n * stt - st * st);
    return {(sy - slope * st) / n, slope, 0};
}

Table ReadTable(const std::string& text) {
    Table table;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        // sscanf expects a point in the C locale: "0,04;0,3;0,295" is read as 0.04, 0.3 and 0.295.
        for (char& c : line)
            if (c == ',') c = '.';
        double v[3];
        // A row without three numbers is dropped silently, so the three columns keep equal
        // lengths.
        if (std::sscanf(line.c_str(), "%lf;%lf;%lf", &v[0], &v[1], &v[2]) != 3) continue;
        table.T.push_back(v[0]);
        table.X.push_back(v[1]);
        table.Y.push_back(v[2]);
    }
    return table;
}

} // namespace videotest
