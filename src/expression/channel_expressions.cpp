#include "expression/channel_expressions.h"

#include "core/settings.h"

using namespace core;

namespace expression {

ChannelCompileCodes CompileChannelExpressions(ChannelForms& forms) {
    ChannelCompileCodes codes;
    codes.x = CompileExpression("X", Settings.XExpressionText.str(), forms.XForm);
    codes.main = CompileExpression("P", Settings.MainCalibrationText.str(), forms.MainForm);
    codes.aux = CompileExpression("A", Settings.AuxCalibrationText.str(), forms.AuxForm);
    return codes;
}

} // namespace expression
