// Path cleaning, splitting and appending, and the filing constants (all
// built here, in this order, so none depends on another file's
// initialisation).
#include "hxlibs/hxcore/generic/filing/file_path.h"

#include "hxlibs/hxcore/generic/logging/loggable.h"

namespace HXCORE
{
    namespace
    {
        STRING literal(const char* text)
        {
            STRING s;
            s.set(text, -1, COPY_MODE_REFERENCE);
            return s;
        }
    }

    const STRING ROOT_STRING = literal("/");
    const FILE_PATH FILE_PATH::ROOT_PATH;
    const FILE_PATH PARENT_PATH(literal("../"), FILE_PATH::CONTAINER_TYPE_GUESS);
    const char16_t WILDCARD_TYPE[3] = u".*";

    const FILE_NAME FILE_NAME_ANY(literal("*"));
    const FILE_NAME FILE_NAME_UNCHANGED;

    const FILE_TYPE FILE_TYPE_ANY("*");
    const FILE_TYPE FILE_TYPE_ANY_FILE("file");
    const FILE_TYPE FILE_TYPE_CONTAINER("container");
    const FILE_TYPE FILE_TYPE_LOCAL_VOLUME("localvolume");
    const FILE_TYPE FILE_TYPE_NONE(".");
    const FILE_TYPE FILE_TYPE_VOLUME("volume");
    const FILE_TYPE FILE_TYPE_UNCHANGED("unchanged");
    const FILE_TYPE FILE_TYPE_APPLICATION_MAC(".app");
    const FILE_TYPE FILE_TYPE_APPLICATION_WINDOWS(".exe");
    const FILE_TYPE FILE_TYPE_CONFIG(".cfg");
    const FILE_TYPE FILE_TYPE_HTML(".htm");
    const FILE_TYPE FILE_TYPE_LOG(".log");
    const FILE_TYPE FILE_TYPE_RICH_TEXT(".rtf");
    const FILE_TYPE FILE_TYPE_TEMPORARY(".tmp");
    const FILE_TYPE FILE_TYPE_TEXT(".txt");
    const FILE_TYPE FILE_TYPE_XML(".xml");

    FILE_PATH::FILE_PATH() : text(literal("/")) {}

    FILE_PATH::FILE_PATH(const STRING& text, CONTAINER_TYPE kind) : text(text) { clean_path(kind); }

    FILE_PATH::FILE_PATH(const FILE_NAME& name, CONTAINER_TYPE kind) : text(name.as_string()) { clean_path(kind); }

    FILE_PATH::FILE_PATH(const FILE_PATH& path, CONTAINER_TYPE kind) : text(path.text) { clean_path(kind); }

    void FILE_PATH::set_value(const STRING& new_text, CONTAINER_TYPE kind)
    {
        text = new_text;
        clean_path(kind);
    }

    void FILE_PATH::clean_path(CONTAINER_TYPE kind)
    {
        if (text.find_char(0, '\\') != text.get_length())
            text = text.replace_chars('\\', '/');
        const auto last_slash = [&] { return text.find_char_reverse(-1, '/'); };
        const auto last_dot = [&] { return text.find_char_reverse(-1, '.'); };
        switch (kind)
        {
        case CONTAINER_TYPE_FILE:
            if (text.get_last_char() == u'/')
                text = text.delete_last_char();
            if (last_dot() <= last_slash())
                text.append('.');
            break;
        case CONTAINER_TYPE_CONTAINER:
            if (text.get_last_char() != u'/')
                text.append('/');
            break;
        default:
        {
            if (text.get_last_char() == u'/')
                break;
            const int32_t dot = last_dot();
            if (dot > last_slash() && dot != 0)
                break;
            text.append('/');
            break;
        }
        }
    }

    bool FILE_PATH::is_relative() const
    {
        if (text.get_first_char() == u'/')
            return false;
        const int32_t length = text.get_length();
        const int32_t colon = text.find_char(0, ':');
        const int32_t slash = text.find_char(0, '/');
        if (length < 3 || colon == length || slash == length)
            return true;
        return colon >= slash;
    }

    int32_t FILE_PATH::last_component_end() const
    {
        const int32_t length = text.get_length();
        return text.get_last_char() == u'/' ? length - 2 : length - 1;
    }

    STRING FILE_PATH::get_name_and_type() const
    {
        const int32_t end = last_component_end();
        if (end < 0)
            return STRING();
        const int32_t slash = text.find_char_reverse(end, '/');
        return text.get_substring(slash < 0 ? 0 : slash + 1, end);
    }

    FILE_TYPE FILE_PATH::get_type() const
    {
        if (text.get_last_char() == u'/')
            return FILE_TYPE_CONTAINER;
        const STRING name = get_name_and_type();
        const int32_t dot = name.find_char_reverse(-1, '.');
        return dot < 0 ? FILE_TYPE_NONE : FILE_TYPE(name.get_right(dot));
    }

    FILE_NAME FILE_PATH::get_name() const
    {
        const STRING name = get_name_and_type();
        const int32_t dot = name.find_char_reverse(-1, '.');
        if (dot > 0 && text.get_last_char() != u'/')
            return FILE_NAME(name.get_left(dot));
        return FILE_NAME(name);
    }

    FILE_PATH FILE_PATH::get_parent() const
    {
        const int32_t end = last_component_end();
        const int32_t slash = end < 0 ? (text.get_first_char() == u'/' ? 0 : -1) : text.find_char_reverse(end, '/');
        if (slash < 0)
            return FILE_PATH();
        return FILE_PATH(text.get_left(slash + 1), CONTAINER_TYPE_GUESS);
    }

    FILE_PATH FILE_PATH::append_path(const FILE_PATH& other) const
    {
        if (!other.is_relative())
            return FILE_PATH(other.text, CONTAINER_TYPE_GUESS);
        FILE_PATH base(*this, CONTAINER_TYPE_GUESS);
        STRING rest = other.text;
        while (rest.get_char(0) == u'.' && rest.get_char(1) == u'.' && rest.get_char(2) == u'/')
        {
            base = base.get_parent();
            rest = rest.get_right(3);
        }
        return FILE_PATH(base.text.add(rest), CONTAINER_TYPE_GUESS);
    }

    void FILE_PATH::combine_name_and_type(const FILE_NAME& name, const FILE_TYPE& type, STRING& out)
    {
        out = name.as_string();
        if (type == FILE_TYPE_ANY || type == FILE_TYPE_ANY_FILE)
            out.append(WILDCARD_TYPE);
        else if (type != FILE_TYPE_CONTAINER)
            out.append(type.as_string());
    }

    FILE_PATH FILE_PATH::append_name_and_type(const FILE_NAME& name, const FILE_TYPE& type) const
    {
        if (type == FILE_TYPE_CONTAINER)
            return append_path(FILE_PATH(name, CONTAINER_TYPE_CONTAINER));
        STRING item;
        combine_name_and_type(name, type, item);
        return FILE_PATH(text.add(item), CONTAINER_TYPE_GUESS);
    }

    LOGGABLE& operator<<(LOGGABLE& node, const FILE_PATH& path) { return node << "path: " << path.as_string(); }
    LOGGABLE& operator<<(LOGGABLE& node, const FILE_NAME& name) { return node << name.as_string(); }
    LOGGABLE& operator<<(LOGGABLE& node, const FILE_TYPE& type) { return node << type.as_string(); }
}
