#include "shell/startup.h"

using namespace shell;

int main(int argc, char** argv) {
    OndivarMain(argc, argv);
}
