/*
 * Lets the user edit the defaults of new measurement windows, the progressive output, the data
 * file format and the printer. Each command shows a dialog bound to local variables and writes to
 * Settings only after confirmation, so a cancelled dialog changes nothing. Where values have
 * limits, a check procedure reads the fields as typed and returns a French refusal, or an empty
 * string to accept; the code after Draw relies on that check having passed.
 */
#include "commands/measure_commands.h"

#include "commands/command_support.h"
#include "core/settings.h"
#include "platform/printer.h"
#include "windows/dialog_types.h"

#include <cmath>
#include <cstdio>

using namespace core;
using namespace platform;
using namespace windows;

namespace commands {

namespace {

// Strips spaces only; tabs stay. A string of spaces becomes empty in the first loop, and the
// second then stops at once.
std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

// The dialogs of the window types work on a copy; the settings change on confirmation.
constexpr int DialogX = 170, DialogY = 100;

} // namespace

// Only the names of templates 1 to 3 are passed along with the six bounds; template 0 plays no
// part here.
void ScalingCommand() {
    std::array<Real, 6> scale = Settings.DefaultScale;
    BoundsDialog d(DialogX, DialogY, DialogX + 300, DialogY + 170);
    const bool confirmed =
        d.Edit(nullptr, {scale[0], scale[1], scale[2], scale[3], scale[4], scale[5],
                         Settings.WindowTemplate[1].Name.str(), Settings.WindowTemplate[2].Name.str(),
                         Settings.WindowTemplate[3].Name.str(), true});
    if (confirmed) Settings.DefaultScale = scale;
}

void MeasuringTimeCommand() {
    Real interval = Settings.SampleInterval;
    std::uint16_t points = Settings.TimedPointCount;
    bool scrolling = Settings.Scrolling;
    CommandDialog d(440, 170, "Temps de mesure");
    d.AddRealField(10, 10, "intervalle entre deux points (s)", interval, 12);
    d.AddIntegerField(10, 30, "nombre de points (1 à 10921)    ", points, 12);
    d.AddCheckField(10, 50, "défilement (sans fin)", scrolling);
    d.AddText(10, 76, "l'axe du temps des nouvelles fenêtres va de 0");
    d.AddText(10, 90, "à intervalle × nombre de points");
    // The numbers given to FieldNumber count the entry fields in the order they were added: 0 is
    // the interval, 1 the number of points. Check boxes and text lines are not counted, so adding
    // an entry field earlier shifts the numbers.
    d.SetCheckProcedure(NotingRefusals([](DialogBase& dialog) -> std::string {
        const auto t = FieldNumber(dialog, 0);
        const auto n = FieldNumber(dialog, 1);
        // Written as a negation so that anything not greater than 0 is refused, a NaN included.
        if (!t || !(*t > 0)) return "l'intervalle doit être supérieur à 0";
        if (!n || *n < 1 || *n > 10921) return "nombre de points : de 1 à 10921";
        // The product is stored as a Real after confirmation, so one that does not fit is refused
        // while the user can still correct it.
        if (!Real::Checked(*t * *n)) return "durée totale trop grande";
        return {};
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    Settings.SampleInterval = interval;
    Settings.TimedPointCount = points;
    Settings.Scrolling = scrolling;
    // Index 0 is the upper end of the time axis and index 1 the lower. An interval of 0.02 s with
    // 500 points gives an axis from 0 to 10. This replaces the time bounds set by ScalingCommand.
    Settings.DefaultScale[0] = Real(interval.Value() * points);
    Settings.DefaultScale[1] = Real(0.0L);
}

// The four names are edited as copies and written back together, so there is no state in which
// only some of them have changed.
void TitlesCommand() {
    std::array<String40, 4> names;
    for (int i = 0; i < 4; ++i)
        names[i] = Settings.WindowTemplate[i].Name;
    TitlesDialog d(DialogX, DialogY, DialogX + 350, DialogY + 150);
    if (!d.Edit(nullptr, {names[0], names[1], names[2], names[3]})) return;
    for (int i = 0; i < 4; ++i)
        Settings.WindowTemplate[i].Name = names[i];
}

// Both arrays are written back whole, so a line that is switched off still keeps the position
// typed for it.
void ReferenceLinesCommand() {
    std::array<bool, 3> shown = Settings.ReferenceShown;
    std::array<Real, 3> position = Settings.ReferencePosition;
    CommandDialog d(400, 150, "Lignes-repères");
    d.AddCheckField(10, 10, "repère ~t~emps", shown[0]);
    d.AddRealField(180, 10, "", position[0], 12);
    d.AddCheckField(10, 30, "repère ~p~rincipal", shown[1]);
    d.AddRealField(180, 30, "", position[1], 12);
    d.AddCheckField(10, 50, "repère a~u~xiliaire", shown[2]);
    d.AddRealField(180, 50, "", position[2], 12);
    d.Draw();
    if (!d.Confirmed()) return;
    Settings.ReferenceShown = shown;
    Settings.ReferencePosition = position;
}

void ProgressiveOutputCommand() {
    bool on = Settings.ProgressiveOutput;
    Real start = Settings.ProgressiveStart, end = Settings.ProgressiveEnd;
    std::uint8_t interrupt = Settings.ProgressiveInterrupt;
    std::uint16_t channel = Settings.ProgressiveChannel;
    CommandDialog d(440, 190, "Sortie progressive");
    d.AddCheckField(10, 10, "~s~ortie progressive pendant l'acquisition f(t)", on);
    d.AddRealField(10, 32, "valeur au début         ", start, 12);
    d.AddRealField(10, 52, "valeur à la fin         ", end, 12);
    d.AddIntegerField(10, 72, "interruption (250, 251) ", interrupt, 12);
    d.AddIntegerField(10, 92, "numéro de la sortie     ", channel, 12);
    d.AddText(10, 114, "valeurs de -32768 à 32767");
    d.SetCheckProcedure(NotingRefusals([](DialogBase& dialog) -> std::string {
        // Fields 0 and 1 are the start and end values, because the check box added first is not
        // counted. Both limits are included and the order of the two is not tested, so the output
        // may also run downwards, for example from 1000 to -1000.
        for (int field : {0, 1}) {
            const auto v = FieldNumber(dialog, field);
            if (!v || *v < -32768 || *v > 32767) return "les valeurs vont de -32768 à 32767";
        }
        // These tests do not look at the check box: the interrupt and channel must be valid even
        // when the progressive output is switched off.
        const auto n = FieldNumber(dialog, 2);
        if (!n || (*n != 250 && *n != 251)) return "l'interruption doit être 250 ou 251";
        const auto c = FieldNumber(dialog, 3);
        if (!c || *c < 0 || *c > 99) return "numéro de sortie : de 0 à 99";
        return {};
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    Settings.ProgressiveOutput = on;
    Settings.ProgressiveStart = start;
    Settings.ProgressiveEnd = end;
    Settings.ProgressiveInterrupt = interrupt;
    Settings.ProgressiveChannel = channel;
}

void FileFormatCommand() {
    CommandDialog d(600, 210, "Format de fichier");
    d.AddTextLine(6, "format actuel : " + Settings.DataFileExtension.str());
    // The button callbacks write here by reference, which holds because the dialog is used only
    // within this function. It stays empty until a format button is pressed.
    std::string chosen;
    static constexpr const char* labels[5] = {"~D~IF", "D~I~V", "~C~SV", "~W~OR", "~R~RR"};
    for (int i = 0; i < 5; ++i) {
        const int y = 30 + 24 * i;
        // The index is captured by value so that each button keeps its own. The labels must stay
        // in the order of DataFormats: button 2, at y = 78, reads CSV and picks ".CSV".
        d.AddButton(10, y, labels[i], [&chosen, i](DialogBase& dialog) {
            chosen = DataFormats[i].Extension;
            dialog.Confirm();
        });
        d.AddText(80, y, DataFormats[i].Description);
    }
    d.AddCancelButton(500, 160);
    d.Draw();
    // A dialog confirmed without a format button leaves the current extension in place.
    if (d.Confirmed() && !chosen.empty()) Settings.DataFileExtension = chosen;
}

void PrinterCommand() {
    // The setting is a single character, but the field edits a string, so surrounding spaces and
    // lower case can be typed; both are dealt with in the check and again after it.
    String4 kind(std::string(1, Settings.PrinterKind));
    std::uint8_t paper = Settings.PaperColour;
    String40 device = Settings.PrinterDevice;
    std::array<String255, 3> sinks = Settings.PrinterSinks;
    CommandDialog d(560, 300, "Imprimante");
    d.AddStringField(10, 10, "type (E, H, I ou S)    ", kind, 4);
    d.AddIntegerField(10, 30, "couleur du papier      ", paper, 4);
    d.AddStringField(10, 50, "périphérique           ", device, 24);
    d.AddText(10, 74, "E : aiguilles, H : laser, I : jet d'encre,");
    d.AddText(10, 88, "S : imprimante du système (page) ; son périphérique : une file");
    d.AddText(10, 102, "d'impression, vide pour celle par défaut, ou « fichier PDF »");
    d.AddText(10, 116, "papier : la couleur de l'écran imprimée en blanc (0 à 15)");
    d.AddText(10, 130, "périphériques : un fichier, ou « |commande » ; vide : par défaut");
    d.AddStringField(10, 152, "LPT1", sinks[0], 48);
    d.AddStringField(10, 172, "LPT2", sinks[1], 48);
    d.AddStringField(10, 192, "LPT3", sinks[2], 48);
    // Entry fields are numbered 0 type, 1 paper, 2 device and 3 to 5 the LPT sinks. The check
    // normalises its own copies and leaves the fields as typed, so the code after Draw repeats the
    // same trimming and upper-casing; the two must be changed together.
    d.SetCheckProcedure(NotingRefusals([](DialogBase& dialog) -> std::string {
        std::string k = Trim(dialog.FieldText(0));
        for (char& c : k)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (k != "E" && k != "H" && k != "I" && k != "S") return "type d'imprimante : E, H, I ou S";
        const auto p = FieldNumber(dialog, 1);
        if (!p || *p < 0 || *p > 15) return "couleur du papier : de 0 à 15";
        std::string dev = Trim(dialog.FieldText(2));
        // For type S the device text keeps its case and SystemPrinterDestination decides whether
        // it is acceptable. For the other types it must be one of the three LPT names, in any
        // case.
        if (k == "S") {
            if (!SystemPrinterDestination(dev))
                return "périphérique : une file d'impression, vide, ou « fichier PDF »";
        } else {
            for (char& c : dev)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (dev != "LPT1" && dev != "LPT2" && dev != "LPT3") return "périphérique : LPT1, LPT2 ou LPT3";
        }
        for (int i = 0; i < 3; ++i) {
            const std::string text = Trim(dialog.FieldText(3 + i));
            const PrinterSinkSpec sink = ParsePrinterSink(text);
            // An empty sink is accepted, a bar without a command is not: "|  " is trimmed to "|",
            // and nothing is left after it. The second test catches a command that the parser
            // splits into no words.
            if ((!text.empty() && text[0] == '|' && Trim(text.substr(1)).empty()) ||
                (sink.Type == PrinterSinkSpec::Kind::Command && sink.Argv.empty()))
                return "LPT" + std::to_string(i + 1) + " : commande vide après « | »";
        }
        return {};
    }));
    d.Draw();
    if (!d.Confirmed()) return;
    // The check let through exactly one letter after trimming, so the first character is the whole
    // type: " h" becomes 'H'.
    char k = Trim(kind.str())[0];
    if (k >= 'a' && k <= 'z') k = static_cast<char>(k - 'a' + 'A');
    std::string dev = Trim(device.str());
    if (k == 'S') {
        // What is stored is the form SystemPrinterDestination returns, not the text as typed.
        dev = SystemPrinterDestination(dev).value_or(std::string());
    } else {
        for (char& c : dev)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    Settings.PrinterKind = k;
    Settings.PaperColour = paper;
    Settings.PrinterDevice = dev;
    // Sinks are trimmed but keep their case, since file names and commands depend on it.
    for (int i = 0; i < 3; ++i)
        Settings.PrinterSinks[i] = Trim(sinks[i].str());
}

} // namespace commands
