// Program entry: everything happens in landloom_main.
#include "driver/driver.h"

int main(int argc, char** argv) { return landloom::landloom_main(argc, argv); }
