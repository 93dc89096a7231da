/*
 * Acts as the list's sink: a node counts as shown only with a nonzero view handle, inserts do
 * nothing, and a room update recounts its game.
 */
#include "lobby/gamelist/GameListTree.h"

void CGameListTree::ActivateItem(CGameListNode* node)
{
    if (node != nullptr && m_pPlazaAction != nullptr)
        m_pPlazaAction->RunPlazaAction(node);
}

bool CGameListTree::IsItemShown(const CGameListNode* node)
{
    return node != nullptr && node->GetViewHandle() != 0;
}

void CGameListTree::OnItemUpdate(CGameListNode* node)
{
    if (node == nullptr || node->GetNodeKind() != ItemGenre_Server)
        return;
    CGameListKindItem* kind = static_cast<CGameListServerItem*>(node)->GetKindItem();
    if (kind == nullptr)
        return;
    std::uint32_t total = 0;
    // Only the game's direct children are walked, until GetChild gives null; rooms of 120 and 80
    // users give 200.
    for (int i = 0; CGameListNode* child = kind->GetChild(i); ++i) {
        if (child->GetNodeKind() == ItemGenre_Server)
            total += static_cast<CGameListServerItem*>(child)->GetServerInfo().dwOnLineCount;
    }
    kind->SetOnLineCount(total);
}

void CGameListTree::OnItemInsert(CGameListNode* /*node*/)
{
}
