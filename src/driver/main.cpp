// Program entry: everything happens in landloom_main.
#include "driver/driver.h"
#include "support/memory.h"

int main(int argc, char** argv) {
  landloom::install_out_of_memory_handler();
  return landloom::landloom_main(argc, argv);
}
