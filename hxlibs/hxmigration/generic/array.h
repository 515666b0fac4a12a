// A growable array over one standard vector, whose elements are read
// directly; set() stores at any non-negative index, filling the gap with
// default elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HXMIGRATION
{
    // INDEX was the original's 32-bit long in every instance.
    template <class T, class INDEX = int32_t>
    class ARRAY
    {
    public:
        std::vector<T> elements;

        size_t size() const { return elements.size(); }
        T& operator[](size_t i) { return elements[i]; }
        const T& operator[](size_t i) const { return elements[i]; }

        // A negative index is refused: it would otherwise turn into a huge
        // unsigned size.
        void set(const T& value, INDEX index)
        {
            if (index < 0)
                return;
            const size_t at = static_cast<size_t>(index);
            if (elements.size() <= at)
                elements.resize(at + 1);
            elements[at] = value;
        }
    };
}
