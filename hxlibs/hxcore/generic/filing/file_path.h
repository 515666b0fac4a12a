// The filing layer's names for things: FILE_PATH (a whole path; '/'
// separates, a trailing '/' marks a container, a file without type ends
// in '.'), FILE_NAME (an item's name without its type) and FILE_TYPE (an
// interned type: an extension with its dot, or a kind such as
// "container"). Paths and names compare without case, types with case.
//
// The constants below are built by this library's own static
// initialisers, in one file, before main runs.
#pragma once

#include "hxlibs/hxcore/generic/strings/string.h"
#include "hxlibs/hxcore/generic/strings/symbol.h"

namespace HXCORE
{
    class LOGGABLE;

    class FILE_NAME
    {
    public:
        FILE_NAME() = default;
        explicit FILE_NAME(const STRING& text) : text(text) {}

        const STRING& as_string() const { return text; }

        friend bool operator==(const FILE_NAME& a, const FILE_NAME& b)
        {
            return &a == &b || a.text.compare(b.text, CASE_INSENSITIVE) == 0;
        }
        friend bool operator!=(const FILE_NAME& a, const FILE_NAME& b) { return !(a == b); }

    private:
        STRING text;
    };

    class FILE_TYPE
    {
    public:
        FILE_TYPE() = default;
        explicit FILE_TYPE(const char* text) : symbol(text) {}
        explicit FILE_TYPE(const STRING& text) : symbol(text) {}
        explicit FILE_TYPE(const SYMBOL& symbol) : symbol(symbol) {}

        const STRING& as_string() const { return symbol; }
        const SYMBOL& as_symbol() const { return symbol; }

        friend bool operator==(const FILE_TYPE& a, const FILE_TYPE& b) { return a.symbol == b.symbol; }
        friend bool operator!=(const FILE_TYPE& a, const FILE_TYPE& b) { return !(a == b); }

    private:
        SYMBOL symbol;
    };

    class FILE_PATH
    {
    public:
        // What the cleaner is told the text names; any other value guesses.
        enum CONTAINER_TYPE : int32_t
        {
            CONTAINER_TYPE_GUESS = 0,
            CONTAINER_TYPE_FILE = 1,
            CONTAINER_TYPE_CONTAINER = 2,
        };

        static const FILE_PATH ROOT_PATH;

        // The root "/".
        FILE_PATH();
        explicit FILE_PATH(const STRING& text, CONTAINER_TYPE kind = CONTAINER_TYPE_GUESS);
        explicit FILE_PATH(const FILE_NAME& name, CONTAINER_TYPE kind = CONTAINER_TYPE_GUESS);
        // Re-cleans an existing path (to make a file path a container path).
        FILE_PATH(const FILE_PATH& path, CONTAINER_TYPE kind);
        FILE_PATH(const FILE_PATH&) = default;
        // Copies the text as it is.
        FILE_PATH& operator=(const FILE_PATH&) = default;

        void set_value(const STRING& text, CONTAINER_TYPE kind = CONTAINER_TYPE_GUESS);
        // '\' becomes '/'; FILE drops one trailing '/' and ends a name
        // without type in '.'; CONTAINER ends the text in '/'; GUESS makes
        // it a file exactly when its last component holds a dot that is not
        // the text's first character.
        void clean_path(CONTAINER_TYPE kind);

        const STRING& as_string() const { return text; }
        bool is_valid() const { return !text.is_empty(); }
        bool is_container() const { return text.get_last_char() == u'/'; }
        bool is_file() const { return !is_container(); }
        bool is_root() const { return text.equals("/"); }
        // Neither absolute ("/...") nor drive-like ("C:/...").
        bool is_relative() const;

        // The last component with its type, without a trailing '/'.
        STRING get_name_and_type() const;
        FILE_NAME get_name() const;
        FILE_TYPE get_type() const;
        // The containing folder; "/" for the root and for a text without '/'.
        FILE_PATH get_parent() const;
        // other appended; an absolute or drive-like other replaces this
        // path, and only leading "../" steps of other are resolved.
        FILE_PATH append_path(const FILE_PATH& other) const;
        // The path of a child of this container. A CONTAINER-type name may
        // itself climb with "../": callers passing outside names must reject
        // '/' and ".." in them first.
        FILE_PATH append_name_and_type(const FILE_NAME& name, const FILE_TYPE& type) const;
        // The item text of a name and a type: ".*" for the wildcard types,
        // nothing for a container, else the type's text.
        static void combine_name_and_type(const FILE_NAME& name, const FILE_TYPE& type, STRING& out);

        friend bool operator==(const FILE_PATH& a, const FILE_PATH& b)
        {
            return a.text.compare(b.text, CASE_INSENSITIVE) == 0;
        }
        friend bool operator!=(const FILE_PATH& a, const FILE_PATH& b) { return !(a == b); }

    private:
        // The last position of the last component (before a trailing '/').
        int32_t last_component_end() const;

        STRING text;
    };

    extern const FILE_NAME FILE_NAME_ANY;        // "*"
    extern const FILE_NAME FILE_NAME_UNCHANGED;  // empty: keep the current name

    extern const FILE_TYPE FILE_TYPE_ANY;        // "*": files and containers
    extern const FILE_TYPE FILE_TYPE_ANY_FILE;   // "file": files only
    extern const FILE_TYPE FILE_TYPE_CONTAINER;  // "container"
    extern const FILE_TYPE FILE_TYPE_LOCAL_VOLUME;
    extern const FILE_TYPE FILE_TYPE_NONE;  // ".": a file without extension
    extern const FILE_TYPE FILE_TYPE_VOLUME;
    extern const FILE_TYPE FILE_TYPE_UNCHANGED;  // keep the current type
    extern const FILE_TYPE FILE_TYPE_APPLICATION_MAC;
    extern const FILE_TYPE FILE_TYPE_APPLICATION_WINDOWS;
    extern const FILE_TYPE FILE_TYPE_CONFIG;
    extern const FILE_TYPE FILE_TYPE_HTML;
    extern const FILE_TYPE FILE_TYPE_LOG;
    extern const FILE_TYPE FILE_TYPE_RICH_TEXT;
    extern const FILE_TYPE FILE_TYPE_TEMPORARY;
    extern const FILE_TYPE FILE_TYPE_TEXT;
    extern const FILE_TYPE FILE_TYPE_XML;

    // Log output: "path: " and the path's text; a name's text; a type's
    // text.
    LOGGABLE& operator<<(LOGGABLE& node, const FILE_PATH& path);
    LOGGABLE& operator<<(LOGGABLE& node, const FILE_NAME& name);
    LOGGABLE& operator<<(LOGGABLE& node, const FILE_TYPE& type);

    extern const STRING ROOT_STRING;      // "/"
    extern const FILE_PATH PARENT_PATH;   // "../"
    extern const char16_t WILDCARD_TYPE[3];  // ".*"
}
