// ondivar-pilote: the resident interface driver, a separate process that the program
// reaches through a Unix socket per interrupt number.
#include "driver/program.h"

int main(int argc, char** argv) {
    return pilote::RunDriverProgram(argc, argv);
}
