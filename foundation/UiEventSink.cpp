/*
 * The program's sink passes each event's name, and its values as a pointer and a count, to the UI
 * group interface's script handlers. A single static instance serves all callers.
 */
#include "foundation/UiEventSink.h"

namespace {

class CScriptUiEvents final : public IUiEventSink {
public:
    void Fire(const char* name, std::initializer_list<UiEventValue> values) override
    {
        Skarn::CUIGroupInterface::Instance().FireUiEventValues(name, values.begin(),
                                                               static_cast<int>(values.size()));
    }
};

}  // namespace

IUiEventSink& ScriptUiEvents()
{
    static CScriptUiEvents events;
    return events;
}
