#include "graph/graph_state.h"

namespace graph {

GraphState& Graph() {
    // Lives for the whole program: every graph window and command shares it.
    static GraphState state;
    return state;
}

} // namespace graph
