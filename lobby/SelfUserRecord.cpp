#include "lobby/SelfUserRecord.h"

// Hands out one process-wide record, built empty on first call.
SelfUserRecord& GetSelfUserRecord()
{
    static SelfUserRecord record;
    return record;
}
