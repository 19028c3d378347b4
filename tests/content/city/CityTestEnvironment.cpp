// Every game the tests start (in this process or as a child) builds the small city, so a test
// that loads the gameplay scene stays quick. A size set by whoever runs the tests is kept.
#include <cstdlib>

namespace {
const bool kSmallCity = [] {
    setenv("KODRAVA_CITY_SIZE", "600", 0);
    return true;
}();
}  // namespace
