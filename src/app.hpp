#pragma once

namespace vrw {

// The program: parses the command line, runs one command from the current directory, prints its lines or its
// error, and returns the exit status (0 success, 1 command failure, 2 usage error).
int run_main(int argc, char **argv);

} // namespace vrw
