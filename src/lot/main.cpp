// ondivar-lot: fits or points a whole class's files at once and prints one table.

#include "lot/commands.h"

#include <iostream>
#include <string_view>
#include <vector>

namespace {

void Usage(std::ostream& err) {
    err << "Utilisation : ondivar-lot modeliser [options] FICHIER...\n"
           "              ondivar-lot pointer [options] FILM...\n"
           "(man ondivar-lot pour les options)\n";
}

} // namespace

int main(int argc, char** argv) {
    // The program's name in argv[0] is left out, so args.front() below is the subcommand.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage(std::cerr);
        return 2;
    }
    const std::string_view command = args.front();
    // A view into args, not a copy: args must outlive the subcommand, which it does since both
    // calls return before main ends. With the subcommand alone it is empty, and the subcommand
    // itself refuses that.
    const std::span<const std::string_view> rest(args.data() + 1, args.size() - 1);
    if (command == "modeliser") return lot::RunModeliser(rest, std::cout, std::cerr);
    if (command == "pointer") return lot::RunPointer(rest, std::cout, std::cerr);
    std::cerr << "ondivar-lot : commande inconnue « " << command << " »\n";
    Usage(std::cerr);
    return 2;
}
