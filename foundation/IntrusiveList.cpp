/*
 * Links and unlinks CListNode objects, with m_pOwner deciding membership: a node joins only when
 * it has no owner and leaves only the list that owns it, with m_nCount kept in step.
 */
#include "foundation/IntrusiveList.h"

bool CIntrusiveList::AppendNode(CListNode* node)
{
    if (node == nullptr)
        return false;
    // Appending a node twice is not an error, and the node keeps its place.
    if (node->m_pOwner == this)
        return true;
    if (node->m_pOwner != nullptr)
        return false;
    Lock();
    node->m_pPrev = m_pTail;
    node->m_pNext = nullptr;
    node->m_pOwner = this;
    if (m_pTail != nullptr)
        m_pTail->m_pNext = node;
    else
        m_pHead = node;
    m_pTail = node;
    ++m_nCount;
    Unlock();
    return true;
}

CListNode* CIntrusiveList::RemoveNode(CListNode* node)
{
    if (!Contains(node))
        return nullptr;
    Lock();
    CListNode* next = node->m_pNext;
    if (node->m_pPrev != nullptr)
        node->m_pPrev->m_pNext = next;
    else
        m_pHead = next;
    if (next != nullptr)
        next->m_pPrev = node->m_pPrev;
    else
        m_pTail = node->m_pPrev;
    --m_nCount;
    // Clearing the links and the owner lets the node be appended to any list afterwards.
    node->m_pPrev = nullptr;
    node->m_pNext = nullptr;
    node->m_pOwner = nullptr;
    Unlock();
    return next;
}

CListNode* CIntrusiveList::NextNode(const CListNode* node) const
{
    return Contains(node) ? node->m_pNext : nullptr;
}
