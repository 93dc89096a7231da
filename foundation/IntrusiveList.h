// An intrusive doubly linked list: the node lives inside each listed object, and every
// operation first checks that the node belongs to this list, so a node of another list
// (or of none) is never relinked by mistake.
#pragma once

#include <cstdint>

class CIntrusiveList;

// Listed objects derive from CListNode, so a node and its object convert to each other.
class CListNode {
public:
    CListNode() = default;
    CListNode(const CListNode&) = delete;
    CListNode& operator=(const CListNode&) = delete;

    CListNode* m_pPrev = nullptr;
    CListNode* m_pNext = nullptr;
    CIntrusiveList* m_pOwner = nullptr;
};

class CIntrusiveList {
public:
    CIntrusiveList() = default;
    CIntrusiveList(const CIntrusiveList&) = delete;
    CIntrusiveList& operator=(const CIntrusiveList&) = delete;

    // Hooks around every change; they do nothing and report success.
    bool Lock() { return true; }
    bool Unlock() { return true; }

    // Links the node after the tail; a node already in this list stays where it is.
    // False for a null node or one that belongs to another list.
    bool AppendNode(CListNode* node);
    // Unlinks the node and returns its former next node; null when the node is not in
    // this list.
    CListNode* RemoveNode(CListNode* node);
    CListNode* HeadNode() const { return m_pHead; }
    CListNode* TailNode() const { return m_pTail; }
    // The node after `node`; null when `node` is null or not in this list.
    CListNode* NextNode(const CListNode* node) const;
    bool Contains(const CListNode* node) const { return node != nullptr && node->m_pOwner == this; }
    std::uint32_t GetCount() const { return m_nCount; }

private:
    CListNode* m_pHead = nullptr;
    CListNode* m_pTail = nullptr;
    std::uint32_t m_nCount = 0;
};

// The typed face of the list for objects of class T (derived from CListNode).
template <class T>
class TIntrusiveList : public CIntrusiveList {
public:
    bool Append(T* object) { return AppendNode(object); }
    // Removes the object; returns the object after it, or null.
    T* Remove(T* object) { return ObjectOf(RemoveNode(object)); }
    T* GetHead() const { return ObjectOf(HeadNode()); }
    T* GetNext(const T* object) const { return ObjectOf(NextNode(object)); }

private:
    static T* ObjectOf(CListNode* node) { return static_cast<T*>(node); }
};
