#pragma once
// The graph window: one set of measured or computed points (a Series of four Real
// arrays, element 0 of the abscissa holding the count), its axes, switches and names,
// its drawing, its four menus and their commands, and the program-wide values shared by
// every graph window. Windows are made with new (GraphWindow::Init) and belong to their
// frame once shown: closing the frame deletes them. The program-wide values the windows
// share live in the graph state (graph_state.h).

#include "core/bounded_string.h"
#include "core/real.h"
#include "core/series.h"
#include "files/measure_file.h"
#include "graph/cursors.h"
#include "graph/fitted_models.h"
#include "graph/plot_primitives.h"
#include "graph/undo.h"
#include "graph/window_view.h"
#include "windows/window_ancestor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace graph {

class GraphWindow;

struct AxisText {
    toolkit::Rect Box;
    std::string Text;
    int Colour = 0;
};

// The main range test and the auxiliary-to-main mapping of a window, with its bounds
// read once (the drawing applies them to every point).
struct MainAxisMap {
    long double low, high;    // the main bounds widened by a tenth of their span
    long double pmin, auxMin; // auxiliary value auxMin maps onto pmin
    long double auxScale;     // main units per auxiliary unit
    bool Inside(long double y) const { return low <= y && y <= high; }
    long double AuxToMain(long double a) const { return pmin + (a - auxMin) * auxScale; }
};

// What a graph window asks of the parts of the program built around it. Each operation
// returns false when this set does not provide it; this base set provides none. The
// window then says "Pas encore disponible", except where noted.
// - RunAcquisition: the timed or block acquisition, run by Draw while Acquired is false
//   (Draw sets Acquired afterwards);
//   not provided, the window stays without points.
// - MeasurePoint: one point of point-by-point work (GraphWindow::MeasurePoint).
// - ShowTable: the value table of "~E~diter valeurs".
// - LeaveTable: run as the graph is drawn, the window leaves its value table; not
//   provided, nothing.
// - PrintValues: "imprimer ~V~aleurs".
// - PrintGraph: "~I~mprimer le graphe"; not provided, the base window's PrintGraph with
//   the frame on top of the stack.
// - Save: "~S~auvegarde" (file prompt "*" + DataFileExtension, title "sauve le
//   fichier", then the writer).
// - Spreadsheet: "~T~ableur".
class GraphWindowActions {
  public:
    virtual ~GraphWindowActions() = default;
    virtual bool RunAcquisition(GraphWindow&) const { return false; }
    virtual bool MeasurePoint(GraphWindow&) const { return false; }
    virtual bool ShowTable(GraphWindow&) const { return false; }
    virtual bool LeaveTable(GraphWindow&) const { return false; }
    virtual bool PrintValues(GraphWindow&) const { return false; }
    virtual bool PrintGraph(GraphWindow&) const { return false; }
    virtual bool Save(GraphWindow&) const { return false; }
    virtual bool Spreadsheet(GraphWindow&) const { return false; }
};
// The set that provides nothing: a window's actions until the program gives its own.
extern const GraphWindowActions NoGraphWindowActions;

// Messages of the window's commands go through here: `modal` is MessageBox, otherwise
// MessageLines. Tests may watch them with the observer.
void GraphMessage(std::string_view text, bool modal = false);
// A box of lines of any length (MessageLines cuts at 100 characters).
void GraphMessageWhole(std::string_view text);
using GraphMessageObserver = std::function<void(std::string_view text, bool modal)>;
// "Pas encore disponible" when the action was not provided.
void SayIfNotProvided(bool provided);
void SetGraphMessageObserver(GraphMessageObserver observer);

inline constexpr std::string_view NotEnoughDataText = "Pas assez de données !";
inline constexpr std::string_view OutOfMemoryText = "Mémoire insuffisante !";
inline constexpr std::string_view NotYetAvailableText = "Pas encore disponible";
inline constexpr std::string_view NoFittedModelText =
    "Aucun modèle ajusté dans cette fenêtre : « mOdéliser » d'abord";

// A hash of what the series hold (every element 0..Count of the three series): a
// command changed the points when it differs after it.
std::uint64_t SeriesFingerprint(const core::Series& series);

class GraphWindow : public windows::WindowAncestorType {
  public:
    // Init: nullptr when the object cannot be made. The creator then sets Capacity,
    // calls AllocateSeries, sets ColumnCount, calls BuildMenus and sets Acquired.
    static GraphWindow* Init(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
    GraphWindow(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
    // Done: the four series are released with the Series.
    ~GraphWindow() override;

    // --- replaced operations -------------------------------------------------------
    void Refresh() override;
    void Draw() override;
    void ShowTable() override;
    // The close box: a window whose points are not saved asks first, as "~C~lore" does.
    void CloseRequest() override;
    // Ctrl+Z, Ctrl+Y, Backspace, Ctrl+Shift+C, and the keys of a running reading.
    int HandleKey(toolkit::Event& event) override;

    // --- own virtual operations, in their fixed order --------------------------------
    virtual void EditBounds();
    virtual void ShowStatistics();
    virtual void AutoScale();
    virtual void EditTitles();
    virtual void EditMarks();
    // Reads a measurement file into the series (sized by the reader); Capacity follows.
    virtual core::Expected<void> LoadFile(const core::String79& fileName);
    virtual void SortByAbscissa();
    virtual void MeasurePoint();
    // Modal yes/no question (its first 79 characters); the answer is also kept in Answer.
    virtual bool AskYesNo(std::string_view question);

    // --- other operations ----------------------------------------------------------------
    // The series for Capacity points: refused above 10921 points and when the memory
    // budget cannot make room for 24 x (Capacity + 1) bytes ("Mémoire insuffisante !");
    // the window then has no series and nothing may use them.
    bool AllocateSeries();
    void BuildMenus();
    void DrawAxes();
    // The width of the graph's lines, axes included: 3 pixels with thick lines, else 1.
    int LineWidth() const;
    bool InsideMainRange(long double y) const { return AxisMap().Inside(y); }
    long double AuxToMain(long double a) const { return AxisMap().AuxToMain(a); }
    // Equal auxiliary bounds are separated as the world window separates equal bounds.
    MainAxisMap AxisMap() const;
    // The world window rule: the bounds with a margin of a tenth of each span.
    void ApplyWorldWindow();
    // The point count (element 0 of the abscissa, nearest integer; 0 without series).
    unsigned Count() const { return Data.Count(); }
    long double Area() const { return static_cast<long double>(X2 - X1) * (Y2 - Y1); }
    // Whether the window holds points changed since they were last loaded or saved
    // (acquired, edited, transformed): quitting asks before they are lost. Whatever
    // changes the series calls MarkChanged; a load or a save that succeeded, MarkSaved.
    void MarkChanged() { m_changed = true; }
    void MarkSaved() { m_changed = false; }
    bool HasUnsavedChanges() const { return m_changed; }
    // Set by AskYesNo when the question was left with Esc (Answer then unchanged).
    bool AnswerCancelled = false;
    // What the window's commands of other modules run: Graph().WindowActions when the
    // window was made.
    const GraphWindowActions* Actions;

    // --- reading, zoom and undo ------------------------------------------------------------
    // The abscissae of the two cursors of the last reading (low, high), empty until both
    // were set: the range that range-bound commands (fits, measures) offer.
    std::optional<std::pair<long double, long double>> CursorRange() const { return Reading.Range; }
    // Around every change to the series: the copy before, the undo step after.
    void BeginSeriesChange();
    void EndSeriesChange();
    // The last change taken back / made again, the window redrawn; false when none.
    bool Undo();
    bool Redo();
    // "~Z~oom arrière": the bounds before the last zoom step; false when none.
    bool ZoomOut();
    // The enabled state of "~A~nnuler", "~R~établir" and "~Z~oom arrière".
    void UpdateReadingMenus();
    // The graph drawn again into a picture `scale` times the client area (lines, marks
    // and texts scaled with it) on that background colour; false (picture untouched)
    // when the window shows no graph. The screen and the window are left as they were.
    bool DrawPicture(int scale, int background, std::uint8_t* pixels, int width, int height);
    // The viewport of the contents, or of the picture being drawn.
    void PrepareDrawing() override;
    // Whether the window has a title of its own (not the template's "Mesures"): it is
    // written on the graph and in the header of a printed page.
    bool HasOwnTitle() const;

    // --- bounds, reference lines and plot flags ------------------------------------------
    // Each is read and set as a whole (window_view.h); the new bounds show once
    // ApplyWorldWindow has run. A new window takes them from the settings of its time
    // ("graduations ~c~hiffrées" and "ca~d~rage arrondi" included).
    const Bounds& Scale() const { return m_bounds; }
    void SetScale(const Bounds& bounds) { m_bounds = bounds; }
    const References& ReferenceLines() const { return m_lines; }
    void SetReferenceLines(const References& lines) { m_lines = lines; }
    const PlotFlags& Flags() const { return m_flags; }
    void SetFlags(const PlotFlags& flags) { m_flags = flags; }

    // --- fields, in the order of the window object ---------------------------------------
    // The four series (the virtual blocks and their addresses of the window object); the
    // Series also keeps the column count, the title and the column names.
    core::Series Data;
    bool Answer = false;
    core::String79 MainFunctionTarget;
    core::String79 XExpression;
    unsigned Capacity = 0;
    unsigned& ColumnCount = Data.ColumnCount;
    core::String40& Title = Data.Title;
    core::String40& AbscissaName = Data.AbscissaName;
    core::String40& MainName = Data.MainName;
    core::String40& AuxName = Data.AuxName;
    core::String79 FileName;
    bool Acquired = false;
    // The journal of the run the window's points came from; empty for any other window.
    std::string Journal;
    // Where an acquisition lost a point: the abscissae of the points on either side of
    // the loss. The joined line has no segment between two neighbours found here, so the
    // loss shows as a gap; once the abscissae change, the pair no longer matches.
    std::vector<std::pair<core::Real, core::Real>> Gaps;
    // A lost point lies between point i - 1 and point i.
    bool GapBefore(unsigned i) const;
    bool TableShown = false;

    // Where the window's drawing goes (world window, last point, line style).
    PlotSurface Plot;
    // First error code of the guarded arithmetic met while the last drawing evaluated
    // the theoretical curve (0: none); the curve breaks where f(X) failed.
    int TheoryError = 0;
    // The models fitted on the window (at most MaxFittedModels), drawn over its points.
    std::vector<FittedModel> Models;
    // The texts of the axes as the last drawing wrote them (client pixels, in the axis
    // font): a reading draws them again over its lines, which never cross them.
    std::vector<AxisText> AxisTextsDrawn;
    // Cursors, tangents and zoom steps of the readings; the undo history of the series.
    GraphReading Reading;
    SeriesHistory History;

    // A hash of what the drawing shows (the series, bounds, reference lines, switches,
    // names, fitted models, the settings): the kept image of the window is made again
    // when it changes. Whatever the drawing comes to read must go into it.
    std::uint64_t ImageStamp() const;

  private:
    // After an undo or redo: the window's series differ from what was saved or measured.
    void SeriesRestored();
    void DrawWitness(int width);
    // The kept tangents, the title and the fitted model's parameter box.
    void DrawKeptWork(int width);
    void DrawContents(bool acquire);
    Bounds m_bounds;
    References m_lines;
    PlotFlags m_flags;
    bool m_drawing = false;
    bool m_changed = false;
    // Draw asked the toolkit to paint the window afresh (through its kept image); and
    // the toolkit's painting of the window is running.
    bool m_drawRequested = false;
    bool m_painting = false;
    // The frame shown before an acquisition draws into it: the toolkit paints the chrome
    // and the cleared client area only.
    bool m_chromeOnly = false;
    // While DrawPicture runs: its scale and background (0: drawing on the screen).
    int m_pictureScale = 0;
    int m_pictureBackground = 15;
};

} // namespace graph
