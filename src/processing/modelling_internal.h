#pragma once
// What the modelling files share among themselves: the named shapes and their starts
// (modelling_named.cpp), the engine (modelling_engine.cpp), the typed models
// (modelling_typed.cpp) and the texts (modelling.cpp). Not for other layers.

#include "processing/formula.h"
#include "processing/modelling.h"

#include <memory>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace processing::modelling_detail {

// Without the spaces and tabs at both ends.
std::string Trimmed(std::string_view s);
double Mean(const std::vector<double>& v);
// "3 points", "1 paramètre".
std::string Plural(std::size_t n, std::string_view word);
// "4, 7, 9": at most eight point numbers, then "...".
std::string JoinPointNumbers(const std::vector<std::size_t>& points);
// A number of the expression language with `digits` significant digits and a comma.
std::string CurveNumber(double v, int digits);
// What the initial values' text says of each parameter: its start, whether it was
// named, whether it is fixed ("b=5!") and its bounds ("0<tau<10", "tau>0").
struct InitialSettings {
    std::vector<double> Values;
    std::vector<bool> Given;
    std::vector<ParameterConstraint> Constraints;
};
bool ReadInitialSettings(std::string_view text, const std::vector<std::string>& names,
                         InitialSettings& settings, std::string& message);
// "a=2; tau=0,5": the values for the parameters named (unnamed ones start at 1); false
// with the message when a part does not read.
bool ReadInitialValues(std::string_view text, const std::vector<std::string>& names,
                       std::vector<double>& values, std::string& message);
// The typed model's text with the numbers in place of its parameters.
std::string FreeCurveText(const std::string& freeText, const std::vector<double>& v, int digits);

// A model y' = rhs (order 1) or y'' = rhs (order 2); the formula's slots are X, y, y',
// then the equation's parameters `names`; the model's parameters are those, then y0
// (and v0), the values at the first abscissa.
FitModel DifferentialModel(std::shared_ptr<const Formula> rhs, std::size_t order,
                           std::vector<std::string> names);

} // namespace processing::modelling_detail
