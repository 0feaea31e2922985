#include "commands/acquisition_commands.h"

#include "acquisition/scope.h"
#include "commands/command_state.h"
#include "commands/command_support.h"
#include "core/series.h"
#include "core/settings.h"
#include "graph/acquisition.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "toolkit/controls.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "windows/window_placement.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace acquisition;

namespace commands {

namespace {

void NextWindowCorner(std::int16_t& x, std::int16_t& y) {
    Commands().AcquisitionCascade.Next(x, y);
}

unsigned AcquisitionCapacity() {
    return std::clamp<unsigned>(Settings.TimedPointCount, 1u, Series::MaxCapacity);
}

// A graph window of point-by-point work: its "Mesure" button sits in the top right
// corner of the graph, which a window of two columns leaves empty.
class PointByPointWindow final : public GraphWindow {
  public:
    using GraphWindow::GraphWindow;

    void Draw() override {
        GraphWindow::Draw();
        PlaceButton();
    }

    int HandleKey(Event& event) override {
        if (event.Kind == EventKind::Key && Frame && TopFrame() == Frame &&
            (event.Key == KeyCode(0, ScanSpace) || event.Key == KeyCode(0, ScanEnter))) {
            RequestPoint();
            return 1;
        }
        return GraphWindow::HandleKey(event);
    }

    // The drawing clears the contents area: the button is made again in the top right
    // corner, at the window's present width.
    void PlaceButton() {
        if (!Frame) return;
        const int width = OuterWidth();
        RemoveButtons(Frame);
        const Rect area{std::max(0, width - ButtonWidth - 2), 1, std::max(ButtonWidth - 1, width - 3),
                        ButtonHeight};
        DefineTextButton(Frame, area, 5, 3, "~M~esure", [this](Event&) {
            RequestPoint();
            return 1;
        });
    }

    void RequestPoint() {
        if (Count() >= Capacity) {
            CommandMessage(WindowFullText);
            return;
        }
        CallGuard guard;
        MeasurePoint();
    }

  private:
    static constexpr int ButtonWidth = 56, ButtonHeight = 16;
};

} // namespace

namespace {
void AcquiringWindow(AcquisitionKind kind, std::optional<ScopeRequest> scope = std::nullopt) {
    std::int16_t x, y;
    NextWindowCorner(x, y);
    GraphWindow* w =
        GraphWindow::Init(x, y, static_cast<std::int16_t>(x + 350), static_cast<std::int16_t>(y + 250));
    if (!w) {
        CommandMessage(OutOfMemoryText);
        return;
    }
    w->Capacity = AcquisitionCapacity();
    if (!w->AllocateSeries()) { // it said "Mémoire insuffisante !"
        w->Close();
        return;
    }
    w->ColumnCount = Settings.AuxEnabled ? 3 : 2;
    w->BuildMenus();
    if (kind == AcquisitionKind::Block) FrameForBlock(*w);
    w->Acquired = false;
    Graph().NextAcquisitionKind = kind;
    Graph().NextScope = scope;
    w->Draw(); // the acquisition runs inside
    Graph().NextAcquisitionKind = AcquisitionKind::Timed;
    Graph().NextScope.reset();
    const AcquisitionOutcome& outcome = LastAcquisition();
    // A block's values have a range the settings' bounds know nothing of (a tone of a
    // few millivolts, a step of 5 V): the window is framed on them once they are in.
    if (kind == AcquisitionKind::Block && !scope && outcome.Points > 1 && w->IsOpen()) w->AutoScale();
    const std::vector<std::string> notices = AcquisitionNotices(outcome);
    // The key that stopped the acquisition is left waiting; Enter or Esc would close the
    // message at once (or the memo's, told while the acquisition ran), so with something
    // to tell the key is taken here instead.
    if ((!notices.empty() || outcome.MemoFailureTold) && outcome.StoppedByKey) ReadKey();
    for (const std::string& notice : notices)
        CommandMessage(notice);
}
} // namespace

void TimedAcquisitionCommand() {
    AcquiringWindow(AcquisitionKind::Timed);
}

void FastAcquisitionCommand() {
    AcquiringWindow(AcquisitionKind::Block);
}

void ScopeCommand() {
    std::uint16_t averaging = Settings.ScopeAveraging;
    bool single = Settings.ScopeSingleShot, witness = Settings.ScopeWitness,
         spectrum = Settings.ScopeSpectrum;
    CommandDialog d(440, 170, "Oscilloscope");
    d.AddIntegerField(10, 10, "moyenne sur N balayages (1 à 256)", averaging, 6);
    d.AddCheckField(10, 30, "une acquisition", single);
    d.AddCheckField(10, 50, "garder le balayage précédent (témoin)", witness);
    d.AddCheckField(10, 70, "spectre de chaque balayage", spectrum);
    d.AddText(10, 96, "une touche arrête, Espace suspend et reprend");
    d.SetCheckProcedure(NotingRefusals([](DialogBase& dialog) -> std::string {
        const auto n = FieldNumber(dialog, 0);
        if (!n || *n < 1 || *n > MaxAveragedSweeps) return "moyenne : de 1 à 256 balayages";
        return {};
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    Settings.ScopeAveraging = averaging;
    Settings.ScopeSingleShot = single;
    Settings.ScopeWitness = witness;
    Settings.ScopeSpectrum = spectrum;
    AcquiringWindow(AcquisitionKind::Block, ScopeRequest{averaging, single, witness, spectrum});
}

void TriggerCommand() {
    bool on = Settings.TriggerEnabled;
    String4 channel(std::string(1, Settings.TriggerChannel));
    Real level = Settings.TriggerLevel;
    bool falling = Settings.TriggerFalling;
    std::uint16_t before = Settings.TriggerPretrigger;
    CommandDialog d(460, 200, "Déclenchement");
    d.AddCheckField(10, 10, "~d~éclenchement des acquisitions", on);
    d.AddStringField(10, 32, "voie (P ou A)                ", channel, 4);
    d.AddRealField(10, 52, "niveau (valeur étalonnée)    ", level, 12);
    d.AddCheckField(10, 74, "front desce~n~dant (sinon montant)", falling);
    d.AddIntegerField(10, 96, "points avant le déclenchement", before, 12);
    d.AddText(10, 120, "de 0 à la moitié des points de la fenêtre");
    d.SetCheckProcedure(NotingRefusals([](DialogBase& dialog) -> std::string {
        std::string c = dialog.FieldText(0);
        c.erase(std::remove(c.begin(), c.end(), ' '), c.end());
        if (c != "P" && c != "A" && c != "p" && c != "a") return "voie : P ou A";
        const auto n = FieldNumber(dialog, 2);
        if (!n || *n < 0 || *n > Settings.TimedPointCount / 2)
            return "points avant le déclenchement : de 0 à " + std::to_string(Settings.TimedPointCount / 2);
        return {};
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    Settings.TriggerEnabled = on;
    const std::string c = channel.str();
    Settings.TriggerChannel = c.find_first_of("Aa") != std::string::npos ? 'A' : 'P';
    Settings.TriggerLevel = level;
    Settings.TriggerFalling = falling;
    Settings.TriggerPretrigger = before;
}

void PointByPointCommand() {
    std::int16_t x, y;
    NextWindowCorner(x, y);
    auto* w = new (std::nothrow)
        PointByPointWindow(x, y, static_cast<std::int16_t>(x + 350), static_cast<std::int16_t>(y + 250));
    if (!w) {
        CommandMessage(OutOfMemoryText);
        return;
    }
    w->Capacity = AcquisitionCapacity();
    if (!w->AllocateSeries()) {
        w->Close();
        return;
    }
    w->ColumnCount = 2;
    // The abscissa is the auxiliary channel: its name and bounds.
    w->AbscissaName = Settings.WindowTemplate[3].Name;
    Bounds bounds = w->Scale();
    bounds.xmax = bounds.amax;
    bounds.xmin = bounds.amin;
    w->SetScale(bounds);
    w->ApplyWorldWindow();
    w->BuildMenus();
    w->Acquired = true;
    w->Data.SetCount(0);
    w->Draw();
}

} // namespace commands
