// Handing web addresses to the desktop.
#include "tarn_libs/platform/code/platform.h"

#include "host/process.h"

#include <cstring>
#include <string>

void open_url_in_default_browser(const char* url)
{
    if (!url)
        return;
    // Only web addresses reach the browser opener: anything else (another
    // scheme, or a text that xdg-open would read as an option) becomes an
    // http address.
    const bool web = std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
    const std::string text = web ? url : std::string("http://") + url;
    if (text.size() >= 2048)
        return;  // a cut address would open the wrong page
    host::SPAWN_REQUEST request;
    request.program = "xdg-open";
    request.search_path = true;
    request.argv = {"xdg-open", text};
    request.new_session = true;
    host::reap_in_background(host::spawn_process(request));
}

void open_file_with_default_app(const char*)
{
}
