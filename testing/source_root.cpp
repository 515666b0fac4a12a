// The checkout's root folder, compiled in as a definition. Tests cannot take
// it from __FILE__: the compiler cache rewrites paths inside the checkout
// relative to the build folder (so that another clone reuses its results),
// which leaves __FILE__ relative to a folder the tests do not run in. Only
// this file carries the absolute path, so only it misses the cache in
// another clone.
#include "testing/test_support.h"

namespace hx_testing
{
    const std::string& source_root()
    {
        static const std::string root = HX_SOURCE_DIR;
        return root;
    }
}
