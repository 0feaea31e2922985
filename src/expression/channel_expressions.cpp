#include "expression/channel_expressions.h"

namespace expression {

ChannelCompileCodes CompileChannelExpressions(const ChannelTexts& texts, ChannelForms& forms) {
    ChannelCompileCodes codes;
    codes.x = CompileExpression("X", texts.X, forms.XForm);
    codes.main = CompileExpression("P", texts.Main, forms.MainForm);
    codes.aux = CompileExpression("A", texts.Aux, forms.AuxForm);
    return codes;
}

} // namespace expression
