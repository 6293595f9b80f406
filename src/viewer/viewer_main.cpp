// landloom-view: shows a landloom map file as a PNG, as text or as statistics.
#include "viewer/viewer.h"

int main(int argc, char** argv) { return landloom::landloom_view_main(argc, argv); }
