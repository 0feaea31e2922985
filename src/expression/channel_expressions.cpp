#include "expression/channel_expressions.h"

#include "core/settings.h"

CompiledExpression XForm = FirstVariableExpression();
CompiledExpression MainForm = FirstVariableExpression();
CompiledExpression AuxForm = FirstVariableExpression();

ChannelCompileCodes CompileChannelExpressions() {
    ChannelCompileCodes codes;
    codes.x = CompileExpression("X", Settings.XExpressionText.str(), XForm);
    codes.main = CompileExpression("P", Settings.MainCalibrationText.str(), MainForm);
    codes.aux = CompileExpression("A", Settings.AuxCalibrationText.str(), AuxForm);
    return codes;
}
