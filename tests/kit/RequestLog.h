#pragma once

// The map and unmap requests of every client of an X server, as the server carries them out
// (kit::RequestLog), through the RECORD extension: the order of two windows' maps, which no
// window property keeps.

#include "XConnection.h"

#include <string>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace kit {

// Records, through the RECORD extension, every MapWindow and UnmapWindow request any client
// makes, in the order the server carries them out.
class RequestLog {
public:
    struct Request {
        bool map; // MapWindow; false: UnmapWindow
        WindowId window;
        unsigned long client; // the client's resource base
    };

    explicit RequestLog(const std::string& displayName);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // The requests recorded so far.
    const std::vector<Request>& Requests();

private:
    _XDisplay* control_ = nullptr;
    _XDisplay* data_ = nullptr;
    unsigned long context_ = 0;
    bool started_ = false;
    std::vector<Request> requests_;
};

} // namespace kit
