#include "support/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace landloom {

namespace {
exit_handler installed_handler = nullptr;
}  // namespace

void set_exit_handler(exit_handler handler) { installed_handler = handler; }

void process_exit(int status) {
  if (installed_handler) installed_handler(status);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace landloom
