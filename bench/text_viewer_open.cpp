// How long the text viewer takes to open a 1 MB text file and page through it, on the
// headless backend.

#include "util/text_viewer.h"

#include "toolkit/testing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace toolkit;
using namespace util;

int main() {
    UseHeadlessBackend();
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/visionneuse-XXXXXX";
    if (!mkdtemp(dir.data())) return 1;
    const std::string path = dir + "/gros.txt";
    {
        std::ofstream out(path, std::ios::binary);
        std::size_t size = 0;
        for (int i = 0; size < (1u << 20); ++i) {
            const std::string line =
                "Mesure " + std::to_string(i) + " : tension en volts, courant en amp\x8Ares\r\n";
            out << line;
            size += line.size();
        }
    }
    const auto start = std::chrono::steady_clock::now();
    TextViewer* viewer = ShowTextViewer(path);
    const auto opened = std::chrono::steady_clock::now();
    if (!viewer) return 1;
    for (int i = 0; i < 100; ++i)
        viewer->PageDown();
    const auto paged = std::chrono::steady_clock::now();
    const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("text viewer: 1 MB file, %d rows: open %.1f ms, 100 pages %.1f ms\n", viewer->RowCount(),
                ms(start, opened), ms(opened, paged));
    std::filesystem::remove_all(dir);
    return 0;
}
