/*
 * Passes values from the global settings to the file, expression and toolkit libraries as plain
 * arguments. Nothing is cached here, so a changed setting reaches the toolkit or the compiled
 * forms only when the matching function is called again.
 */
#include "graph/settings_inputs.h"

#include "core/settings.h"
#include "graph/graph_state.h"

using namespace core;
using namespace expression;
using namespace files;
using namespace processing;

namespace graph {

Format DataFileFormat() {
    return {Settings.DataFileExtension.str(), Settings.Decimals};
}

SeriesNames TemplateNames() {
    const auto& t = Settings.WindowTemplate;
    return {t[0].Name, t[1].Name, t[2].Name, t[3].Name};
}

ChannelCompileCodes CompileChannelSettings() {
    return CompileChannelExpressions({Settings.XExpressionText.str(), Settings.MainCalibrationText.str(),
                                      Settings.AuxCalibrationText.str()},
                                     Graph().Forms);
}

void ApplyToolkitSettings() {
    toolkit::SetOptions({.KeyboardPointer = Settings.KeyboardPointer, .Sound = Settings.SoundEnabled});
}

} // namespace graph
