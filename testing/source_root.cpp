// The checkout's root folder and the build folder, compiled in as
// definitions. Tests cannot take
// it from __FILE__: the compiler cache rewrites paths inside the checkout
// relative to the build folder (so that another clone reuses its results),
// which leaves __FILE__ relative to a folder the tests do not run in. Only
// this file carries the absolute paths, so only it misses the cache in
// another clone.
#include "testing/test_support.h"

#include <unistd.h>
#include <vector>

namespace hx_testing
{
    const std::string& source_root()
    {
        static const std::string root = HX_SOURCE_DIR;
        return root;
    }

    const std::string& python()
    {
        static const std::string program =
            HX_PYTHON[0] == '/' && access(HX_PYTHON, X_OK) == 0 ? std::string(HX_PYTHON) : std::string("python3");
        return program;
    }

    std::string source_file(const std::string& compiled_name)
    {
        if (compiled_name.empty() || compiled_name[0] == '/')
            return compiled_name;
        // The build folder, then the name's parts, with "." and ".." taken
        // off as they come: the build folder's own path names no links.
        std::vector<std::string> parts;
        const std::string joined = std::string(HX_BUILD_DIR) + "/" + compiled_name;
        for (size_t begin = 0; begin <= joined.size();)
        {
            size_t end = joined.find('/', begin);
            if (end == std::string::npos)
                end = joined.size();
            const std::string part = joined.substr(begin, end - begin);
            if (part == "..")
            {
                if (!parts.empty())
                    parts.pop_back();
            }
            else if (!part.empty() && part != ".")
                parts.push_back(part);
            begin = end + 1;
        }
        std::string path;
        for (const std::string& part : parts)
            path += "/" + part;
        return path.empty() ? "/" : path;
    }
}
