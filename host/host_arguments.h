#pragma once

#include <string>
#include <vector>

// The arguments the application is started with: the program's own, without the program name,
// in order, as UTF-8. An argument that is not valid UTF-8 becomes an empty text in its place, so
// that the ones after it keep their positions.
std::vector<std::string> entryArguments(int argc, const char *const *argv);
