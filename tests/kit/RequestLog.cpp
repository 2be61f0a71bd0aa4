// kit::RequestLog: a RECORD context on two connections of its own, one to control it and one
// that the server streams the recorded requests to.

#include "RequestLog.h"

#include "Process.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kit {

RequestLog::RequestLog(const std::string& displayName)
{
    control_ = XOpenDisplay(displayName.c_str());
    data_ = XOpenDisplay(displayName.c_str());
    int major = 0, minor = 0;
    if (!control_ || !data_ || !XRecordQueryVersion(control_, &major, &minor)) {
        if (control_)
            XCloseDisplay(control_);
        if (data_)
            XCloseDisplay(data_);
        throw std::runtime_error("no RECORD extension on " + displayName);
    }
    XRecordRange* range = XRecordAllocRange();
    // X_MapSubwindows lies between these two opcodes (8, 9, 10), so the server sends it too, and
    // the callback has to compare the opcode again.
    range->core_requests.first = X_MapWindow;
    range->core_requests.last = X_UnmapWindow;
    XID clients = XRecordAllClients; // the client list of the context
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    // The context must exist on the server before the other connection names it.
    XSync(control_, False);

    const XRecordInterceptProc intercept = [](XPointer closure, XRecordInterceptData* d) {
        auto* self = reinterpret_cast<RequestLog*>(closure);
        if (d->category == XRecordStartOfData)
            self->started_ = true;
        // data_len counts units of 4 bytes, so 2 means the 8 bytes of a whole request: opcode, a
        // pad byte, the length, then the window at byte 4.
        if (d->category == XRecordFromClient && d->data && d->data_len >= 2) {
            const std::uint8_t op = d->data[0];
            std::uint32_t window = 0;
            std::memcpy(&window, d->data + 4, 4);
            if (op == X_MapWindow || op == X_UnmapWindow)
                self->requests_.push_back({ op == X_MapWindow, window, d->id_base });
        }
        XRecordFreeData(d);
    };
    if (!XRecordEnableContextAsync(data_, context_, intercept, reinterpret_cast<XPointer>(this)))
        throw std::runtime_error("cannot enable recording");
    // Requests made before the server's start-of-data message would go unrecorded, so the
    // constructor returns only after it has arrived.
    const bool started = WaitUntil([&] {
        XRecordProcessReplies(data_);
        return started_;
    });
    if (!started)
        throw std::runtime_error("recording did not start");
}

RequestLog::~RequestLog()
{
    // Goes through the control connection, since the data connection is taken up by the recording
    // until the context is disabled.
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    XRecordFreeContext(control_, context_);
    XSync(control_, False);
    XCloseDisplay(data_);
    XCloseDisplay(control_);
}

const std::vector<RequestLog::Request>& RequestLog::Requests()
{
    // Handles what has already arrived and does not wait for more; a test that expects a request
    // has to poll. The returned reference is to the live list, which later calls extend.
    XRecordProcessReplies(data_);
    return requests_;
}

} // namespace kit
