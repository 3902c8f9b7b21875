#pragma once
// The search request every search sends, and the reboot check sends to one
// device at a time: the 60-byte event message as it goes on the wire.

#include <string>

std::string search_request();
