#pragma once
// Command-line parameters KEY=value. The first pass only looks for FICHCONFIG; then the
// configuration file is read; the second pass applies every other key in command-line
// order, so the command line overrides the file.

#include "core/bounded_string.h"

#include <functional>
#include <string>
#include <vector>

namespace shell {

// The text before the first "=" of the parameter's first 100 characters, cut to 20 and
// upper-cased (a to z only); empty without "=".
core::String20 ParameterKey(std::string_view parameter, std::string_view separator = "=");
// Everything after the first "=" of the parameter's first 100 characters, cut to 79,
// leading blanks removed.
core::String79 ParameterValue(std::string_view parameter, std::string_view separator = "=");

// FICHCONFIG: the last one wins.
void ApplyConfigParameter(const std::vector<std::string>& parameters);

struct ParameterViewers {
    std::function<void(const core::String79&)> showPcxImage;
    std::function<void(const core::String79&)> showTextFile;
};
// IMAGEPCX, FICHAIDE, FICHTEXTE, LIGNEEXTERNE, MENUEXTERNE, CHEMINEXTERNE, DECALAGEVOIE,
// OUIGROSTRAITS, in that order for each parameter; unknown keys are ignored.
void ApplyParameters(const std::vector<std::string>& parameters, const ParameterViewers& viewers);

} // namespace shell
