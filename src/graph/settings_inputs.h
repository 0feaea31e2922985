#pragma once
// What the settings give the libraries below the graph windows, which never read them:
// the format of the measurement files, the names of a new window's series, the channel
// expressions, the toolkit's options. Each reads the settings as they stand when it is
// called.

#include "expression/channel_expressions.h"
#include "files/measure_file.h"
#include "processing/result.h"
#include "toolkit/options.h"

namespace graph {

// The format the program reads and writes its measurement files in: the extension and
// decimals settings.
files::Format DataFileFormat();

// The names of the template of new windows: title, time column, main and auxiliary
// channels.
processing::SeriesNames TemplateNames();

// Compiles the function of X and the two calibrations of the settings into the forms
// every window shares (Graph().Forms); a text that fails leaves its form as it was.
expression::ChannelCompileCodes CompileChannelSettings();

// The keyboard pointer and sound settings, given to the toolkit; called wherever those
// settings change (start-up, a loaded settings file, the "Clavier-souris" dialog).
void ApplyToolkitSettings();

} // namespace graph
