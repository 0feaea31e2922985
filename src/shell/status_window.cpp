#include "shell/status_window.h"

#include "acquisition/channels.h"
#include "core/format.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/acquisition.h"
#include "graph/graph_state.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "shell/large_display.h"
#include "shell/shell_state.h"
#include "toolkit/toolkit.h"

#include <optional>
#include <string>

using namespace core;
using namespace expression;
using namespace platform;
using namespace acquisition;
using namespace toolkit;
using namespace graph;

namespace shell {

namespace {

const Icon& StatusIcon() {
    // A small meter: dial, needle and scale.
    static const Icon icon = IconFromRows({
        "................",
        "..000000000000..",
        ".0ffffffffffff0.",
        ".0f4f4f4f4f4ff0.",
        ".0ffffffffffff0.",
        ".0fffffff0ffff0.",
        ".0ffffff0fffff0.",
        ".0fffff0ffffff0.",
        ".0ffff0fffffff0.",
        ".0fff00fffffff0.",
        ".0ffffffffffff0.",
        ".0ffffffffffff0.",
        "..000000000000..",
        "................",
    });
    return icon;
}

std::string Label(const String40& name) {
    const std::string_view n = name;
    return std::string(Utf8Prefix(n, Utf8Length(n) > 1 ? 2 : 1));
}

} // namespace

WindowRecord* OpenStatusWindow() {
    // The window sits at (420, 1), 200 pixels wide; it is made tall enough for its title
    // bar and two lines of the small font, which (420, 1)-(620, 22) would not hold.
    SelectFont(SmallFont);
    const int height = TitleBarHeight + 2 * BorderWidth + 2 * FontHeight() + 4;
    WindowRecord* w = NewWindowRecord(420, 1, 620, 1 + height);
    SetWindowAttribute(w, 11);
    SetWindowCloseHandler(w, ShrinkToIcon);
    SetWindowTitle(w, "Actuellement");
    Frame* frame = OpenWindow(w);
    SetWindowIcon(w, StatusIcon());
    Shell().Status = w;
    AddTimerEvent(
        StatusRefreshTicks, [w](Event&) { return RefreshStatus(w); }, frame, nullptr);
    return w;
}

WindowRecord* StatusWindow() {
    return Shell().Status;
}

int RefreshStatus(WindowRecord* status) {
    if (!status || WindowShrunk(status)) return 1;
    long double sumMain = 0, sumAux = 0;
    int count = 0;
    if (Acquisition().Running) {
        // The acquisition owns the driver's time: the window shows the point just
        // measured, whose mean the acquisition already has.
        const PointAverages& point = CurrentPointAverages();
        sumMain = point.Main;
        sumAux = point.Aux;
        count = 1;
        Shell().LastReading = {0, sumMain, sumAux};
    } else {
        const double t0 = ElapsedSeconds();
        const std::uint64_t losses = DriverLossCount();
        do {
            sumMain += ReadMainChannel();
            if (Settings.AuxEnabled) sumAux += ReadAuxChannel();
            ++count;
            // A driver that did not answer in time gets no second wait this refresh.
        } while (count <= 100 && ElapsedSeconds() - t0 <= 0.5 && DriverLossCount() == losses);
        Shell().LastReading = {count, sumMain / count, sumAux / count};
    }

    const auto line = [](const String40& name, const CompiledExpression& form, long double raw) {
        // A calibration that fails on this reading shows so, never as a 0.
        const ExpressionValue value = TryEvaluateExpression(form, raw);
        const std::optional<Real> shown = value.HasValue() ? Real::Checked(value.value) : std::nullopt;
        if (!shown) return Label(name) + " pas de valeur";
        return Label(name) + " " + FormatReal(*shown, 9, Settings.Decimals).str();
    };
    HideMouse();
    ClearWindowText(status);
    const Rect area = FrameClientArea(WindowFrame(status));
    SetWindowFont(status, area.Width() >= 200 && area.Height() >= 70 ? LargeFont : SmallFont);
    SetWindowTextColor(status, 12);
    WriteWindowText(status, 1, 1,
                    line(Settings.WindowTemplate[2].Name, Graph().Forms.MainForm, sumMain / count));
    if (Settings.AuxEnabled) {
        SetWindowTextColor(status, 2);
        WriteWindowText(status, 1, 2,
                        line(Settings.WindowTemplate[3].Name, Graph().Forms.AuxForm, sumAux / count));
    }
    ShowMouse();
    return 1;
}

const StatusWindowRefresh StatusRefresh{};

void RefreshStatusWindow() {
    RefreshStatus(Shell().Status);
    RefreshLargeDisplay();
}

const StatusReading& LastStatusReading() {
    return Shell().LastReading;
}

} // namespace shell
