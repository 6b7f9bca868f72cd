/*
 * Hands the arguments to run_main; its result becomes the exit status.
 */
#include "app.hpp"

int main(int argc, char **argv)
{
    return vrw::run_main(argc, argv);
}
