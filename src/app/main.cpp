#include "shell/startup.h"

using namespace expression;
using namespace commands;
using namespace shell;

int main(int argc, char** argv) {
    OndivarMain(argc, argv);
}
