// The program's entry and run order.
#pragma once

namespace landloom {

// One whole run; returns 0 after writing the map, every failure exits.
int landloom_main(int argc, char** argv);

}  // namespace landloom
