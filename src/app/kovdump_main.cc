/*
 * Starts the dictionary dumper; the code KovdumpMain returns becomes the process's exit status.
 */
#include "app/kovdump.h"

int main(int argc, char** argv) { return moriven::KovdumpMain(argc, argv); }
