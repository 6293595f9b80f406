// landloom-pick: tries many seeds of one configuration in parallel, ranks the
// finished maps by how fair their starts are, and explains the failures.
#include "pick/pick.h"

int main(int argc, char** argv) { return landloom::pick::landloom_pick_main(argc, argv); }
