// A phone-style film, 1080p, 30 s at 30 images a second, H.264 with a keyframe a second
// and B-frames, made by the ffmpeg command in a scratch folder; then, in the same run:
// - its opening (the pass over the packets that gives the times and the keyframes), beside
//   ffprobe counting the same packets (a whole program run less a bare ffprobe start);
// - a step to the next image, forward through the film, beside ffmpeg decoding the same
//   images (the cost of one image: the run over 301 images less the run over 1, over 300);
// - the same step with the image dithered for the screen, as the video window shows it;
// - a step back to the image before (most are kept; one in eight seeks and decodes the
//   keyframe's images again), and a jump to an image far away.

#include "video/film.h"
#include "video/view.h"

#include "program_run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace video;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program without a shell, its outputs thrown away; whether it ended with 0.
bool Run(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double RunMs(const std::vector<std::string>& argv) {
    const auto start = Clock::now();
    if (!Run(argv)) return -1;
    return Ms(start);
}

double Max(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main() {
    if (!benchrun::OnPath("ffmpeg") || !benchrun::OnPath("ffprobe")) {
        std::printf("ffmpeg or ffprobe missing (package ffmpeg): no film to measure\n");
        return 1;
    }
    benchrun::ScratchDirectory dir;
    const std::string path = dir.File("telephone.mp4");
    std::printf("making a 1080p film of 30 s with ffmpeg...\n");
    std::fflush(stdout);
    if (!Run({"ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=30", "-c:v", "libx264",
              "-preset", "veryfast", "-g", "30", "-bf", "2", "-threads", "4", "-pix_fmt", "yuv420p", path})) {
        std::printf("ffmpeg could not make the film\n");
        return 1;
    }

    // Opening.
    std::vector<double> opens;
    for (int r = 0; r < 5; ++r) {
        const auto start = Clock::now();
        auto film = Film::Open(path);
        opens.push_back(Ms(start));
        if (!film) {
            std::printf("%s\n", film.message().c_str());
            return 1;
        }
    }
    std::vector<double> probes;
    for (int r = 0; r < 5; ++r)
        probes.push_back(RunMs({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                                "-show_entries", "stream=nb_read_packets", path}) -
                         RunMs({"ffprobe", "-v", "error", "-version"}));
    benchrun::PrintFigure("open a 1080p 30 s H.264 film (median)", benchrun::Median(opens), "ms", "< 1000",
                          "ffprobe counting its packets, less its start", benchrun::Median(probes));

    auto opened = Film::Open(path);
    Film& film = **opened;
    {
        const auto start = Clock::now();
        auto image = film.Image(0);
        benchrun::PrintFigure("first image after the opening", Ms(start), "ms", "-");
    }

    // Forward steps over 300 images from the middle.
    std::vector<double> forward;
    if (!film.Image(400)) return 1;
    for (int i = 401; i <= 700; ++i) {
        const auto start = Clock::now();
        auto image = film.Image(i);
        forward.push_back(Ms(start));
        if (!image) return 1;
    }
    const double many =
        RunMs({"ffmpeg", "-threads", "8", "-ss", "13.34", "-i", path, "-frames:v", "301", "-f", "null", "-"});
    const double one =
        RunMs({"ffmpeg", "-threads", "8", "-ss", "13.34", "-i", path, "-frames:v", "1", "-f", "null", "-"});
    const double ffmpegStep = (many - one) / 300;
    benchrun::PrintFigure("step to the next image, 1080p (median)", benchrun::Median(forward), "ms", "< 50",
                          "ffmpeg decoding the same images, per image", ffmpegStep);
    benchrun::PrintFigure("step to the next image, 1080p (slowest of 300)", Max(forward), "ms", "< 50");

    // Forward steps as the video window takes them: the image and its view dithered to
    // the screen's greys, in the window's image box of 636 x 416 pixels.
    const video::ImageView view = video::ImageView::Fit(film.Width(), film.Height(), 636, 416);
    std::vector<double> shown;
    for (int i = 701; i <= 760; ++i) {
        const auto start = Clock::now();
        auto image = film.Image(i);
        if (!image) return 1;
        const auto levels = video::DitheredLevels(**image, view, 4);
        shown.push_back(Ms(start));
        if (levels.empty()) return 1;
    }
    benchrun::PrintFigure("step to the next image and its dithered view, 1080p (median)",
                          benchrun::Median(shown), "ms", "< 50");

    // Backward steps.
    std::vector<double> backward;
    for (int i = 699; i >= 500; --i) {
        const auto start = Clock::now();
        auto image = film.Image(i);
        backward.push_back(Ms(start));
        if (!image) return 1;
    }
    benchrun::PrintFigure("step to the image before, 1080p (median)", benchrun::Median(backward), "ms",
                          "< 50");
    benchrun::PrintFigure("step to the image before, 1080p (slowest of 200)", Max(backward), "ms", "-");

    std::vector<double> jumps;
    for (int i : {850, 30, 615, 120, 333}) {
        const auto start = Clock::now();
        auto image = film.Image(i);
        jumps.push_back(Ms(start));
    }
    benchrun::PrintFigure("jump to an image far away, 1080p (median of 5)", benchrun::Median(jumps), "ms",
                          "-");
    std::printf("images decoded: %lld, seeks: %lld, of %d images\n",
                static_cast<long long>(film.DecodedImages()), static_cast<long long>(film.Seeks()),
                film.ImageCount());
    return 0;
}
