// The close box of a graph window: points in no file are not lost by one click.

#include "graph_test_support.h"

#include "graph/graph_window.h"
#include "toolkit/frame.h"

#include <optional>
#include <string>
#include <vector>

using namespace toolkit;
using namespace graph;

namespace {

// Stands in for the dialog: the override records the question and then reports `reply`. An empty
// reply sets AnswerCancelled and returns whatever Answer held before, so the return value alone
// does not tell Esc from a real answer.
class QuestionedWindow : public GraphWindow {
  public:
    using GraphWindow::GraphWindow;
    bool AskYesNo(std::string_view question) override {
        if (questions) questions->emplace_back(question);
        AnswerCancelled = !reply.has_value();
        if (reply) Answer = *reply;
        return Answer;
    }
    std::optional<bool> reply;                     // empty: Esc
    std::vector<std::string>* questions = nullptr; // outlives the window
};

using CloseBox = GraphWindowTest;

TEST_F(CloseBox, UnsavedPointsAskAsCloseDoesSavedOnesCloseAtOnce) {
    struct Case {
        const char* what;
        bool unsaved;
        std::optional<bool> reply;
        bool asked, closed, saved;
    } cases[] = {
        {"saved points", false, std::nullopt, false, true, false},
        {"unsaved, Esc", true, std::nullopt, true, false, false},
        {"unsaved, Non", true, false, true, true, false},
        {"unsaved, Oui", true, true, true, false, true},
    };
    // The window is created with `new` and never deleted here, because closing it deletes the
    // object. In the "Oui" case the hook only counts the save, so the window is expected to stay
    // open.
    for (const auto& c : cases) {
        auto* w = new QuestionedWindow(100, 100, 450, 200);
        w->Capacity = 3;
        ASSERT_TRUE(w->AllocateSeries());
        w->BuildMenus();
        w->Acquired = true;
        if (c.unsaved) w->MarkChanged();
        w->reply = c.reply;
        int saves = 0;
        actions.Saving = [&saves](GraphWindow&) { ++saves; };
        std::vector<std::string> questions;
        w->questions = &questions;
        // The frame is fetched before the request, since `w` may be gone afterwards and only the
        // frame can still be asked whether it is open.
        Frame* frame = w->Frame;
        w->CloseRequest();
        const bool closed = !FrameIsOpen(frame);
        EXPECT_EQ(questions, c.asked ? std::vector<std::string>{"sauvegarder les mesures ?"}
                                     : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(closed, c.closed) << c.what;
        EXPECT_EQ(saves, c.saved ? 1 : 0) << c.what;
        // The hook holds a reference to the local `saves`, so it is removed before that variable
        // ends.
        actions.Saving = nullptr;
        if (!closed) w->Close();
        RunEventsUntilIdle();
    }
}

} // namespace
