// Reading a graph window: the readout and its arithmetic, the tangent, the measures
// between the cursors, the zoom steps and the undo of every kind of series change.

#include "graph_test_support.h"

#include "graph/cursors.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/tangent.h"
#include "graph/undo.h"
#include "graph/value_table.h"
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
using namespace expression;
using namespace files;
using namespace processing;
using namespace toolkit;
using namespace windows;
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
    GraphReading& r = w->Reading;
    r.Active = true;
    r.Current = {2.5L, 7.25L, 0};
    EXPECT_EQ(ReadoutLines(*w)[0], "t = 2.500   P = 7.250   A = 72.500");
    r.First = {0.5L, 1.25L, 0};
    r.FirstSet = true;
    EXPECT_EQ(ReadoutLines(*w)[1], "Δt = 2.000   ΔP = 6.000");
    EXPECT_EQ(ReadoutLines(*w)[2], "pente = 3.000   1/Δt = 0.500");
    r.Current = {4, 8, 3};
    r.OnCurve = true;
    EXPECT_EQ(ReadoutLines(*w)[0], "n° 3   t = 4.000   P = 8.000   A = 90.000");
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

TEST_F(Reading, TangentOfKnownLinesAndOfAParabola) {
    Series line;
    ASSERT_TRUE(line.Allocate(30));
    for (unsigned i = 1; i <= 30; ++i) {
        line.X(i) = i * 0.5L;
        line.P(i) = 2 * (i * 0.5L) + 1;
    }
    line.SetCount(30);
    for (unsigned index : {1u, 15u, 30u}) {
        const std::optional<TangentLine> t = LocalTangent(line, index, 5);
        ASSERT_TRUE(t) << index;
        EXPECT_NEAR(static_cast<double>(t->Slope), 2, 1e-12) << index;
        EXPECT_NEAR(static_cast<double>(t->Intercept), 1, 1e-11) << index;
    }
    // P = t^2, step 0.5, at t = 3 with five neighbours each side: the slope of a
    // symmetric least-squares line is the derivative 6; the line passes through the
    // mean of the eleven values, 9 + 0.25 x 110 / 11 = 11.5, at t = 3.
    Series parabola;
    ASSERT_TRUE(parabola.Allocate(41));
    for (unsigned i = 1; i <= 41; ++i) {
        const long double t = (i - 1) * 0.5L;
        parabola.X(i) = t;
        parabola.P(i) = t * t;
    }
    parabola.SetCount(41);
    const std::optional<TangentLine> p = LocalTangent(parabola, 7, 5);
    ASSERT_TRUE(p);
    EXPECT_NEAR(static_cast<double>(p->Slope), 6, 1e-12);
    EXPECT_NEAR(static_cast<double>(p->At(3)), 11.5, 1e-11);
    // One neighbour: the chord slope of the points around it, again 6.
    EXPECT_NEAR(static_cast<double>(LocalTangent(parabola, 7, 1)->Slope), 6, 1e-12);

    // Refusals: a point that does not exist, equal abscissae.
    EXPECT_FALSE(LocalTangent(parabola, 0, 5));
    EXPECT_FALSE(LocalTangent(parabola, 42, 5));
    Series flat;
    ASSERT_TRUE(flat.Allocate(3));
    for (unsigned i = 1; i <= 3; ++i)
        flat.X(i) = 2, flat.P(i) = i;
    flat.SetCount(3);
    EXPECT_FALSE(LocalTangent(flat, 2, 5));

    const std::optional<PlanePoint> cross = Intersection({1, 2, 1}, {2, -1, 4});
    ASSERT_TRUE(cross);
    EXPECT_NEAR(static_cast<double>(cross->X), 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(cross->Y), 3, 1e-15);
    EXPECT_FALSE(Intersection({1, 2, 1}, {2, 2, 4}));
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
    const TangentLine last = *LocalTangent(w->Data, 21, 4);
    const PlanePoint cross = *Intersection(*r.KeptTangent, last);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "pente = " + ReadoutNumber(last.Slope) + "   origine = " + ReadoutNumber(last.Intercept));
    EXPECT_EQ(lines[3], "intersection : t = " + ReadoutNumber(cross.X) + "   P = " + ReadoutNumber(cross.Y));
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
    EXPECT_NE(copied.find("points : 4"), std::string::npos) << copied;
    EXPECT_NE(copied.find("a = 2"), std::string::npos) << copied;
}

} // namespace
