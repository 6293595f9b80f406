// landloom-view: shows a landloom map file as a PNG, as text or as statistics.
#include "support/memory.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  landloom::install_out_of_memory_handler();
  return landloom::landloom_view_main(argc, argv);
}
