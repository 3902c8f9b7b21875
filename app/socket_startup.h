#pragma once
// Whether the program can use sockets at all: a socket can be created.

bool sockets_available();
