// The NIST reference problems through the modelling dialog: the model and its start
// typed as a user types them, the certified values read back from the curve the fit
// leaves and the certified standard deviations from the result box.

#include "../processing/nist_strd.h"
#include "graph/modelling_dialog.h"
#include "graph_test_support.h"

#include "graph/graph_state.h"
#include "toolkit/testing.h"

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace processing;
using namespace toolkit;
using namespace graph;

namespace {

constexpr int ExploitMenu = 3;
constexpr int ModelItem = 12;

class ModellingNistDialog : public GraphWindowTest {};

void ReplaceFocusedField(std::string_view text) {
    PushKeyName("End");
    for (int k = 0; k < 80; ++k)
        PushKeyName("Backspace");
    PushText(text);
}

// The numbers of the curve text, in order, without their signs (the text's minus signs
// belong to the model as much as to the numbers; the certified values here are positive).
std::vector<double> CurveNumbers(const std::string& curve) {
    std::vector<double> numbers;
    const std::regex number(R"(\d+(,\d+)?(E-?\d+)?)");
    for (auto it = std::sregex_iterator(curve.begin(), curve.end(), number); it != std::sregex_iterator();
         ++it) {
        std::string text = (*it)[0];
        for (char& c : text)
            if (c == ',') c = '.';
        numbers.push_back(std::stod(text));
    }
    return numbers;
}

} // namespace

TEST_F(ModellingNistDialog, CertifiedValuesAndDeviationsFromBothStarts) {
    // Thurber's seven parameters do not fit the curve's 79 characters at 7 digits; the
    // two others do.
    for (const StrdProblem& problem : StrdProblems()) {
        if (problem.Name == "Thurber") continue;
        for (int start = 1; start <= 2; ++start) {
            const std::vector<double>& initial = start == 1 ? problem.Start1 : problem.Start2;
            std::vector<GraphPoint> points;
            for (std::size_t i = 0; i < problem.X.size(); ++i)
                points.push_back({problem.X[i], problem.Y[i], 0});
            GraphWindow* w = Make(points);
            const std::string names = "abcd";
            std::ostringstream values;
            values.precision(17);
            for (std::size_t k = 0; k < initial.size(); ++k)
                values << names[k] << "=" << initial[k] << "; ";
            std::string typed = values.str();
            for (char& c : typed)
                if (c == '.') c = ',';
            ReplaceFocusedField(problem.Text);
            PushKeyName("Tab");
            ReplaceFocusedField(typed);
            PushKeyName("Enter");  // "ajuster"
            PushKeyName("ctrl+c"); // in the result box
            PushKeyName("Esc");
            w->ChooseMenuItem(ExploitMenu, ModelItem);
            const std::string how = problem.Name + " start " + std::to_string(start);
            ASSERT_TRUE(messages.empty()) << how << ": " << messages[0].text;
            // The curve holds every parameter with its digits, in the model's order.
            const std::string curve = w->XExpression.str();
            const std::vector<double> numbers = CurveNumbers(curve);
            std::vector<double> fitted;
            for (double v : numbers)
                if (v != 1 && v != 0) fitted.push_back(v); // the model's own constants
            ASSERT_GE(fitted.size(), problem.Certified.size()) << how << ": " << curve;
            const std::string box = ClipboardText();
            for (std::size_t k = 0; k < problem.Certified.size(); ++k) {
                EXPECT_NEAR(fitted[k], problem.Certified[k], 1e-6 * std::fabs(problem.Certified[k]))
                    << how << " parameter " << k + 1 << " in " << curve;
                // The box shows it with two digits of its certified deviation.
                const std::string line = FormatMeasurement(std::string(1, names[k]), problem.Certified[k],
                                                           problem.CertifiedSd[k], "");
                EXPECT_NE(box.find(line + "\n"), std::string::npos) << how << ": " << line << " in\n" << box;
            }
            w->Close();
            messages.clear();
        }
    }
}
