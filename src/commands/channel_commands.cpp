#include "commands/channel_commands.h"

#include "acquisition/channels.h"
#include "commands/command_state.h"
#include "commands/command_support.h"
#include "commands/settings_file.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/settings_inputs.h"
#include "platform/driver.h"
#include "windows/dialog_types.h"

#include <cmath>
#include <cstdio>

using namespace core;
using namespace expression;
using namespace platform;
using namespace acquisition;
using namespace windows;
using namespace graph;

namespace commands {

namespace {

std::string InterruptProblem(DialogBase& d, int field) {
    const auto n = FieldNumber(d, field);
    if (n && (*n == 250 || *n == 251)) return {};
    return "l'interruption doit être 250 ou 251";
}

std::string RangeProblem(DialogBase& d, int field, long double low, long double high, std::string_view what) {
    const auto n = FieldNumber(d, field);
    if (n && *n >= low && *n <= high) return {};
    char text[160];
    std::snprintf(text, sizeof text, "%.*s : de %Lg à %Lg", static_cast<int>(what.size()), what.data(), low,
                  high);
    std::string message = text;
    for (char& c : message)
        if (c == '.') c = ',';
    return message;
}

std::string FormatValue(long double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
    return text;
}

struct ChannelParts {
    const char* title;
    const char* letter;
    std::uint16_t& function;
    std::uint16_t& interrupt;
    String40& name;
    String79& calibration;
    String79& uncertainty;
    CompiledExpression& form;
    long double (*read)();
    bool aux;
};

void ChannelCommand(const ChannelParts& p) {
    std::uint16_t function = p.function;
    std::uint16_t interrupt = p.interrupt;
    String40 name = p.name;
    String79 calibration = p.calibration;
    String79 uncertainty = p.uncertainty;
    bool auxEnabled = Settings.AuxEnabled;

    CommandDialog d(520, p.aux ? 268 : 248, p.title);
    d.AddIntegerField(10, 10, "fonction du pilote     ", function, 8);
    d.AddIntegerField(10, 30, "interruption (250, 251)", interrupt, 8);
    d.AddStringField(10, 50, "nom de la voie         ", name, 24);
    d.AddStringField(10, 70, std::string("étalonnage, valeur de ") + p.letter + " :", calibration, 36);
    d.AddStringField(10, 90, "incertitude (0,02 ; 2% ; 0,01*P)", uncertainty, 24);
    if (p.aux) d.AddCheckField(10, 112, "~m~esurer la voie auxiliaire", auxEnabled);
    const int liveY = p.aux ? 136 : 116;
    d.AddText(10, liveY, "lecture du pilote avec la fonction et l'interruption tapées :");
    // Which bench or board answers on the interrupt in use.
    d.AddText(10, liveY + 36, DriverNameLine(interrupt));
    d.SetLiveLine(10, liveY + 16, [p](CommandDialog& dialog) {
        // The channel as typed: the function and interrupt when they read, the
        // calibration when it compiles; otherwise those in use.
        const std::uint16_t keptFunction = p.function, keptInterrupt = p.interrupt;
        const auto typedFunction = FieldNumber(dialog, 0);
        const auto typedInterrupt = FieldNumber(dialog, 1);
        if (typedFunction && *typedFunction >= 0 && *typedFunction <= 65535 &&
            *typedFunction == std::floor(*typedFunction))
            p.function = static_cast<std::uint16_t>(*typedFunction);
        if (typedInterrupt && (*typedInterrupt == 250 || *typedInterrupt == 251))
            p.interrupt = static_cast<std::uint16_t>(*typedInterrupt);
        const long double raw = p.read();
        p.function = keptFunction;
        p.interrupt = keptInterrupt;
        CompiledExpression typed;
        const bool compiles = CompileExpression(p.letter, dialog.FieldText(3), typed) == 0;
        return ChannelReadingLine(raw, compiles ? typed : p.form);
    });
    d.SetCheckProcedure(NotingRefusals([p](DialogBase& dialog) -> std::string {
        if (std::string problem = InterruptProblem(dialog, 1); !problem.empty()) return problem;
        CompiledExpression trial;
        if (CompileExpression(p.letter, dialog.FieldText(3), trial) != 0)
            return "étalonnage refusé : " + ExpressionErrorMessage();
        // A percentage, or an expression of the value (P or A) and X.
        std::string u = dialog.FieldText(4);
        u.erase(0, std::min(u.size(), u.find_first_not_of(' ')));
        u.erase(u.find_last_not_of(' ') + 1);
        if (!u.empty() && u.back() == '%') u.pop_back();
        if (!u.empty() && CompileExpression("XPA", u, trial) != 0)
            return "incertitude refusée : " + ExpressionErrorMessage();
        return {};
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    // Compiled again into the program-wide form: the check compiled the same text.
    CompiledExpression compiled;
    if (CompileExpression(p.letter, calibration.str(), compiled) != 0) return;
    p.form = compiled;
    p.calibration = calibration;
    p.uncertainty = uncertainty;
    p.function = function;
    p.interrupt = interrupt;
    p.name = name;
    if (p.aux) {
        Settings.AuxEnabled = auxEnabled;
        Settings.WindowTemplate[3].Flag = auxEnabled;
    }
}

std::string WriteFlag(bool b) {
    return b ? "oui" : "non";
}
bool ReadFlag(const std::string& text, bool& b) {
    if (text == "oui" || text == "1" || text == "+")
        b = true;
    else if (text == "non" || text == "0" || text == "-")
        b = false;
    else
        return false;
    return true;
}

} // namespace

std::string ChannelReadingLine(long double raw, const CompiledExpression& form) {
    const ExpressionValue value = TryEvaluateExpression(form, raw);
    const std::string start = "lecture brute : " + FormatValue(raw, 0) + "    valeur : ";
    if (!value.HasValue()) return start + "aucune (" + EvaluationErrorMessage(value.error) + ")";
    return start + FormatValue(value.value, Settings.Decimals);
}

std::string DriverNameLine(int interrupt) {
    const std::uint64_t losses = DriverLossCount(interrupt);
    const std::string name(Utf8Prefix(std::string_view(ReadDriverText(interrupt, DriverName)).substr(1), 48));
    const std::string head = "pilote de l'interruption " + std::to_string(interrupt) + " : ";
    if (DriverLossCount(interrupt) != losses) return head + "ne répond pas";
    return head + (name.empty() ? "sans nom" : name);
}

std::vector<std::string> DriverNameLines() {
    std::vector<std::string> lines{DriverNameLine(Settings.MainChannelInterrupt)};
    if (Settings.AuxEnabled && Settings.AuxChannelInterrupt != Settings.MainChannelInterrupt)
        lines.push_back(DriverNameLine(Settings.AuxChannelInterrupt));
    return lines;
}

std::string LogicInputsLine(std::uint8_t inputs) {
    std::string line = "entrées logiques 0 à 7 :";
    for (int bit = 0; bit < 8; ++bit)
        line += (inputs >> bit) & 1 ? " 1" : " 0";
    return line;
}

std::uint8_t LastLogicOutputs() {
    return Commands().LogicOutputs;
}

void MainChannelCommand() {
    ChannelCommand({"Voie principale", "P", Settings.MainChannelFunction, Settings.MainChannelInterrupt,
                    Settings.WindowTemplate[2].Name, Settings.MainCalibrationText,
                    Settings.MainUncertaintyText, Graph().Forms.MainForm, ReadMainChannel, false});
}

void AuxChannelCommand() {
    ChannelCommand({"Voie auxiliaire", "A", Settings.AuxChannelFunction, Settings.AuxChannelInterrupt,
                    Settings.WindowTemplate[3].Name, Settings.AuxCalibrationText, Settings.AuxUncertaintyText,
                    Graph().Forms.AuxForm, ReadAuxChannel, true});
}

void PlotFormsCommand() {
    bool join = Settings.PlotForms[0], mark = Settings.PlotForms[1];
    bool theory = Graph().TheoryShownDefault, witness = Graph().WitnessShownDefault;
    String79 xText = Settings.XExpressionText;
    CommandDialog d(460, 200, "Formes du tracé");
    d.AddTextLine(6, "pour les nouvelles fenêtres :");
    d.AddCheckField(10, 26, "points ~j~oints", join);
    d.AddCheckField(10, 44, "points ~m~arqués", mark);
    d.AddCheckField(10, 62, "courbe ~t~héorique y = f(X)", theory);
    d.AddCheckField(10, 80, "courbe témoi~n~", witness);
    d.AddStringField(10, 104, "f(X) =", xText, 40);
    d.SetCheckProcedure(NotingRefusals([](DialogBase& dialog) -> std::string {
        CompiledExpression trial;
        if (CompileExpression("X", dialog.FieldText(0), trial) != 0)
            return "fonction de X refusée : " + ExpressionErrorMessage();
        return {};
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    CompiledExpression compiled;
    if (CompileExpression("X", xText.str(), compiled) != 0) return;
    Graph().Forms.XForm = compiled;
    Settings.XExpressionText = xText;
    Settings.PlotForms = {join, mark};
    Graph().TheoryShownDefault = theory;
    Graph().WitnessShownDefault = witness;
}

void FixedOutputCommand() {
    std::uint16_t interrupt = static_cast<std::uint16_t>(
        Commands().FixedInterrupt ? Commands().FixedInterrupt : Settings.MainChannelInterrupt);
    std::uint16_t channel = Commands().FixedChannel;
    std::int16_t value = Commands().FixedValue;
    CommandDialog d(420, 150, "Sortie fixe");
    d.AddIntegerField(10, 10, "interruption (250, 251)", interrupt, 8);
    d.AddIntegerField(10, 30, "numéro de la sortie    ", channel, 8);
    d.AddIntegerField(10, 50, "valeur                 ", value, 8);
    d.AddText(10, 72, "de -32768 à 32767, envoyée tout de suite");
    d.SetCheckProcedure(NotingRefusals([](DialogBase& dialog) -> std::string {
        if (std::string problem = InterruptProblem(dialog, 0); !problem.empty()) return problem;
        return RangeProblem(dialog, 1, 0, 99, "numéro de sortie");
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    Commands().FixedInterrupt = interrupt;
    Commands().FixedChannel = channel;
    Commands().FixedValue = value;
    WriteOutput(interrupt, channel, value);
}

void LogicOutputsCommand() {
    bool bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = (Commands().LogicOutputs >> i) & 1;
    CommandDialog d(420, 190, "Sorties logiques");
    d.AddTextLine(6, "sorties logiques à 1 :");
    for (int i = 0; i < 8; ++i) {
        const std::string label = "sortie ~" + std::to_string(i) + "~";
        d.AddCheckField(20 + 100 * (i % 4), 28 + 20 * (i / 4), label, bits[i]);
    }
    d.SetLiveLine(10, 80, [](CommandDialog&) {
        return LogicInputsLine(static_cast<std::uint8_t>(
            DriverCall(Settings.MainChannelInterrupt, LogicInputsFunction, 0) & 0xFF));
    });
    d.Draw();
    if (!d.Confirmed()) return;
    std::uint8_t outputs = 0;
    for (int i = 0; i < 8; ++i)
        if (bits[i]) outputs = static_cast<std::uint8_t>(outputs | (1u << i));
    Commands().LogicOutputs = outputs;
    DriverCall(Settings.MainChannelInterrupt, LogicOutputsFunction, outputs);
}

void KeyboardMouseCommand() {
    bool keyboard = Settings.KeyboardPointer;
    bool sound = Settings.SoundEnabled;
    CommandDialog d(460, 170, "Clavier-souris");
    d.AddCheckField(10, 10, "pointeur au ~c~lavier, pour une machine sans souris", keyboard);
    d.AddText(30, 28, "flèches : 8 points, Maj+flèches : 1 point,");
    d.AddText(30, 42, "Espace : clic");
    d.AddCheckField(10, 66, "~s~on du haut-parleur", sound);
    d.Draw();
    if (!d.Confirmed()) return;
    Settings.KeyboardPointer = keyboard;
    Settings.SoundEnabled = sound;
    ApplyToolkitSettings();
}

void WindowSizeCommand() {
    Real factor = Graph().WindowSizeFactor;
    CommandDialog d(400, 130, "Taille de la fenêtre");
    d.AddTextLine(6, "part de l'écran des nouvelles fenêtres");
    d.AddRealField(10, 30, "taille (0,2 à 1)", factor, 12);
    d.SetCheckProcedure(NotingRefusals(
        [](DialogBase& dialog) { return RangeProblem(dialog, 0, 0.2L, 1.0L, "taille de la fenêtre"); }));
    d.Draw();
    if (d.Confirmed()) Graph().WindowSizeFactor = factor;
}

void DecimalsCommand() {
    std::uint16_t decimals = Settings.Decimals;
    CommandDialog d(380, 120, "Nombre de décimales");
    d.AddIntegerField(10, 20, "décimales (0 à 10)", decimals, 6);
    d.SetCheckProcedure(NotingRefusals(
        [](DialogBase& dialog) { return RangeProblem(dialog, 0, 0, 10, "nombre de décimales"); }));
    d.Draw();
    if (d.Confirmed()) Settings.Decimals = decimals;
}

void ChannelOffsetCommand() {
    std::int16_t offset = Settings.ChannelOffset;
    CommandDialog d(440, 150, "Décalage des voies");
    d.AddIntegerField(10, 10, "décalage", offset, 8);
    d.AddText(10, 34, "ajouté au numéro de fonction des deux voies ;");
    d.AddText(10, 50, "100 rend les lectures signées (32768 devient 0)");
    d.Draw();
    if (d.Confirmed()) Settings.ChannelOffset = offset;
}

void RegisterGraphWindowSettings() {
    RegisterExtraSetting({"TAILLEFENETRE",
                          [] { return FormatSettingsReal(Graph().WindowSizeFactor.Value()); },
                          [](const std::string& text) {
                              const auto v = ParseNumber(text);
                              if (!v || *v < 0.2L || *v > 1.0L) return false;
                              Graph().WindowSizeFactor = Real(*v);
                              return true;
                          }});
    RegisterExtraSetting(
        {"THEORIE", [] { return WriteFlag(Graph().TheoryShownDefault); },
         [](const std::string& text) { return ReadFlag(text, Graph().TheoryShownDefault); }});
    RegisterExtraSetting(
        {"TEMOIN", [] { return WriteFlag(Graph().WitnessShownDefault); },
         [](const std::string& text) { return ReadFlag(text, Graph().WitnessShownDefault); }});
}

} // namespace commands
