#pragma once
// What the video tests share: films made by the ffmpeg command, a program run with its
// outputs kept, and the least-squares fits that read g and the speed back from a table.

#include <string>
#include <vector>

namespace videotest {

// Runs the program (searched on PATH) without a shell; its exit status (-1 when it could
// not run or did not end within two minutes), its standard output and error in `out` and `err`.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr);

bool HaveFfmpeg();

// Makes `path` with ffmpeg from the lavfi source and filter given, encoded by the rest of
// the arguments; false (ffmpeg's words in `err`) when it failed.
bool MakeFilm(const std::string& path, const std::vector<std::string>& arguments, std::string* err = nullptr);

// Copies the film `from` to `to` without re-encoding, with ffmpeg's options given between
// ("-metadata:s:v:0", "rotate=90"); false (ffmpeg's words in `err`) when it failed.
bool Remux(const std::string& from, const std::string& to, const std::vector<std::string>& options,
           std::string* err = nullptr);

// Writes the display matrix of the .mp4's only track in place: the screen point of a
// stored (x, y), y downward, is (a x + c y, b x + d y). False when no track header is found.
bool SetTrackMatrix(const std::string& path, int a, int b, int c, int d);

// The first image of the film as ffmpeg itself shows it (turned as its metadata say), in
// grey levels row by row; empty when ffmpeg failed.
std::string ShownByFfmpeg(const std::string& path);

// A ball of radius 12.5 pixels, light grey on a dark plain background, thrown from pixel
// (X0, Y0) at Vx to the right and Vy upward under G downward, 25 images a second, H.264 in
// .mp4 (its edge blended over a pixel, as a camera sees it). At 200 pixels a metre the
// defaults are 1.2 m/s across, 4 m/s up and g = 9.81 m/s².
struct Throw {
    double X0 = 60, Y0 = 300;  // pixels, y downward
    double Vx = 240, Vy = 800; // pixels a second, Vy upward
    double G = 1962;           // pixels a second squared, downward (9,81 m/s² at 200 px/m)
    double Seconds = 1;
    int Width = 480, Height = 360, Rate = 25;
    // A still background of soft light and dark patches, and sensor noise changing
    // every image, instead of the plain one.
    bool Textured = false;
    // The picture stored a quarter turn clockwise from the way it is meant to be seen
    // (Width x Height is then the seen size), as a phone held upright stores it before its
    // display matrix turns it back.
    bool StoredTurned = false;
};
bool MakeThrowFilm(const std::string& path, const Throw& ball = {}, std::string* err = nullptr);

// y = c0 + c1 t + c2 t², by least squares (normal equations, solved by Cramer's rule).
struct Fit {
    double C0 = 0, C1 = 0, C2 = 0;
};
Fit FitParabola(const std::vector<double>& t, const std::vector<double>& y);
Fit FitLine(const std::vector<double>& t, const std::vector<double>& y);

// The rows of a "t;x;y" table with decimal commas, after its header.
struct Table {
    std::vector<double> T, X, Y;
};
Table ReadTable(const std::string& text);

} // namespace videotest
