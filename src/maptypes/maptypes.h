// The ten map types: one generation procedure each.  Each returns only with a
// finished map in the grid, or ends the run itself.
#pragma once

namespace landloom {

void scenario_nav_required();
void scenario_hard_fight();
void scenario_micronesia();
void scenario_mountains();
void scenario_desert();
void scenario_arctic();
void scenario_big_river();
void scenario_great_plains();
void scenario_volcano_islands();
void scenario_fjords();

}  // namespace landloom
