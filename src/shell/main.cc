#include "shell/run.h"

int main(int argc, char** argv) { return qr::shell::run(argc, argv); }
