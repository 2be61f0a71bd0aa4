/*
 * Copies pixels out of a running Wayland compositor into the program's own images, using the
 * wlr-screencopy protocol and shared memory. The constructor connects and binds the three globals,
 * and each later call to Copy asks for one frame of the first output. The frame's events arrive
 * through a table of plain functions that fill a CopyJob on Copy's stack, while DispatchUntil
 * pumps the connection until that job is ready, has failed or has run out of time. Handlers run
 * only inside the dispatch calls, so the job needs no lock.
 */
#include "wlclient.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace bench {

namespace {

    // A file in memory of this size, for the pixels.
    int MemoryFile(std::size_t bytes)
    {
        const int fd = memfd_create("deadpixels-bench", MFD_CLOEXEC);
        // A new memfd is empty; it must get its size before it is mapped, because touching pages
        // past its end raises SIGBUS.
        if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
            throw std::runtime_error("no shared memory");
        return fd;
    }

    // One copy of a region: the buffer the compositor asks for, then ready or failed.
    struct CopyJob {
        wl_shm* shm = nullptr;
        bool afterChange = false;
        std::uint32_t format = 0, width = 0, height = 0, stride = 0;
        // Set by the first shared memory offer; it keeps later offers from replacing the sizes and
        // tells FrameBufferDone that there is something to copy into.
        bool bufferKnown = false;
        bool yInvert = false;
        wl_buffer* buffer = nullptr;
        void* pixels = nullptr;
        std::size_t bytes = 0;
        bool ready = false, failed = false;
        Clock::time_point shown;
    };

    // Runs once the offer is complete. The sizes must be the compositor's own, as it refuses a
    // buffer that does not match them. The stride may exceed width * 4, so the size is stride
    // times height: 4096 * 10 gives 40960 bytes.
    void StartCopy(CopyJob& job, zwlr_screencopy_frame_v1* frame)
    {
        job.bytes = std::size_t(job.stride) * job.height;
        const int fd = MemoryFile(job.bytes);
        job.pixels = mmap(nullptr, job.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        wl_shm_pool* pool = wl_shm_create_pool(job.shm, fd, int(job.bytes));
        job.buffer = wl_shm_pool_create_buffer(
            pool, 0, int(job.width), int(job.height), int(job.stride), job.format);
        // The buffer keeps the pool's memory alive and the mapping outlives its descriptor, so
        // both can go before the copy has happened.
        wl_shm_pool_destroy(pool);
        close(fd);
        if (job.afterChange)
            zwlr_screencopy_frame_v1_copy_with_damage(frame, job.buffer);
        else
            zwlr_screencopy_frame_v1_copy(frame, job.buffer);
    }

    // From version 3 on, this only records the offer, and FrameBufferDone starts the copy after
    // the last one.
    void FrameBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
        std::uint32_t width, std::uint32_t height, std::uint32_t stride)
    {
        auto& job = *static_cast<CopyJob*>(data);
        if (job.bufferKnown)
            return;
        job.bufferKnown = true;
        job.format = format;
        job.width = width;
        job.height = height;
        job.stride = stride;
        // Before version 3 no buffer_done follows: the one offer is all there is.
        if (zwlr_screencopy_frame_v1_get_version(frame) < 3)
            StartCopy(job, frame);
    }

    void FrameFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
    {
        static_cast<CopyJob*>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    }

    // The seconds come in two 32-bit halves, widened before the shift, since shifting a 32-bit
    // value by 32 is undefined. Halves 0 and 5 with 250000000 ns make 5.25 s.
    void FrameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secHi, std::uint32_t secLo,
        std::uint32_t nsec)
    {
        auto& job = *static_cast<CopyJob*>(data);
        // The compositor's clock is CLOCK_MONOTONIC, as steady_clock's is.
        const auto since = std::chrono::seconds((std::uint64_t(secHi) << 32) | secLo)
            + std::chrono::nanoseconds(nsec);
        job.shown = Clock::time_point(std::chrono::duration_cast<Clock::duration>(since));
        job.ready = true;
    }

    void FrameFailed(void* data, zwlr_screencopy_frame_v1*)
    {
        static_cast<CopyJob*>(data)->failed = true;
    }

    // Unused, but libwayland aborts on an event whose handler is null, so the slot must be filled.
    void FrameDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
        std::uint32_t)
    {
    }

    void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
    {
    }

    void FrameBufferDone(void* data, zwlr_screencopy_frame_v1* frame)
    {
        auto& job = *static_cast<CopyJob*>(data);
        if (!job.bufferKnown) {
            job.failed = true;
            return;
        }
        StartCopy(job, frame);
    }

    // The entries must stand in the protocol's event order, because libwayland picks the handler
    // by the event's number.
    const zwlr_screencopy_frame_v1_listener kFrameListener { FrameBuffer, FrameFlags, FrameReady,
        FrameFailed, FrameDamage, FrameDmabuf, FrameBufferDone };

    // Goes through memcpy because p is a plain byte pointer. The value 0x00112233 gives 0x11,
    // 0x22, 0x33 by default and the reverse for the two BGR formats.
    kit::Rgb PixelOf(std::uint32_t format, const unsigned char* p)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, p, 4);
        switch (format) {
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            return { std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16) };
        default: // XRGB8888, ARGB8888
            return { std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v) };
        }
    }

} // namespace

struct WaylandClient::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;

    // Dispatches events until done holds, for at most timeout; false if the time ran out.
    bool DispatchUntil(const std::function<bool()>& done, kit::Duration timeout)
    {
        const auto end = Clock::now() + timeout;
        while (!done()) {
            // prepare_read refuses while events are still queued, so those are dispatched first.
            // Once it succeeds, every path must read or cancel.
            while (wl_display_prepare_read(display) != 0)
                wl_display_dispatch_pending(display);
            wl_display_flush(display);
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            // Whole milliseconds only: 0.9 ms left counts as none. The condition is asked again
            // because the dispatch above may just have met it.
            if (left.count() <= 0) {
                wl_display_cancel_read(display);
                return done();
            }
            pollfd p { wl_display_get_fd(display), POLLIN, 0 };
            if (poll(&p, 1, int(left.count())) > 0)
                wl_display_read_events(display);
            else
                wl_display_cancel_read(display);
            if (wl_display_dispatch_pending(display) < 0)
                throw std::runtime_error("the Wayland connection broke");
        }
        return true;
    }
};

namespace {

    // Binds at the lower of the two versions: an offer of 1 stays 1, an offer of 4 becomes 3, so
    // no event arrives that the listener table lacks. Only the first output is kept.
    void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
        std::uint32_t version)
    {
        auto& s = *static_cast<WaylandClient::State*>(data);
        const auto bind = [&](const wl_interface* type, std::uint32_t want) {
            return wl_registry_bind(registry, name, type, std::min(version, want));
        };
        if (std::strcmp(interface, wl_shm_interface.name) == 0)
            s.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        else if (std::strcmp(interface, wl_output_interface.name) == 0 && !s.output)
            s.output = static_cast<wl_output*>(bind(&wl_output_interface, 1));
        else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
            s.screencopy = static_cast<zwlr_screencopy_manager_v1*>(
                bind(&zwlr_screencopy_manager_v1_interface, 3));
    }

    void GlobalRemoved(void*, wl_registry*, std::uint32_t) { }

    const wl_registry_listener kRegistryListener { Global, GlobalRemoved };

} // namespace

WaylandClient::WaylandClient(const std::string& socket)
    : s_(std::make_unique<State>())
{
    s_->display = wl_display_connect(socket.c_str());
    if (!s_->display)
        throw std::runtime_error("cannot connect to " + socket);
    s_->registry = wl_display_get_registry(s_->display);
    wl_registry_add_listener(s_->registry, &kRegistryListener, s_.get());
    // The globals are announced before this round trip ends, so the check below sees all of them.
    wl_display_roundtrip(s_->display);
    if (!s_->shm || !s_->output || !s_->screencopy)
        throw std::runtime_error(
            "the compositor lacks wl_shm, wl_output or zwlr_screencopy_manager_v1");
}

WaylandClient::~WaylandClient()
{
    if (s_->display)
        wl_display_disconnect(s_->display);
}

std::optional<Frame> WaylandClient::Copy(
    const kit::Rect& r, bool afterChange, kit::Duration timeout)
{
    CopyJob job;
    job.shm = s_->shm;
    job.afterChange = afterChange;
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
        s_->screencopy, 0, s_->output, r.x, r.y, r.width, r.height);
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &job);
    wl_display_flush(s_->display);
    s_->DispatchUntil([&] { return job.ready || job.failed; }, timeout);
    // Must come before the job goes out of scope: after a timeout, a late event would otherwise
    // write into a dead stack object.
    zwlr_screencopy_frame_v1_destroy(frame);

    std::optional<Frame> out;
    if (job.ready && job.pixels) {
        Frame f;
        f.shown = job.shown;
        // Sized by the offer rather than by r, as a scaled output can deliver more pixels than the
        // region's logical size.
        f.image = kit::Image(int(job.width), int(job.height));
        const auto* bytes = static_cast<const unsigned char*>(job.pixels);
        for (std::uint32_t y = 0; y < job.height; ++y) {
            // An inverted copy has its bottom row first: with height 3, y 0 reads row 2.
            const std::uint32_t row = job.yInvert ? job.height - 1 - y : y;
            for (std::uint32_t x = 0; x < job.width; ++x)
                f.image.Set(int(x), int(y),
                    PixelOf(job.format, bytes + std::size_t(row) * job.stride + x * 4));
        }
        out = std::move(f);
    }
    if (job.buffer)
        wl_buffer_destroy(job.buffer);
    if (job.pixels)
        munmap(job.pixels, job.bytes);
    return out;
}

} // namespace bench
