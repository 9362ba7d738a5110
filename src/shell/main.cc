/*
 * Makes the allocator call first, then returns run's result as exit status.
 */
#include "base/allocator.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  qr::keep_freed_memory();
  return qr::shell::run(argc, argv);
}
