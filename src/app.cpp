#include "app.hpp"

namespace vrw {

int run_main(int, char **)
{
    return 0;
}

} // namespace vrw
