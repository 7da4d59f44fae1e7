/*
 * Runs the tool on UTF-8 arguments and returns its exit code.
 */
#include <iostream>

#include "files.hpp"
#include "tool.hpp"

int main(int argc, char** argv) {
    return tova::tool::run(tova::tool::program_arguments(argc, argv), std::cout, std::cerr);
}
