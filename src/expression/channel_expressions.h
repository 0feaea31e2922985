#pragma once
// The compiled forms of the channel expressions: the function of X, the main-channel and
// the auxiliary-channel calibrations. Before the first compilation each form is its
// variable alone, as the default texts "X", "P" and "A" are. The program keeps one set,
// shared by every window, in the graph state.

#include "expression/expression.h"

#include <string_view>

namespace expression {

struct ChannelForms {
    CompiledExpression XForm = FirstVariableExpression();
    CompiledExpression MainForm = FirstVariableExpression();
    CompiledExpression AuxForm = FirstVariableExpression();
};

// The texts of the function of X and of the two calibrations (the program's settings).
struct ChannelTexts {
    std::string_view X;
    std::string_view Main;
    std::string_view Aux;
};

// Result code of each compilation (0 when the text compiled).
struct ChannelCompileCodes {
    int x = 0;
    int main = 0;
    int aux = 0;
    bool AllCompiled() const { return x == 0 && main == 0 && aux == 0; }
};

// Compiles texts.X with "X", texts.Main with "P" and texts.Aux with "A", into forms. A
// text that fails leaves its form as it was.
ChannelCompileCodes CompileChannelExpressions(const ChannelTexts& texts, ChannelForms& forms);

} // namespace expression
