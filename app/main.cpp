/*
 * Passes the command line to ProgramMain and returns its exit code.
 */
#include "app/ui/program_main.h"

int main(int argc, char** argv) { return qv::ProgramMain(argc, argv); }
