#include "core/settings.h"

namespace core {

// Global on purpose: one record of settings for the whole program (see settings.h).
GlobalSettings Settings;

void ResetSettings() {
    Settings = GlobalSettings();
}

void ApplyStartupDefaults(GlobalSettings& s) {
    const GlobalSettings d;
    s.BiblioProgram = d.BiblioProgram;
    s.BiblioDocument = d.BiblioDocument;
    s.AuxEnabled = d.AuxEnabled;
    s.FrameFlagCopy = d.FrameFlagCopy;
    s.DataFileExtension = d.DataFileExtension;
    s.MainCalibrationText = d.MainCalibrationText;
    s.AuxCalibrationText = d.AuxCalibrationText;
    s.NumericFunctionText = d.NumericFunctionText;
    s.MainUncertaintyText = d.MainUncertaintyText;
    s.AuxUncertaintyText = d.AuxUncertaintyText;
    s.DefaultScale = d.DefaultScale;
    for (std::size_t i = 0; i < s.WindowTemplate.size(); ++i)
        s.WindowTemplate[i].Name = d.WindowTemplate[i].Name;
    s.XExpressionText = d.XExpressionText;
    s.ReferenceShown = d.ReferenceShown;
    s.ReferencePosition = d.ReferencePosition;
    s.PlotForms = d.PlotForms;
    s.SampleInterval = d.SampleInterval;
    s.PrinterKind = d.PrinterKind;
    s.PaperColour = d.PaperColour;
}

} // namespace core
