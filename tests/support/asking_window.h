#pragma once
// A graph window whose yes/no questions the test answers: for the tests of the graph
// window's commands and of the main-menu commands that save or close windows.

#include "graph/graph_window.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class AskingWindow : public graph::GraphWindow {
  public:
    using GraphWindow::GraphWindow;
    // Keeps the question and answers Reply, as the question box would.
    bool AskYesNo(std::string_view question) override;
    bool Reply = true;
    // Shared, so that a test still reads them once a command has closed the window.
    std::shared_ptr<std::vector<std::string>> Questions = std::make_shared<std::vector<std::string>>();
};

} // namespace testsupport
