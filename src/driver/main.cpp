/*
 * Hands the command line to RunTolvex, whose result becomes the exit status.
 */
#include "driver/startup.h"

int main(int argc, char** argv) { return tolvex::RunTolvex(argc, argv); }
