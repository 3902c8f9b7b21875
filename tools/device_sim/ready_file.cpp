/*
 * Publishes both ports in one step, through a rename.
 */
#include "tools/device_sim/ready_file.h"

#include <cstdio>

bool write_ready_file(const std::string& path, int upgrade_port, int discovery_port) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return false;
  const bool written =
      std::fprintf(f, "upgrade_port=%d\ndiscovery_port=%d\n", upgrade_port, discovery_port) > 0;
  // The text may sit in a buffer until fclose, so a write error can first show here and must stop
  // the rename.
  if (std::fclose(f) != 0 || !written) return false;
  return std::rename(temp.c_str(), path.c_str()) == 0;
}
