// Program entry: everything happens in landloom_main.
#include "driver/driver.h"
#include "support/memory.h"
#include "support/platform.h"

int main(int argc, char** argv) {
  landloom::install_out_of_memory_handler();
  landloom::platform_start(argc, argv);
  return landloom::landloom_main(argc, argv);
}
