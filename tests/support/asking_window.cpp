/*
 * Records each yes/no question a graph window asks and answers with Reply.
 */
#include "asking_window.h"

namespace testsupport {

bool AskingWindow::AskYesNo(std::string_view question) {
    Questions->emplace_back(question);
    Answer = Reply;
    return Answer;
}

} // namespace testsupport
