// The game list's view side (IGameListSink), a member of the log-on window. The lobby's
// visible lists are script UI, so the tree draws nothing; it keeps each game's online count
// equal to the sum of its rooms and hands activated nodes to the plaza actions.
#pragma once

#include "lobby/gamelist/GameListData.h"

// What runs when the user activates a node of the game list.
class IPlazaAction {
public:
    virtual void RunPlazaAction(CGameListNode* node) = 0;

protected:
    ~IPlazaAction() = default;
};

class CGameListTree : public IGameListSink {
public:
    // `action` (may be null) runs for activated nodes.
    void Initialize(IPlazaAction* action) { m_pPlazaAction = action; }

    // A node was activated (chosen) by the user.
    void ActivateItem(CGameListNode* node);

    // The server's switch that asks for every type to be shown open (main 72, sub 105).
    void SetExpandAll(bool expand) { m_bExpandAll = expand; }
    bool IsExpandAll() const { return m_bExpandAll; }

    // IGameListSink. An update of a room sets its game's online count to the sum of the
    // counts of the rooms directly under the game (rooms under a station are left out).
    bool IsItemShown(const CGameListNode* node) override;
    void OnItemUpdate(CGameListNode* node) override;
    void OnItemInsert(CGameListNode* node) override;

private:
    IPlazaAction* m_pPlazaAction = nullptr;
    bool m_bExpandAll = false;
};
