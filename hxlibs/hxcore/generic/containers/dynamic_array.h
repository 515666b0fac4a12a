// HXCORE::DYNAMIC_ARRAY: a growable array with the standard vector layout
// (begin, end, end of storage), empty and without storage when constructed.
#pragma once

#include <cstddef>
#include <vector>

namespace HXCORE
{
    // A thin wrapper over std::vector, whose rules apply: growth moves the elements and
    // invalidates iterators, references and data(), and indices are not checked.
    template <class T>
    class DYNAMIC_ARRAY
    {
    public:
        using iterator = typename std::vector<T>::iterator;
        using const_iterator = typename std::vector<T>::const_iterator;

        void append(const T& value) { items.push_back(value); }
        void append(T&& value) { items.push_back(std::move(value)); }

        // Erase one element or the range [first, last); later elements move
        // up in order.
        void erase(size_t index) { items.erase(items.begin() + static_cast<std::ptrdiff_t>(index)); }
        // Needs first <= last <= size(). Erasing (1, 3) from five elements leaves the old 0, 3 and
        // 4; an equal pair erases nothing.
        void erase(size_t first, size_t last)
        {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(first),
                        items.begin() + static_cast<std::ptrdiff_t>(last));
        }
        // Returns the position after the erased element, from which a loop that erases while
        // walking must go on, because its old iterator is no longer valid.
        iterator erase(const_iterator position) { return items.erase(position); }
        iterator erase(const_iterator first, const_iterator last) { return items.erase(first, last); }

        // Destroys the elements but keeps the capacity, so refilling to the same size does not
        // allocate.
        void clear() { items.clear(); }
        void reserve(size_t count) { items.reserve(count); }

        size_t size() const { return items.size(); }
        size_t capacity() const { return items.capacity(); }
        bool empty() const { return items.empty(); }

        T& operator[](size_t index) { return items[index]; }
        const T& operator[](size_t index) const { return items[index]; }
        // Calling this on an empty array is undefined; test empty() first.
        T& back() { return items.back(); }
        const T& back() const { return items.back(); }
        T* data() { return items.data(); }
        const T* data() const { return items.data(); }

        iterator begin() { return items.begin(); }
        iterator end() { return items.end(); }
        const_iterator begin() const { return items.begin(); }
        const_iterator end() const { return items.end(); }

    private:
        std::vector<T> items;
    };
}
