// The program's entry point; everything it does lives in programMain.
#include <string>
#include <vector>

#include "app/program_entry.h"

int main(int argc, char** argv) {
    return qm::programMain(std::vector<std::string>(argv, argv + argc));
}
