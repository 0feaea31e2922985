#include "graph/graph_state.h"

using namespace core;
using namespace expression;
using namespace files;
using namespace processing;
using namespace toolkit;
using namespace windows;

namespace graph {

GraphState& Graph() {
    // Lives for the whole program: every graph window and command shares it.
    static GraphState state;
    return state;
}

} // namespace graph
