// LLIST: a doubly linked list whose nodes own a copy of each element, with
// a built-in cursor (current); PTRLLIST: the list of pointers built on it.
// Used by one thread at a time.
//
// Walk: set current to head (or tail) and call get_info_inc (or
// get_info_dec) until it returns null.
#pragma once

#include <cstdint>

class LISTNODE
{
public:
    // Copies size bytes of element into storage of the node's own.
    LISTNODE(const void* element, int16_t size);
    ~LISTNODE();
    LISTNODE(const LISTNODE&) = delete;
    LISTNODE& operator=(const LISTNODE&) = delete;

    void* data;
    LISTNODE* next = nullptr;  // towards the tail
    LISTNODE* prev = nullptr;  // towards the head
};

class LLIST
{
public:
    // LLIST: (the node's copy, the LISTNODE*). PTRLLIST: (the stored
    // pointer, the address of its copy).
    using REMOVE_CALLBACK = void (*)(void* data, void* node);

    LLIST() = default;
    virtual ~LLIST();
    LLIST(const LLIST&) = delete;
    LLIST& operator=(const LLIST&) = delete;

    // The data at current, then current moves on; null when current is null.
    virtual void* get_info_inc() const;
    virtual void* get_info_dec() const;
    // Removes the node whose copy is at data (what get_info_inc returned);
    // when it was current, current becomes null. False when none matches.
    virtual bool remove_node(void* data);
    // A node with a copy of size bytes of element, before current when it
    // is set, else at the tail. False for a negative size.
    virtual bool add_node(void* element, int16_t size);
    virtual void call_remove_node_callback(LISTNODE* node);

    // Every node from the head through the remove callback, then deleted.
    void clear();

    int32_t count = 0;
    LISTNODE* head = nullptr;
    LISTNODE* tail = nullptr;
    mutable LISTNODE* current = nullptr;
    REMOVE_CALLBACK remove_callback = nullptr;

protected:
    void link(LISTNODE* node);
    void unlink_and_delete(LISTNODE* node);
};

class PTRLLIST : public LLIST
{
public:
    PTRLLIST() = default;
    // Clears as a PTRLLIST, so a remove callback sees stored pointers here
    // as everywhere else.
    ~PTRLLIST() override;

    // The stored pointer at current (null at the end), moving as in LLIST.
    void* get_info_inc() const override;
    void* get_info_dec() const override;
    // Removes the first node, from the head, that holds pointer.
    bool remove_node(void* pointer) override;
    // Stores the pointer itself (the whole pointer); size is ignored.
    bool add_node(void* pointer, int16_t size = 0) override;
    void call_remove_node_callback(LISTNODE* node) override;
};
