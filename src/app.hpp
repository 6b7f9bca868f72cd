#pragma once

#include <exception>
#include <string>

namespace vrw {

// The program: parses the command line, runs one command from the current directory, prints its lines or its
// error, and returns the exit status (0 success, 1 command failure, 2 usage error). An exception that reaches
// it is printed as one line on standard error (`exception_message`), with exit status 1.
int run_main(int argc, char **argv);

// The line printed for an exception that reached `run_main`: "Out of memory" for std::bad_alloc, the message
// of any other std::exception, "Unknown error" for anything else.
std::string exception_message(const std::exception_ptr &error);

} // namespace vrw
