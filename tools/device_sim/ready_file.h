#pragma once
// Tells whoever started the device which ports it really listens on (they may have
// asked for port 0): "upgrade_port=N\ndiscovery_port=N\n", written to a temporary
// file and renamed, so a reader never sees half of it.

#include <string>

bool write_ready_file(const std::string& path, int upgrade_port, int discovery_port);
