// The texts of the axes: value forms, round steps and the rounded framing, checked on
// plain values; then the labels and names as the window draws them, read back from the
// screen in the axis font.

#include "graph_test_support.h"

#include "graph/autoscale.h"
#include "graph/axis_labels.h"
#include "toolkit/font.h"

#include <algorithm>
#include <optional>
#include <string>

using namespace core;
using namespace toolkit;
using namespace graph;

namespace {

bool Has(const std::vector<std::string>& forms, const std::string& form) {
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

TEST(AxisValueForms, FromTheUsualFormToShorterOnesOfTheSameValue) {
    const struct {
        long double value;
        int decimals;
        std::vector<std::string> leading; // the first forms, in order
        std::string exponent;             // the exact exponent form among them
    } cases[] = {
        {-109999.99L, 3, {"-109999.990", "-109999.99"}, "-1.0999999E5"},
        {1100001.11L, 3, {"1100001.110", "1100001.11"}, "1.10000111E6"},
        {1E17L, 3, {"1.00000000000E+0017"}, "1E17"},
        {0.5L, 3, {"0.500", "0.5"}, "5E-1"},
        {-2E-5L, 5, {"-0.00002"}, "-2E-5"},
        {12.0L, 0, {"12"}, "1.2E1"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> forms = ValueForms(c.value, c.decimals);
        ASSERT_GE(forms.size(), c.leading.size()) << c.leading[0];
        for (std::size_t i = 0; i < c.leading.size(); ++i)
            EXPECT_EQ(forms[i], c.leading[i]);
        EXPECT_TRUE(Has(forms, c.exponent)) << c.leading[0];
        // Never longer than the form before, and no form twice.
        for (std::size_t i = 1; i < forms.size(); ++i) {
            EXPECT_NE(forms[i], forms[i - 1]);
            if (i > c.leading.size()) {
                EXPECT_LT(forms[i].size(), forms[i - 1].size()) << forms[i];
            }
        }
    }
    EXPECT_EQ(ValueForms(0, 3), (std::vector<std::string>{"0.000", "0"}));
}

TEST(AxisValueForms, RoundStepsTicksAndDecimals) {
    EXPECT_EQ(RoundStep(8.426L, 5), 2);
    EXPECT_EQ(RoundStep(10, 5), 2);
    EXPECT_EQ(RoundStep(10, 10), 1);
    EXPECT_EQ(RoundStep(59.95L, 5), 20);
    EXPECT_NEAR(static_cast<double>(RoundStep(6E-5L, 10)), 1E-5, 1E-18);
    EXPECT_EQ(RoundStep(0, 5), 0);
    EXPECT_EQ(RoundStep(-1, 5), 0);
    for (long double step : {1.0L, 2.0L, 5.0L})
        EXPECT_EQ(NextRoundStep(step * 1000), (step == 2 ? 5 : 2 * step) * 1000);
    EXPECT_EQ(StepDecimals(0.05L), 2);
    EXPECT_EQ(StepDecimals(1E-5L), 5);
    EXPECT_EQ(StepDecimals(20), 0);

    const std::vector<long double> ticks = RoundTicks(-2E-5L, 4E-5L, 1E-5L);
    ASSERT_EQ(ticks.size(), 7u);
    EXPECT_EQ(ticks[2], 0) << "zero is exact, never -0 or a rounding residue";
    EXPECT_EQ(RoundTicks(1.012L, 9.438L, 2), (std::vector<long double>{2, 4, 6, 8}));
    EXPECT_TRUE(RoundTicks(0, 1E30L, 1).empty()) << "too many to draw";
}

TEST(AxisValueForms, RoundedFramingEnclosesTheRangeInRoundSteps) {
    const struct {
        long double low, high, wantLow, wantHigh;
    } cases[] = {
        {1.012L, 9.438L, 0, 10},
        {0, 59.95L, 0, 60},
        {-109999.99L, -50000, -120000, -40000},
        {2, 4, 2, 4},                           // already round
        {4.49L, 4.49L, 4.49L, 4.49L},           // zero width: left to the widening of the autoscale
        {-1.5E38L, 1.5E38L, -1.5E38L, 1.5E38L}, // the round bounds would leave the range of Real
    };
    for (const auto& c : cases) {
        Real high = c.high, low = c.low;
        RoundOutward(high, low);
        EXPECT_NEAR(static_cast<double>(low.Value()), static_cast<double>(Real(c.wantLow).Value()), 1e-9)
            << c.low;
        EXPECT_NEAR(static_cast<double>(high.Value()), static_cast<double>(Real(c.wantHigh).Value()), 1e-9)
            << c.high;
    }
}

TEST(AxisValueForms, NamesAreCutWithAnEllipsis) {
    const auto chars = [](std::string_view t) { return static_cast<int>(Utf8Length(t)); };
    EXPECT_EQ(CutToWidth("Tension", 7, chars), "Tension");
    EXPECT_EQ(CutToWidth("Tension", 6, chars), "Tensi…");
    EXPECT_EQ(CutToWidth("Ué (V)", 3, chars), "Ué…");
    EXPECT_EQ(CutToWidth("Tension", 1, chars), "…");
    EXPECT_EQ(CutToWidth("Tension", 0, chars), "");
}

// --- on the screen ----------------------------------------------------------------------

using AxisTexts = GraphWindowTest;

struct Found {
    int x1, y1, x2, y2; // screen box of the text
};

// The text in the axis font in that colour somewhere in the client area: its glyph
// pixels in the colour and the other pixels of its box in another.
std::optional<Found> FindText(const GraphWindow& w, std::string_view text, int colour) {
    // The glyphs, drawn on a corner of the desktop and put back.
    const ViewPort view = GetViewSettings();
    ResetViewPort();
    SelectFont(AxisFont);
    const int width = TextWidth(text), height = FontHeight();
    std::vector<unsigned char> saved(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            saved[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(GetPixel(x, y));
    SetFillColor(0);
    Bar(0, 0, width - 1, height - 1);
    SetTextJustify(0, 2);
    DrawText(0, 0, 15, CopyMode, text);
    std::vector<bool> ink(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ink[static_cast<std::size_t>(y) * width + x] = GetPixel(x, y) == 15;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            PutPixel(x, y, saved[static_cast<std::size_t>(y) * width + x]);
    SetViewPortEx(view);
    // Only the rows the glyphs use: a graduation may run just under a label.
    int first = height, last = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink[static_cast<std::size_t>(y) * width + x]) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    if (last < 0) return std::nullopt;

    const Rect client{FrameOriginX(w.Frame), FrameOriginY(w.Frame), FrameOriginX(w.Frame) + w.ClientWidth - 1,
                      FrameOriginY(w.Frame) + w.ClientHeight - 1};
    for (int oy = client.Y1 - first; oy + last <= client.Y2; ++oy)
        for (int ox = client.X1; ox + width - 1 <= client.X2; ++ox) {
            // Every glyph pixel; of the others at most two, where an axis or its arrow
            // touches the text.
            bool match = true;
            int stray = 0;
            for (int y = first; y <= last && match; ++y)
                for (int x = 0; x < width && match; ++x) {
                    const bool lit = FrameBufferPixels()[(oy + y) * ScreenWidth + ox + x] == colour;
                    const bool glyph = ink[static_cast<std::size_t>(y) * width + x];
                    if (glyph && !lit) match = false;
                    if (!glyph && lit && ++stray > 2) match = false;
                }
            if (match) return Found{ox, oy, ox + width - 1, oy + height - 1};
        }
    return std::nullopt;
}

TEST_F(AxisTexts, BoundLabelsAreWholeWithTheirSigns) {
    const struct {
        long double x0, x1, p0, p1;
        const char *xLow, *xHigh, *pLow, *pHigh;
    } cases[] = {
        {0, 10, -109999.99L, -50000, "0.000", "10.000", "-109999.990", "-50000.000"},
        {-109999.99L, 1100001.11L, 0, 1E17L, "-109999.990", "1100001.110", "0.000", "1.00000000000E+0017"},
        // -1E20 is held by a Real as -9.99999999999E+0019
        {-1E20L, -1E17L, -3.5L, 12.25L, "-9.99999999999E+0019", "-1.00000000000E+0017", "-3.500", "12.250"},
    };
    for (const auto& c : cases) {
        GraphWindow* w = Make({});
        SetBounds(*w, c.x0, c.x1, c.p0, c.p1, 0, 10);
        w->Draw();
        EXPECT_TRUE(FindText(*w, c.xLow, Black)) << c.xLow;
        EXPECT_TRUE(FindText(*w, c.xHigh, Black)) << c.xHigh;
        EXPECT_TRUE(FindText(*w, c.pLow, Red)) << c.pLow;
        EXPECT_TRUE(FindText(*w, c.pHigh, Red)) << c.pHigh;
        w->Close();
    }
}

// In the narrowest window a long label moved inside leaves the abscissa name the room
// up to it: the name is cut there instead of running over the label.
TEST_F(AxisTexts, InTheNarrowestWindowTheAbscissaNameKeepsClearOfTheLabels) {
    GraphWindow* w = Make({});
    w->SetSize(250, 240);
    SetBounds(*w, -1E20L, 0, 0, 10, 0, 10);
    w->AbscissaName = "temps écoulé depuis le début";
    w->Draw();
    const auto low = FindText(*w, "-9.99999999999E+0019", Black);
    const auto high = FindText(*w, "0.000", Black);
    ASSERT_TRUE(low);
    ASSERT_TRUE(high);
    SelectFont(AxisFont);
    const std::string mark(CutMark()); // the axis face has no "…"
    bool name = false;
    for (std::size_t keep = 1; keep < 28 && !name; ++keep) {
        const auto found =
            FindText(*w, std::string(Utf8Prefix("temps écoulé depuis le début", keep)) + mark, Black);
        name = found && found->x1 > low->x2 && found->x2 < high->x1;
    }
    EXPECT_TRUE(name) << "a cut of the name between the two labels";
}

TEST_F(AxisTexts, LabelsThatFitStayCentredOnTheirAxis) {
    GraphWindow* w = Make({});
    SetBounds(*w, 0, 10, 0, 10, 0, 10);
    w->Draw();
    const auto label = FindText(*w, "10.000", Red); // pmax, above the main axis
    ASSERT_TRUE(label);
    const auto [ax, ay] = Screen(*w, 0, 10);
    // "  10.000" centred on the axis: the blanks take the first two characters.
    SelectFont(AxisFont);
    EXPECT_EQ(label->x1, ax - TextWidth("  10.000") / 2 + TextWidth("  "));
    EXPECT_EQ(label->y2, ay);
}

TEST_F(AxisTexts, NamesKeepClearOfTheArrowsAndOfEachOther) {
    const struct {
        const char *main, *aux;
        bool sameRow;
    } cases[] = {
        {"U (V)", "I (mA)", true},
        {"tension aux bornes du condensateur", "intensité dans le circuit", false},
    };
    for (const auto& c : cases) {
        GraphWindow* w = Make({}, 3);
        w->MainName = c.main;
        w->AuxName = c.aux;
        w->Draw();
        const auto mainName = FindText(*w, c.main, Red);
        const auto auxName = FindText(*w, c.aux, Green);
        ASSERT_TRUE(mainName) << c.main;
        ASSERT_TRUE(auxName) << c.aux;
        const auto [mx, my] = Screen(*w, 0, 10);
        const auto [ax, ay] = Screen(*w, 10, 10);
        // Right of the main arrow head's right branch, left of the auxiliary one's left one.
        EXPECT_GT(mainName->x1, Screen(*w, 10.0L / 50, 10).first) << c.main;
        EXPECT_LT(auxName->x2, Screen(*w, 10 - 10.0L / 50, 10).first) << c.aux;
        EXPECT_GT(mainName->y1, my);
        EXPECT_EQ(auxName->y1 == mainName->y1, c.sameRow) << c.aux;
        const bool overlap = mainName->x1 <= auxName->x2 && auxName->x1 <= mainName->x2 &&
                             mainName->y1 <= auxName->y2 && auxName->y1 <= mainName->y2;
        EXPECT_FALSE(overlap) << c.main;
        (void)ax;
        (void)ay;
        w->Close();
    }
}

TEST_F(AxisTexts, ANameLongerThanTheRoomIsCutWithAnEllipsis) {
    GraphWindow* w = Make({}, 3);
    w->SetSize(250, 150); // the smallest a graph window gets
    const std::string longName(40, 'W');
    w->MainName = longName;
    w->AuxName = "A";
    w->Draw();
    EXPECT_FALSE(FindText(*w, longName, Red));
    SelectFont(AxisFont);
    const int room = Screen(*w, 10 - 10.0L / 50, 10).first - Screen(*w, 10.0L / 50, 10).first;
    const std::string mark(CutMark());
    const std::string shown = CutToWidth(
        longName, room - 4, [](std::string_view t) { return TextWidth(t); }, mark);
    ASSERT_NE(shown.find(mark), std::string::npos);
    // Some cut of the name ending in the axis face's cut mark is on the screen, never in
    // a '?' drawn for a glyph the face lacks.
    bool found = false;
    for (std::size_t keep = 1; keep < longName.size() && !found; ++keep) {
        found = FindText(*w, longName.substr(0, keep) + mark, Red).has_value();
        EXPECT_FALSE(FindText(*w, longName.substr(0, keep) + "?", Red)) << keep;
    }
    EXPECT_TRUE(found);
}

TEST_F(AxisTexts, NumberedGraduationsGiveTheDecimalsTheStepNeeds) {
    GraphWindow* w = Make({});
    SetBounds(*w, 0, 100, -2E-5L, 4E-5L, 0, 10);
    w->Draw();
    // As specified, both bounds read "0.000".
    EXPECT_TRUE(FindText(*w, "0.000", Red));
    EXPECT_FALSE(FindText(*w, "0.00004", Red));
    EXPECT_FALSE(FindText(*w, "-0.00002", Red));

    EditFlags(*w, [&](PlotFlags& f) { f.NumberedScale = true; });
    w->Draw();
    // The step is 1E-5 or 5E-6 as the room allows; the bounds get its decimals.
    EXPECT_TRUE(FindText(*w, "0.00004", Red) || FindText(*w, "0.000040", Red));
    EXPECT_TRUE(FindText(*w, "-0.00002", Red) || FindText(*w, "-0.000020", Red));
    EXPECT_FALSE(FindText(*w, "-0.000", Red) && !FindText(*w, "-0.0000", Red));
    EXPECT_TRUE(FindText(*w, "0.00002", Red)) << "a graduation between the bounds";
    // Round abscissa graduations, without decimals.
    int shown = 0;
    for (const char* t : {"20", "40", "60", "80"})
        shown += FindText(*w, t, Black).has_value();
    EXPECT_GE(shown, 2);
    EXPECT_FALSE(FindText(*w, "50.000", Black)) << "no label at a tenth that is not a graduation";
}

TEST_F(AxisTexts, HugeGraduationsAreWrittenInTheirExponentForm) {
    GraphWindow* w = Make({});
    SetBounds(*w, 0, 10, -3E17L, 2E17L, 0, 10);
    EditFlags(*w, [&](PlotFlags& f) { f.NumberedScale = true; });
    w->Draw();
    EXPECT_FALSE(FindText(*w, "100000000000000000", Red)) << "18 digits to count";
    EXPECT_TRUE(FindText(*w, "1E17", Red));
    EXPECT_TRUE(FindText(*w, "-2E17", Red));
    EXPECT_TRUE(FindText(*w, "0", Red));
}

TEST_F(AxisTexts, CadrerMenuSwitchesTheTwoOptions) {
    GraphWindow* w = Make({{1, 1.012L}, {2, 9.438L}, {3, 5}});
    EXPECT_FALSE(w->Flags().NumberedScale);
    EXPECT_FALSE(w->Flags().RoundScale);
    w->ChooseMenuItem(2, 6); // "ca~d~rage arrondi": framed again at once
    EXPECT_TRUE(w->Flags().RoundScale);
    EXPECT_EQ(w->Scale().pmin.Value(), 0);
    EXPECT_EQ(w->Scale().pmax.Value(), 10);
    EXPECT_EQ(w->Scale().xmin.Value(), 1);
    EXPECT_EQ(w->Scale().xmax.Value(), 3);
    w->ChooseMenuItem(2, 5); // "graduations ~c~hiffrées"
    EXPECT_TRUE(w->Flags().NumberedScale);
    EXPECT_TRUE(FindText(*w, "4", Red) || FindText(*w, "6", Red));
    w->ChooseMenuItem(2, 6);
    EXPECT_FALSE(w->Flags().RoundScale);
    EXPECT_NEAR(static_cast<double>(w->Scale().pmin.Value()), 1.012 * 0.9 - 0.01, 1e-9);

    // New windows take both from the settings.
    Settings.NumberedGraduations = true;
    Settings.RoundFraming = true;
    GraphWindow* other = Make({});
    EXPECT_TRUE(other->Flags().NumberedScale);
    EXPECT_TRUE(other->Flags().RoundScale);
}

// A reading leaves its strip under the graph: the labels at the origin come nearer
// together and the cross-hair runs over them. Each stays whole and apart.
TEST_F(AxisTexts, DuringAReadingTheOriginLabelsStayApartAndUncrossed) {
    for (bool numbered : {false, true}) {
        GraphWindow* w = Make({{1, 1}, {5, 5}, {9, 9}});
        w->SetSize(250, 150); // the smallest a graph window gets
        EditFlags(*w, [&](PlotFlags& f) { f.NumberedScale = numbered; });
        w->Reading.Active = true;
        w->Reading.Current = {0, 0, 0}; // the cross-hair on the origin
        w->Draw();
        const auto x0 = FindText(*w, "0.000", Black);
        const auto p0 = FindText(*w, "0.000", Red);
        ASSERT_TRUE(x0) << numbered;
        ASSERT_TRUE(p0) << numbered;
        const bool overlap = x0->x1 <= p0->x2 && p0->x1 <= x0->x2 && x0->y1 <= p0->y2 && p0->y1 <= x0->y2;
        EXPECT_FALSE(overlap) << numbered;
        EXPECT_TRUE(FindText(*w, "10.000", Red)) << numbered;
        EXPECT_TRUE(FindText(*w, "10.000", Black)) << numbered;
        w->Reading.Active = false;
        w->Close();
    }
}

} // namespace
