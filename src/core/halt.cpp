#include "core/halt.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::vector<ExitProcedure>& Procedures() {
    static std::vector<ExitProcedure> procedures;
    return procedures;
}
} // namespace

void AddExitProcedure(ExitProcedure procedure) { Procedures().push_back(std::move(procedure)); }

void Halt(int code) {
    // Each procedure is taken off before it runs, so one that halts again cannot loop.
    auto& procedures = Procedures();
    while (!procedures.empty()) {
        ExitProcedure p = std::move(procedures.back());
        procedures.pop_back();
        if (p) p();
    }
    std::fflush(nullptr);
    std::_Exit(code & 0xFF);
}
