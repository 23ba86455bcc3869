/*
 * Starts a run without naming any dictionary options; RunMoriven's result is the exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return moriven::RunMoriven(argc, argv); }
