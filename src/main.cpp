/*
 * Passes the arguments to sorvek::run, whose result becomes the exit status.
 */
#include "shell/app.h"

int main(int argc, char** argv) { return sorvek::run(argc, argv); }
