// The module's one export: creates a client socket for the asked interface and version.
#include "platform/zeltor/ClientSocketImpl.h"

extern "C" __attribute__((visibility("default"))) void* CreateClientSocket(const GUID* iid,
                                                                          std::uint32_t version)
{
    try {
        if (iid == nullptr) return nullptr;
        auto* socket = new Zeltor::CClientSocket();
        void* answer = socket->QueryInterface(iid, version);
        if (answer == nullptr) delete socket;
        return answer;
    } catch (...) {
        return nullptr;
    }
}
