#pragma once
// What the end-to-end scenarios share: a scratch working directory for the program, the
// real ondivar run on the headless backend with a script, a driver on the scripted or
// simulated bench, and readers for what the program leaves behind (captures, memo, data).

#include "driver/test_driver.h"
#include "processing/modelling.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

std::string ProgramBinary();
std::string PiloteBinary();

// A scratch folder (testsupport::ScratchDir) for the program to work in: kept at the end
// when the test failed, Keep() was called or ONDIVAR_E2E_KEEP is set; folders made
// read-only inside, for root too, are given back before the removal.
class Workspace {
  public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(std::string_view name) const { return m_path + "/" + std::string(name); }
    void Write(std::string_view name, std::string_view content) const;
    std::optional<std::string> Read(std::string_view name) const;
    bool Exists(std::string_view name) const;
    // A directory inside; returns its path.
    std::string Directory(std::string_view name) const;
    // Makes a directory of the workspace read-only, for root too (the immutable flag);
    // false when the file system does not allow it.
    bool MakeReadOnly(const std::string& path);
    void Keep() { m_scratch.Keep(); }

  private:
    testsupport::ScratchDir m_scratch{"ondivar-e2e"};
    std::string m_path;
    std::vector<std::string> m_immutable;
};

struct Outcome {
    int ExitCode = -1; // -1: did not end in time and was killed
    std::string Out, Err;
};

struct Options {
    std::vector<std::string> Arguments;   // after the program's name
    std::vector<std::string> Environment; // NAME=value added
    std::string Directory;                // where it runs; the workspace when empty
    double Seconds = 60;                  // RunProgram kills it after that long
};

// The program running on the headless backend in the workspace, fed by the script.
class ProgramRun {
  public:
    ProgramRun(const Workspace& workspace, const std::vector<std::string>& script,
               const Options& options = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Running();
    // Waits for the end; kills the program after that many seconds.
    Outcome Wait(double seconds = 60);

  private:
    const Workspace& m_workspace;
    pid_t m_pid = -1;
    int m_status = -1;
    bool m_ended = false;
};

// Runs the program to its end and returns how it ended.
Outcome RunProgram(const Workspace& workspace, const std::vector<std::string>& script,
                   const Options& options = {});

// A private driver directory (ONDIVAR_PILOTES) with ondivar-pilote on interrupt 250.
class Bench {
  public:
    // The scripted bench with that script text ("entrée 0 constante 1234", ...).
    static std::unique_ptr<Bench> Scripted(std::string_view script);
    static std::unique_ptr<Bench> Simulated();
    // ondivar-pilote with those arguments after "--interruption 250".
    static std::unique_ptr<Bench> Pilote(const std::vector<std::string>& arguments);
    // Any driver program (argv[0] looked up in PATH) that greets on interrupt 250.
    static std::unique_ptr<Bench> Program(const std::vector<std::string>& argv);
    pilote::DriverProcess& Driver() { return *m_driver; }
    const pilote::PrivateDriverDirectory& Directory() const { return m_directory; }

  private:
    Bench() = default;
    pilote::PrivateDriverDirectory m_directory;
    std::unique_ptr<pilote::DriverProcess> m_driver;
};

// A capture: one RGB value (0xRRGGBB) a pixel.
struct Image {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
    bool operator==(const Image&) const = default;
};
std::optional<Image> ReadPng(const std::string& path);
bool WritePng(const std::string& path, const Image& image);
// The RGB value of a palette index (0 black, 6 brown, 12 light red...) in captures.
std::uint32_t PaletteColour(int index);

// The pixels that took a colour from one capture to the next (same size).
struct Difference {
    int Count = 0;
    int Left = 0, Top = 0, Right = -1, Bottom = -1; // their bounding box
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};
// The pixels inside the rectangle (inclusive corners) that are of that colour in `after`
// and of another in `before`.
struct Area {
    int Left = 0, Top = 0, Right = 639, Bottom = 479;
};
Difference Compare(const Image& before, const Image& after, std::uint32_t colour, Area area = {});

// Whether the capture shows that text written in one colour in the message-box font
// (any colour, any place): the glyph pixels are found in that colour and the pixels
// between them in another.
bool ShowsText(const Image& image, std::string_view text);
// Whether the capture shows the message of a command not built yet.
bool ShowsNotYetAvailable(const Image& image);

// Rows of numbers of a text with one point a line (the memo, a ".CSV" or ".WOR" file):
// fields split at the separator, a decimal comma read as a point; lines that do not
// read as numbers are left out.
std::vector<std::vector<double>> ReadRows(std::string_view text, char separator, bool decimalComma = false);
// The fit a test does again on the points the program saved (abscissa and main column),
// for the uncertainties the program showed.
processing::FitResult RefitSavedPoints(const std::vector<std::vector<double>>& rows,
                                       processing::ModelKind kind);

// Lines of a script. A menu item is chosen by Alt+title letter then the item's hot
// letter; in a dialog a button's hot letter is pressed with Alt.
using Script = std::vector<std::string>;
Script Menu(char title, char item);
// "~F~ormat de fichier" and the button of that format (".DIF", ".CSV", ...).
Script ChooseFormat(std::string_view extension);
// "~S~auvegarde" of the window on top, under that name.
Script SaveAs(std::string_view name);
// "~C~harger un fichier" of that name.
Script Load(std::string_view name);
Script& operator+=(Script& script, const Script& more);
// Proof that the program still answers: the credits box, captured under that name, then
// closed. ShowsCredits tells whether a capture shows it.
Script Alive(std::string_view capture);
bool ShowsCredits(const Image& image);
// The capture Alive took in the workspace shows the credits box.
::testing::AssertionResult AnsweredAfterwards(const Workspace& ws, const std::string& capture = "vivant.png");

} // namespace e2e
