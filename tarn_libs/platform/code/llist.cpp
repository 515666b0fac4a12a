// LLIST and PTRLLIST.
#include "tarn_libs/platform/code/llist.h"

#include "hxlibs/hxcore/generic/memory/memory.h"

// Implements a doubly linked list whose nodes each hold their own copy of an element, and a
// variant whose elements are pointers. link and unlink_and_delete do the chaining for both, while
// PTRLLIST overrides the steps that must read the pointer inside the copy. Removal runs the
// callback while the copy is still readable, then deletes the node. Walks share the one cursor,
// current, so nested walks of a list disturb each other.
LISTNODE::LISTNODE(const void* element, int16_t size)
{
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 0;
    data = HXCORE::MEMORY_LIBC::allocate(bytes);
    if (bytes)
        HXCORE::MEMORY_LIBC::copy(data, element, bytes);
}

LISTNODE::~LISTNODE()
{
    HXCORE::MEMORY_LIBC::free(data);
}

LLIST::~LLIST()
{
    clear();
}

void* LLIST::get_info_inc() const
{
    if (!current)
        return nullptr;
    void* data = current->data;
    // Moved on before returning, so the caller may remove the element just returned and the walk
    // still goes on from the next node.
    current = current->next;
    return data;
}

void* LLIST::get_info_dec() const
{
    if (!current)
        return nullptr;
    void* data = current->data;
    current = current->prev;
    return data;
}

void LLIST::link(LISTNODE* node)
{
    if (!head)
    {
        head = tail = node;
    }
    else if (current)
    {
        // current stays put, so successive adds keep their order: A, C with current at C becomes
        // A, B, C, and a further add lands between B and C.
        node->next = current;
        node->prev = current->prev;
        if (current->prev)
            current->prev->next = node;
        else
            head = node;
        current->prev = node;
    }
    else
    {
        node->prev = tail;
        tail->next = node;
        tail = node;
    }
    ++count;
}

void LLIST::unlink_and_delete(LISTNODE* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    if (current == node)
        current = nullptr;
    // Runs when the node is out of the chain, but before count drops and the data is freed.
    call_remove_node_callback(node);
    --count;
    delete node;
}

bool LLIST::add_node(void* element, int16_t size)
{
    if (size < 0)
        return false;
    link(new LISTNODE(element, size));
    return true;
}

bool LLIST::remove_node(void* data)
{
    for (LISTNODE* node = head; node; node = node->next)
        if (node->data == data)
        {
            unlink_and_delete(node);
            return true;
        }
    return false;
}

void LLIST::call_remove_node_callback(LISTNODE* node)
{
    if (remove_callback)
        remove_callback(node->data, node);
}

void LLIST::clear()
{
    LISTNODE* node = head;
    while (node)
    {
        // Saved first because node is deleted below. head, tail and count keep their old values
        // during the callbacks, so a callback must not use the list.
        LISTNODE* next = node->next;
        call_remove_node_callback(node);
        delete node;
        node = next;
    }
    count = 0;
    head = tail = current = nullptr;
}

PTRLLIST::~PTRLLIST()
{
    // Empties the list, so the clear() in ~LLIST finds no nodes left.
    clear();
}

namespace
{
    void* stored_pointer(const LISTNODE* node)
    {
        return *static_cast<void* const*>(node->data);
    }
}

void* PTRLLIST::get_info_inc() const
{
    if (!current)
        return nullptr;
    void* pointer = stored_pointer(current);
    current = current->next;
    return pointer;
}

void* PTRLLIST::get_info_dec() const
{
    if (!current)
        return nullptr;
    void* pointer = stored_pointer(current);
    current = current->prev;
    return pointer;
}

bool PTRLLIST::remove_node(void* pointer)
{
    for (LISTNODE* node = head; node; node = node->next)
        if (stored_pointer(node) == pointer)
        {
            unlink_and_delete(node);
            return true;
        }
    return false;
}

bool PTRLLIST::add_node(void* pointer, int16_t)
{
    // &pointer is the address of the parameter, so the node copies the pointer's own bytes, 8 on a
    // 64-bit build, and not what it points to.
    link(new LISTNODE(&pointer, static_cast<int16_t>(sizeof pointer)));
    return true;
}

void PTRLLIST::call_remove_node_callback(LISTNODE* node)
{
    if (node->data && remove_callback)
        remove_callback(stored_pointer(node), node->data);
}
