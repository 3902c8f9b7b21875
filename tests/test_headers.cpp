// The unit the test programs' shared precompiled headers are made with
// (tests/CMakeLists.txt); it has nothing of its own.
