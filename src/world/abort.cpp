// The common end of every generation failure.
#include "world/abort.h"

#include <cstdio>

#include "support/checked_files.h"
#include "support/process_exit.h"
#include "support/run_log.h"
#include "world/map_file.h"

namespace landloom {

void landloom_exit() {
  // The log is closed only after this write, so log_fp is still open while the map goes out.
  write_map_to_file(DEBUG_MAP_NAME);
  std::printf("Map generation aborted.  See \"landloom.log\" for details.\nCAUTION: The map \"debug.tavu map\" is not playable!!\n");
  forced_fclose(log_fp);
  // The stream is closed now, so the shared pointer must not keep its old value.
  log_fp = nullptr;
  process_exit(STATUS_ABORTED);
}

}  // namespace landloom
