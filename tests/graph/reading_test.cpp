// Reading a graph window: the readout and its arithmetic, the tangent, the measures
// between the cursors, the zoom steps and the undo of every kind of series change.

#include "graph_test_support.h"

#include "graph/cursors.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/tangent.h"
#include "graph/undo.h"
#include "graph/value_table.h"
#include "graph/zoom.h"
#include "toolkit/events.h"
#include "toolkit/menu.h"
#include "toolkit/options.h"
#include "toolkit/window.h"

#include <png.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

using namespace core;
using namespace toolkit;
using namespace graph;

namespace {

using Reading = GraphWindowTest;

std::vector<GraphPoint> Curve(unsigned n, long double step,
                              const std::function<long double(long double)>& f) {
    std::vector<GraphPoint> points;
    for (unsigned i = 0; i < n; ++i) {
        const long double t = i * step;
        points.push_back({t, f(t), 10 - f(t) / 3});
    }
    return points;
}

Series Copy(const Series& s) {
    Series copy;
    EXPECT_TRUE(SeriesHistory::CopyOf(s, copy));
    return copy;
}

bool Enabled(const GraphWindow& w, int menu, int item) {
    const std::vector<MenuItemInfo> items = MenuItems(BarEntryMenu(WindowMenuBar(w.Record), menu));
    for (const MenuItemInfo& info : items)
        if (info.Number == item) return info.Enabled;
    ADD_FAILURE() << "no item " << item << " in menu " << menu;
    return false;
}

void Keys(std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        ASSERT_TRUE(PushKeyName(key)) << key;
}

void TypeIntoFirstFieldAndConfirm(std::string_view text) {
    PushKeyName("End");
    for (int k = 0; k < 30; ++k)
        PushKeyName("Backspace");
    PushText(text);
    PushKeyName("Enter");
}

TEST_F(Reading, UndoAndRedoRestoreTheExactBitsOfEveryKindOfChange) {
    RegisterTableCommands();
    Graph().WindowActions = &ProgramActions;
    struct Case {
        const char* what;
        std::function<void(GraphWindow&)> change;
    } cases[] = {
        {"dérivée", [](GraphWindow& w) { w.ChooseMenuItem(4, 1); }},
        {"intégrale", [](GraphWindow& w) { w.ChooseMenuItem(4, 2); }},
        {"tri", [](GraphWindow& w) { w.ChooseMenuItem(4, 3); }},
        {"fonction numérique",
         [](GraphWindow& w) {
             TypeIntoFirstFieldAndConfirm("P/3+T");
             w.ChooseMenuItem(4, 4);
         }},
        {"lissage", [](GraphWindow& w) { w.ChooseMenuItem(4, 5); }},
        {"permute", [](GraphWindow& w) { w.ChooseMenuItem(4, 6); }},
        {"table : supprime",
         [](GraphWindow& w) {
             w.ChooseMenuItem(3, 2);
             Keys({"ctrl+s"});
             RunEventsUntilIdle();
         }},
        {"table : ajoute",
         [](GraphWindow& w) {
             w.ChooseMenuItem(3, 2);
             Keys({"ctrl+a"});
             RunEventsUntilIdle();
         }},
        {"table : édite",
         [](GraphWindow& w) {
             w.ChooseMenuItem(3, 2);
             Keys({"ctrl+e"});
             TypeIntoFirstFieldAndConfirm("0.7");
             RunEventsUntilIdle();
         }},
    };
    for (const Case& c : cases) {
        // Unsorted abscissae and values with no short binary form, so that any rounding
        // or lost element shows in the bits.
        std::vector<GraphPoint> points;
        for (int i = 1; i <= 12; ++i)
            points.push_back({(i * 7 % 12) / 3.0L, std::sin(i * 0.7L), 0.1L * i});
        GraphWindow* w = Make(points, 3, 20);
        w->CursorRow = 4;
        // A swap takes the reference lines along and frames again: undone, they come back.
        EditReferenceLines(*w, [&](References& r) {
            r.Main = 2;
            r.Aux = 7;
            r.MainShown = true;
        });
        auto view = [](const GraphWindow& g) {
            return std::vector<long double>{g.Scale().xmin.Value(),
                                            g.Scale().xmax.Value(),
                                            g.Scale().pmin.Value(),
                                            g.Scale().pmax.Value(),
                                            g.Scale().amin.Value(),
                                            g.Scale().amax.Value(),
                                            g.ReferenceLines().Main.Value(),
                                            g.ReferenceLines().Aux.Value(),
                                            static_cast<long double>(g.ReferenceLines().MainShown),
                                            static_cast<long double>(g.ReferenceLines().AuxShown)};
        };
        const std::vector<long double> viewBefore = view(*w);
        EXPECT_FALSE(Enabled(*w, 4, 7)) << c.what;
        const Series before = Copy(w->Data);
        c.change(*w);
        ASSERT_FALSE(SeriesHistory::SameSeries(before, w->Data)) << c.what << ": nothing changed";
        const Series after = Copy(w->Data);
        EXPECT_TRUE(Enabled(*w, 4, 7)) << c.what;
        EXPECT_FALSE(Enabled(*w, 4, 8)) << c.what;

        // Saved meanwhile, the points taken back are no longer those of the file.
        w->MarkSaved();
        Keys({"ctrl+z"});
        RunEventsUntilIdle();
        EXPECT_TRUE(SeriesHistory::SameSeries(before, w->Data)) << c.what << ": undo";
        EXPECT_TRUE(w->HasUnsavedChanges()) << c.what;
        EXPECT_EQ(view(*w), viewBefore) << c.what << ": bounds and reference lines";
        EXPECT_FALSE(Enabled(*w, 4, 7)) << c.what;
        EXPECT_TRUE(Enabled(*w, 4, 8)) << c.what;
        w->ChooseMenuItem(4, 8); // "~R~établir"
        EXPECT_TRUE(SeriesHistory::SameSeries(after, w->Data)) << c.what << ": redo";
        w->ChooseMenuItem(4, 7); // "~A~nnuler"
        EXPECT_TRUE(SeriesHistory::SameSeries(before, w->Data)) << c.what << ": undo from the menu";
        w->Close();
        RunEventsUntilIdle();
    }
}

TEST_F(Reading, UndoKeepsManyStepsDropsRefusedChangesAndStartsAgainWithMeasuring) {
    GraphWindow* w = Make(Curve(30, 0.5L, [](long double t) { return t * t / 7; }), 3);
    const Series original = Copy(w->Data);
    // A refused transform is no step.
    w->Data.SetCount(5);
    w->ChooseMenuItem(4, 1);
    EXPECT_FALSE(w->History.CanUndo());
    w->Data.SetCount(30);
    // 25 swaps, taken back one by one.
    for (int k = 0; k < 25; ++k)
        w->ChooseMenuItem(4, 6);
    int undone = 0;
    while (w->Undo())
        ++undone;
    EXPECT_EQ(undone, 25);
    EXPECT_TRUE(SeriesHistory::SameSeries(original, w->Data));
    // A new change forgets what could be redone.
    w->ChooseMenuItem(4, 6);
    EXPECT_FALSE(w->History.CanRedo());

    // A budget with no room for a copy: the transform is made, without an undo step.
    w->History.Clear();
    const Series beforeSwap = Copy(w->Data);
    SetMemoryBudget(MemoryInUse() + 100);
    w->ChooseMenuItem(4, 6);
    EXPECT_FALSE(SeriesHistory::SameSeries(beforeSwap, w->Data));
    EXPECT_FALSE(w->History.CanUndo());
    EXPECT_FALSE(Enabled(*w, 4, 7));
    SetMemoryBudget(64u << 20);

    // Measuring points starts the history.
    w->ChooseMenuItem(4, 6);
    ASSERT_TRUE(w->History.CanUndo());
    actions.Measure = [](GraphWindow& g) { g.Data.P(1) = 99; };
    w->MeasurePoint();
    EXPECT_FALSE(w->History.CanUndo());
    EXPECT_FALSE(Enabled(*w, 4, 7));
}

TEST_F(Reading, ReadoutLinesOfKnownPoints) {
    Settings.Decimals = 3;
    GraphWindow* w = Make({{1, 2, 30}, {2, 4, 60}, {4, 8, 90}}, 3);
    SetBounds(*w, 0, 10, 0, 10, 0, 100);
    // The columns' names with their units; one left without a name reads as its letter.
    w->AbscissaName = "t (s)";
    w->MainName = "Uc (V)";
    w->AuxName = "";
    GraphReading& r = w->Reading;
    r.Active = true;
    r.Current = {2.5L, 7.25L, 0};
    EXPECT_EQ(ReadoutLines(*w)[0], "t (s) = 2.500   Uc (V) = 7.250   A = 72.500");
    r.First = {0.5L, 1.25L, 0};
    r.FirstSet = true;
    EXPECT_EQ(ReadoutLines(*w)[1], "Δt (s) = 2.000   ΔUc (V) = 6.000");
    EXPECT_EQ(ReadoutLines(*w)[2], "pente = 3.000   1/Δt = 0.500");
    r.Current = {4, 8, 3};
    r.OnCurve = true;
    EXPECT_EQ(ReadoutLines(*w)[0], "n° 3   t (s) = 4.000   Uc (V) = 8.000   A = 90.000");
    // Below 1E-12 of the values' span a value is rounding noise: 0; the span of the
    // points' abscissae is 3 here.
    r.Current = {-1.388e-17L, 2, 0};
    r.OnCurve = false;
    EXPECT_EQ(ReadoutLines(*w)[0], "t (s) = 0.000   Uc (V) = 2.000   A = 20.000");
    EXPECT_EQ(ReadoutNumber(-6.98e-20L, 6), "0.000");
    EXPECT_EQ(ReadoutNumber(3e-9L, 6), "3.000E-09") << "small but above the noise";
    // Both cursors on one abscissa: no slope, no division by zero.
    r.First = r.Current;
    EXPECT_EQ(ReadoutLines(*w)[2], "pente : Δt nul");
    // Small values keep their digits instead of showing 0.000.
    EXPECT_EQ(ReadoutNumber(0.000123L), "1.230E-04");
    EXPECT_EQ(ReadoutNumber(-12.5L), "-12.500");
    EXPECT_EQ(ReadoutNumber(0), "0.000");
}

std::optional<std::vector<std::uint8_t>> ReadRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

TEST_F(Reading, KeysSnapAndSetTheCursorsAndTheCaptureShowsTheCrossHairAndReadout) {
    GraphWindow* w = Make({{1, 1}, {2, 3}, {3, 5}, {4, 4}, {5, 2}});
    const std::string capture =
        (std::filesystem::temp_directory_path() / ("ondivar-reading-" + std::to_string(getpid()) + ".png"))
            .string();
    // Sur la courbe, first point, first cursor, last point but one, a capture, Esc.
    Keys({"Tab", "Home", "Space", "End", "Left"});
    ASSERT_EQ(PushScriptLine("capture " + capture), "");
    Keys({"Esc"});
    w->ChooseMenuItem(3, 13);
    EXPECT_FALSE(w->Reading.Active);
    EXPECT_EQ(w->Reading.Current.Index, 4u);
    ASSERT_TRUE(w->CursorRange());
    EXPECT_EQ(*w->CursorRange(), std::make_pair(1.0L, 4.0L));
    // Once left, the graph takes its whole client area again.
    EXPECT_EQ(w->ClientHeight, w->OuterHeight());
    // The next reading starts with a free cross-hair again: Home goes to the left edge,
    // not to the first point.
    Keys({"Home", "Esc"});
    w->ChooseMenuItem(3, 13);
    EXPECT_FALSE(w->Reading.OnCurve);
    EXPECT_EQ(w->Reading.Current.Index, 0u);

    int width = 0, height = 0;
    const auto rgb = ReadRgb(capture, width, height);
    std::filesystem::remove(capture);
    ASSERT_TRUE(rgb) << capture;
    auto colourAt = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return std::array<int, 3>{(*rgb)[i], (*rgb)[i + 1], (*rgb)[i + 2]};
    };
    auto isColour = [&](int x, int y, int colour) {
        const Rgb c = Palette()[colour];
        return colourAt(x, y) == std::array<int, 3>{c.R, c.G, c.B};
    };
    // The strip under the graph: light grey with black text.
    const Rect client = ClientOnScreen(*w);
    int grey = 0, black = 0;
    for (int y = client.Y2 - 20; y <= client.Y2; ++y)
        for (int x = client.X1; x <= client.X2; ++x) {
            grey += isColour(x, y, LightGray);
            black += isColour(x, y, Black);
        }
    EXPECT_GT(grey, 1000);
    EXPECT_GT(black, 50);
    // The cross-hair on point 4 (the mapping is the one the reading drew with, kept
    // from the capture by the same strip), the first cursor on point 1.
    GraphReading& r = w->Reading;
    r.Active = true;
    w->Draw();
    const auto [cx, cy] = Screen(*w, 4, 4);
    const auto [fx, fy] = Screen(*w, 1, 1);
    int crossHair = 0, first = 0;
    for (int y = client.Y1 + 5; y < cy - 5; ++y) {
        crossHair += isColour(cx, y, LightBlue);
        first += isColour(fx, y, Blue);
    }
    EXPECT_GT(crossHair, 10);
    EXPECT_GT(first, 10);
}

// Without a mouse (the keyboard-pointer option), the arrows and Space are still the
// reading's: the arrows move along the curve, Space sets the first cursor.
TEST_F(Reading, WithTheKeyboardPointerTheArrowsStayTheReadings) {
    toolkit::SetOptions({.KeyboardPointer = true});
    GraphWindow* w = Make({{1, 1}, {2, 3}, {3, 5}, {4, 4}, {5, 2}});
    const int pointerX = MouseX();
    Keys({"Tab", "Home", "Space", "Right", "Right", "Esc"});
    w->ChooseMenuItem(3, 13);
    EXPECT_EQ(w->Reading.Current.Index, 3u);
    ASSERT_TRUE(w->CursorRange());
    EXPECT_EQ(*w->CursorRange(), std::make_pair(1.0L, 3.0L));
    EXPECT_EQ(MouseX(), pointerX);
    // Once the reading is left, the arrows move the pointer again.
    Keys({"Right"});
    RunEventsUntilIdle();
    EXPECT_EQ(MouseX(), pointerX + 8);
}

TEST_F(Reading, ThePointerMovesTheCrossHairAndSnapsToTheNearestPoint) {
    GraphWindow* w = Make({{1, 1}, {2, 3}, {3, 5}, {4, 4}, {5, 2}});
    w->Reading.Active = true; // the mapping of a running reading, to aim at a point
    w->Draw();
    const auto [px, py] = Screen(*w, 3.1L, 4.6L);
    w->Reading.Active = false;
    PushMouseMove(px, py);
    Keys({"Esc"});
    w->ChooseMenuItem(3, 13);
    EXPECT_EQ(w->Reading.Current.Index, 0u) << "free cursor under the pointer";
    EXPECT_NEAR(static_cast<double>(w->Reading.Current.X), 3.1, 0.05);
    EXPECT_NEAR(static_cast<double>(w->Reading.Current.Y), 4.6, 0.1);
    // On the curve (Tab), the pointer picks the nearest point.
    Keys({"Tab"});
    PushMouseMove(px + 1, py);
    Keys({"Esc"});
    w->ChooseMenuItem(3, 13);
    EXPECT_EQ(w->Reading.Current.Index, 3u);
}

Series Sampled(unsigned n, long double step, const std::function<long double(long double)>& f) {
    Series s;
    EXPECT_TRUE(s.Allocate(n));
    for (unsigned i = 1; i <= n; ++i) {
        s.X(i) = (i - 1) * step;
        s.P(i) = f((i - 1) * step);
    }
    s.SetCount(n);
    return s;
}

// The slope at the first point, a middle one and the last, against the derivative.
// Where the local polynomial can reproduce the curve (a line, a parabola, a cubic
// inside) the slope is exact; elsewhere within the error of the fit.
TEST_F(Reading, TangentOfKnownCurvesAtBothEndsAndInside) {
    using F = std::function<long double(long double)>;
    constexpr long double pi = std::numbers::pi_v<long double>;
    struct Case {
        const char* name;
        F f, df;
        long double step;
        unsigned n;
        long double endTolerance, insideTolerance; // relative to the derivative's size
    } cases[] = {
        {"droite", [](long double t) { return 2 * t + 1; }, [](long double) { return 2.0L; }, 0.5L, 30,
         1e-12L, 1e-12L},
        {"parabole", [](long double t) { return t * t; }, [](long double t) { return 2 * t; }, 0.05L, 81,
         1e-10L, 1e-10L},
        {"cubique", [](long double t) { return t * t * t - 2 * t + 1; },
         [](long double t) { return 3 * t * t - 2; }, 0.02L, 101, 5e-3L, 1e-10L},
        {"charge RC", [](long double t) { return 5 * (1 - std::exp(-t / 2)); },
         [](long double t) { return 2.5L * std::exp(-t / 2); }, 0.05L, 100, 1e-2L, 1e-5L},
        {"sinus", [](long double t) { return 3 * std::sin(2 * pi * t); },
         [](long double t) { return 6 * pi * std::cos(2 * pi * t); }, 0.005L, 401, 1e-2L, 1e-5L},
    };
    for (const Case& c : cases) {
        const Series s = Sampled(c.n, c.step, c.f);
        for (unsigned index : {1u, (c.n + 1) / 2, c.n}) {
            const long double x = s.X(index).Value(), exact = c.df(x);
            const bool end = index == 1 || index == c.n;
            const std::optional<TangentLine> t = LocalTangent(s, index, DefaultTangentNeighbours);
            ASSERT_TRUE(t) << c.name << " at " << index;
            const long double size = std::max(1.0L, std::fabs(exact));
            EXPECT_NEAR(static_cast<double>(t->Slope), static_cast<double>(exact),
                        static_cast<double>((end ? c.endTolerance : c.insideTolerance) * size))
                << c.name << " at t = " << static_cast<double>(x);
            EXPECT_EQ(t->Degree, end ? 2u : 3u) << c.name << " at " << index;
            EXPECT_EQ(t->Neighbours, DefaultTangentNeighbours);
            // Drawn through the fitted value, which is the curve's own value here.
            EXPECT_NEAR(static_cast<double>(t->At(x)), static_cast<double>(c.f(x)),
                        static_cast<double>(1e-3L * std::max(1.0L, std::fabs(c.f(x)))))
                << c.name << " at " << index;
        }
    }
}

TEST_F(Reading, TangentAtTheStartOfAChargeAndThroughItsPoint) {
    // 5(1 - e^(-t/2)) every 0.05 s: the slope at t = 0 gives tau within 1 % whatever
    // the number of neighbours.
    const Series charge = Sampled(100, 0.05L, [](long double t) { return 5 * (1 - std::exp(-t / 2)); });
    for (unsigned k = 2; k <= 8; ++k) {
        const std::optional<TangentLine> t = LocalTangent(charge, 1, k);
        ASSERT_TRUE(t) << k;
        EXPECT_NEAR(static_cast<double>(5 / t->Slope), 2, 0.02) << "tau with k = " << k;
    }
    // t^2: the tangent at t = 2 crosses the origin's abscissa at -4, two tangents meet
    // halfway between their points, at (2, 3) for t = 1 and t = 3.
    const Series parabola = Sampled(81, 0.05L, [](long double t) { return t * t; });
    const TangentLine at2 = *LocalTangent(parabola, 41, 5);
    EXPECT_NEAR(static_cast<double>(at2.Intercept), -4, 1e-10);
    const std::optional<PlanePoint> cross =
        Intersection(*LocalTangent(parabola, 21, 5), *LocalTangent(parabola, 61, 5));
    ASSERT_TRUE(cross);
    EXPECT_NEAR(static_cast<double>(cross->X), 2, 1e-10);
    EXPECT_NEAR(static_cast<double>(cross->Y), 3, 1e-10);
    EXPECT_FALSE(Intersection(LineThrough(1, 3, 2), LineThrough(2, 5, 2))) << "parallel";

    // Near an end the window keeps the neighbours that exist; with one neighbour it is
    // the chord through three points, with two points a line.
    EXPECT_NEAR(static_cast<double>(LocalTangent(parabola, 2, 5)->Slope), 0.1, 1e-10);
    EXPECT_NEAR(static_cast<double>(LocalTangent(parabola, 41, 1)->Slope), 4, 1e-10);
    const Series two = Sampled(2, 0.5L, [](long double t) { return 3 * t; });
    EXPECT_EQ(LocalTangent(two, 2, 5)->Degree, 1u);
    EXPECT_NEAR(static_cast<double>(LocalTangent(two, 2, 5)->Slope), 3, 1e-12);

    // Refusals: a point that does not exist, equal abscissae.
    EXPECT_FALSE(LocalTangent(parabola, 0, 5));
    EXPECT_FALSE(LocalTangent(parabola, 82, 5));
    Series flat;
    ASSERT_TRUE(flat.Allocate(3));
    for (unsigned i = 1; i <= 3; ++i)
        flat.X(i) = 2, flat.P(i) = i;
    flat.SetCount(3);
    EXPECT_FALSE(LocalTangent(flat, 2, 5));
    // A late time with a fine step keeps its digits (the powers of 1E3 would not).
    const Series late = Sampled(50, 1e-3L, [](long double t) { return 7 * t; });
    Series shifted = Sampled(50, 1e-3L, [](long double t) { return 7 * (t + 1e3L); });
    for (unsigned i = 1; i <= 50; ++i)
        shifted.X(i) = late.X(i).Value() + 1e3L;
    EXPECT_NEAR(static_cast<double>(LocalTangent(shifted, 1, 5)->Slope), 7, 1e-4);
}

TEST_F(Reading, TangentReadingKeepsOneAndShowsTheIntersection) {
    GraphWindow* w = Make(Curve(21, 0.5L, [](long double t) { return t * t / 10; }));
    // The reading starts at the point nearest to the middle; Home, keep, End.
    Keys({"Home", "Enter", "End", "PgDn", "Esc"});
    w->ChooseMenuItem(3, 15);
    const GraphReading& r = w->Reading;
    ASSERT_TRUE(r.KeptTangent);
    EXPECT_EQ(r.KeptTangent->Index, 1u);
    EXPECT_EQ(r.Current.Index, 21u);
    EXPECT_EQ(r.Neighbours, 4u);
    // The lines the reading showed at the end.
    GraphReading shown = r;
    shown.Active = true;
    w->Reading = shown;
    const std::vector<std::string> lines = ReadoutLines(*w);
    w->Reading.Active = false;
    // t^2/10 at t = 10 with four neighbours, and its meeting with the one at t = 0,
    // both exact: the rounding residue of the meeting's ordinate reads 0.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "pente = 2.000 (k = 4, degré 2)   origine = -10.000");
    EXPECT_EQ(lines[2], "gardée : pente = 0.000 (k = 5, degré 2)   origine = 0.000");
    EXPECT_EQ(lines[3], "intersection : t (s) = 5.000   P = 0.000");
}

TEST_F(Reading, MeasuresBetweenTheCursors) {
    // P = 2 + 3 sin(2 pi t / 0.8) over five periods.
    Series s;
    ASSERT_TRUE(s.Allocate(401));
    for (unsigned i = 1; i <= 401; ++i) {
        const long double t = (i - 1) * 0.01L;
        s.X(i) = t;
        s.P(i) = 2 + 3 * std::sin(2 * std::numbers::pi_v<long double> * t / 0.8L);
    }
    s.SetCount(401);
    const RangeMeasures m = MeasureBetween(s, 4, 0);
    EXPECT_EQ(m.Count, 401u);
    EXPECT_NEAR(static_cast<double>(m.Mean), 2, 1e-3);
    EXPECT_NEAR(static_cast<double>(m.Rms), std::sqrt(4 + 4.5), 5e-3);
    EXPECT_NEAR(static_cast<double>(m.StandardDeviation), 3 / std::sqrt(2.0), 5e-3);
    EXPECT_NEAR(static_cast<double>(m.Min), -1, 1e-3);
    EXPECT_NEAR(static_cast<double>(m.Max), 5, 1e-3);
    ASSERT_TRUE(m.Period);
    EXPECT_NEAR(static_cast<double>(*m.Period), 0.8, 1e-4);
    // Part of the range: the points between, inclusive.
    EXPECT_EQ(MeasureBetween(s, 1, 2).Count, 101u);
    // Less than a period: none; no point at all: the count only.
    EXPECT_FALSE(MeasureBetween(s, 0, 0.5).Period);
    EXPECT_EQ(MeasuresText(MeasureBetween(s, 10, 20)), "points : 0");
    // A sine centred on 0 over whole periods: the residue of the sum reads as 0.
    Series centred = Copy(s);
    for (unsigned i = 1; i <= 401; ++i)
        centred.P(i) = s.P(i).Value() - 2;
    const RangeMeasures zeroMean = MeasureBetween(centred, 0, 3.995L);
    EXPECT_NE(zeroMean.Mean, 0) << "the sum leaves a residue to hide";
    EXPECT_NE(MeasuresText(zeroMean).find("~moyenne : 0.000~"), std::string::npos) << MeasuresText(zeroMean);
    const RangeMeasures one = MeasureBetween(s, 0, 0);
    EXPECT_EQ(one.Count, 1u);
    EXPECT_EQ(one.StandardDeviation, 0);

    // The command: without cursors it says so; with them, the measures of that range.
    GraphWindow* w = Make({{1, 1}, {2, 3}, {3, 5}});
    w->ChooseMenuItem(3, 14);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Placez d'abord les deux curseurs (Réticule, puis Espace)");
    w->Reading.Range = std::make_pair(1.5L, 3.0L);
    w->ChooseMenuItem(3, 14);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, MeasuresText(MeasureBetween(w->Data, 1.5L, 3)));
    EXPECT_NE(messages[1].text.find("points : 2~moyenne : 4.000"), std::string::npos) << messages[1].text;
}

TEST_F(Reading, ZoomByDragAndByCornersAndBackStepByStep) {
    GraphWindow* w = Make({{1, 1, 10}, {5, 5, 50}, {9, 9, 90}}, 3);
    SetBounds(*w, 0, 10, 0, 10, 0, 100);
    w->Draw();
    EXPECT_FALSE(Enabled(*w, 2, 8));
    const auto [x1, y1] = Screen(*w, 2, 8);
    const auto [x2, y2] = Screen(*w, 6, 2);
    PushDrag(x1, y1, x2, y2);
    RunEventsUntilIdle();
    const long double pixel = 0.1L; // a pixel is less than this in world units here
    EXPECT_NEAR(static_cast<double>(w->Scale().xmin.Value()), 2, pixel);
    EXPECT_NEAR(static_cast<double>(w->Scale().xmax.Value()), 6, pixel);
    EXPECT_NEAR(static_cast<double>(w->Scale().pmin.Value()), 2, pixel);
    EXPECT_NEAR(static_cast<double>(w->Scale().pmax.Value()), 8, pixel);
    // The auxiliary curve keeps its place: its bounds are its values at the main ones.
    EXPECT_NEAR(static_cast<double>(w->Scale().amin.Value()),
                static_cast<double>(w->Scale().pmin.Value() * 10), 1e-6);
    EXPECT_NEAR(static_cast<double>(w->Scale().amax.Value()),
                static_cast<double>(w->Scale().pmax.Value() * 10), 1e-6);
    EXPECT_TRUE(Enabled(*w, 2, 8));
    // A plain click zooms nothing.
    PushClick(x2, y2);
    RunEventsUntilIdle();
    EXPECT_EQ(w->Reading.Zoom.size(), 1u);

    // Keyboard: Z at two corners of a reading.
    const long double xmin1 = w->Scale().xmin.Value();
    Keys({"z", "Right", "Right", "Right", "Right", "Right", "Down", "Down", "Down", "Down", "z", "Esc"});
    w->ChooseMenuItem(3, 13);
    ASSERT_EQ(w->Reading.Zoom.size(), 2u);
    EXPECT_GT(w->Scale().xmin.Value(), xmin1);

    // Backspace twice: the bounds of each step, exactly.
    Keys({"Backspace"});
    RunEventsUntilIdle();
    EXPECT_EQ(w->Scale().xmin.Value(), xmin1);
    Keys({"Backspace", "Backspace"});
    RunEventsUntilIdle();
    EXPECT_EQ(w->Scale().xmin.Value(), 0);
    EXPECT_EQ(w->Scale().xmax.Value(), 10);
    EXPECT_EQ(w->Scale().amax.Value(), 100);
    EXPECT_FALSE(Enabled(*w, 2, 8));

    // Autocadrage clears the steps.
    PushDrag(x1, y1, x2, y2);
    RunEventsUntilIdle();
    ASSERT_EQ(w->Reading.Zoom.size(), 1u);
    w->ChooseMenuItem(2, 4);
    EXPECT_TRUE(w->Reading.Zoom.empty());
    EXPECT_FALSE(Enabled(*w, 2, 8));
}

// Zoomed in, the points beyond the new bounds stay out of the margins; outside a zoom
// the margins show what lies in them, as they always did.
TEST_F(Reading, AZoomedCurveKeepsToItsAxes) {
    std::vector<GraphPoint> points;
    for (int i = 0; i <= 100; ++i)
        points.push_back({i / 10.0L, i / 10.0L});
    GraphWindow* w = Make(points);
    SetBounds(*w, 0, 9.5L, 0, 9.5L, 0, 10);
    auto outside = [&] {
        w->Draw();
        const auto [left, top] = Screen(*w, w->Scale().xmin.Value(), w->Scale().pmax.Value());
        const auto [right, bottom] = Screen(*w, w->Scale().xmax.Value(), w->Scale().pmin.Value());
        const Rect client = ClientOnScreen(*w);
        const int all = CountColour(LightRed, client.X1, client.Y1, client.X2, client.Y2);
        const int inside = CountColour(LightRed, left, top, right, bottom);
        EXPECT_GT(inside, 20);
        return all - inside;
    };
    EXPECT_GT(outside(), 0) << "the points beyond 9.5, in the margin";
    ASSERT_TRUE(ZoomTo(*w, 2, 6, 6, 2));
    EXPECT_EQ(outside(), 0);
}

TEST_F(Reading, AZoomBetweenTwoPointsShowsTheLineThatCrossesIt) {
    // Two joined points far apart and a zoom on the middle of their segment, which holds
    // no point: the line still crosses the zoomed graph.
    GraphWindow* w = Make({{0, 0}, {10, 10}});
    PlotFlags flags = w->Flags();
    flags.JoinPoints = true;
    flags.MarkPoints = false;
    w->SetFlags(flags);
    ASSERT_TRUE(ZoomTo(*w, 4, 6, 6, 4));
    w->Draw();
    const auto [left, top] = Screen(*w, w->Scale().xmin.Value(), w->Scale().pmax.Value());
    const auto [right, bottom] = Screen(*w, w->Scale().xmax.Value(), w->Scale().pmin.Value());
    EXPECT_GT(CountColour(LightRed, left, top, right, bottom), 20);
}

// Once the graph is shown again, the value table's keys and buttons are gone with the
// table: Ctrl+S or a click where "Supprime" stood deleted a point nobody saw, and Up
// (a reading's key) brought the table back.
TEST_F(Reading, TheTableKeysAndButtonsLeaveWithTheTable) {
    RegisterTableCommands();
    Graph().WindowActions = &ProgramActions;
    GraphWindow* w = Make({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    w->ChooseMenuItem(3, 2);
    ASSERT_TRUE(w->TableShown);
    const int deleteX = FrameOriginX(w->Frame) + 40, deleteY = FrameOriginY(w->Frame) + w->TextBottom + 15;
    w->ChooseMenuItem(3, 1);
    ASSERT_FALSE(w->TableShown);
    Keys({"ctrl+s"});
    RunEventsUntilIdle();
    PushClick(deleteX, deleteY);
    RunEventsUntilIdle();
    EXPECT_EQ(w->Count(), 4u);
    Keys({"Up"});
    RunEventsUntilIdle();
    EXPECT_FALSE(w->TableShown);
    // Shown again, the table has them back.
    w->ChooseMenuItem(3, 2);
    Keys({"ctrl+s"});
    RunEventsUntilIdle();
    EXPECT_EQ(w->Count(), 3u);
}

// The new items take letters of their own: "~M~émorise en témoin" is still chosen by
// M, and each new item by its letter.
TEST_F(Reading, TheNewItemsAreChosenByTheirOwnLetters) {
    GraphWindow* w = Make({{1, 1, 4}, {2, 3, 5}, {3, 5, 6}}, 3);
    Graph().WitnessStored = false;
    Keys({"alt+e", "m"});
    RunEventsUntilIdle();
    EXPECT_TRUE(Graph().WitnessStored);
    Keys({"alt+e", "u"});
    RunEventsUntilIdle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Placez d'abord les deux curseurs (Réticule, puis Espace)");
    // "~R~éticule", then Space, Right, Esc in the reading.
    Keys({"alt+e", "r", "Tab", "Home", "Space", "Right", "Esc"});
    RunEventsUntilIdle();
    ASSERT_TRUE(w->CursorRange());
    EXPECT_EQ(*w->CursorRange(), std::make_pair(1.0L, 2.0L));
    Keys({"alt+t", "p", "alt+t", "a"}); // swap, then "~A~nnuler"
    RunEventsUntilIdle();
    EXPECT_FALSE(w->History.CanUndo());
    EXPECT_TRUE(w->History.CanRedo());
    // "~A~utocadrage" on its one letter frames the points at once; "ca~d~rage arrondi"
    // has its own.
    SetBounds(*w, -50, 50, -50, 50, -50, 50);
    Keys({"alt+c", "a"});
    RunEventsUntilIdle();
    EXPECT_EQ(w->Scale().xmin.Value(), 1);
    EXPECT_EQ(w->Scale().xmax.Value(), 3);
    EXPECT_FALSE(w->Flags().RoundScale);
    Keys({"alt+c", "d"});
    RunEventsUntilIdle();
    EXPECT_TRUE(w->Flags().RoundScale);
}

// The two cursors of a reading are the range the modelling dialog offers.
TEST_F(Reading, TheCursorsAreTheModellingRange) {
    std::vector<GraphPoint> points;
    for (int i = 1; i <= 10; ++i)
        points.push_back({1.0L * i, 2.0L * i + (i > 4 ? 5 : 1)});
    GraphWindow* w = Make(points);
    Keys({"Tab", "Home", "Space", "Right", "Right", "Right", "Esc"});
    w->ChooseMenuItem(3, 13);
    ASSERT_TRUE(w->CursorRange());
    // "m~O~déliser": affine over the points 1 to 4, the copy of the result, Esc.
    PushKeyName("End");
    for (int k = 0; k < 40; ++k)
        PushKeyName("Backspace");
    PushText("affine");
    Keys({"Enter", "ctrl+c", "Esc"});
    w->ChooseMenuItem(3, 12);
    const std::string copied = ClipboardText();
    EXPECT_NE(copied.find(", 4 points\n"), std::string::npos) << copied;
    EXPECT_NE(copied.find("a = 2"), std::string::npos) << copied;
}

} // namespace
