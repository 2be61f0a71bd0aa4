#include "WineBackend.h"

#include <algorithm>
#include <iostream>

namespace wine {

using behaviour::CloseBy;
using behaviour::Key;
using behaviour::Modifier;

namespace {

    constexpr long kNormalState = 1;
    constexpr long kIconicState = 3;

    // The centre of the frame's minimise button at 96 DPI, measured under Wine 8: from the
    // outer frame's right edge leftwards, and from its top down.
    constexpr int kMinimiseFromRight = 51;
    constexpr int kMinimiseFromTop = 12;

    bool HasState(const XConnection& x, WindowId w, const char* state)
    {
        const auto st = x.NetWmState(w);
        return std::find(st.begin(), st.end(), state) != st.end();
    }

    // One picture of _NET_WM_ICON (width, height, then ARGB pixels): its size, and how many of
    // its pixels are white, dark and orange, the icon's ground, monitor and leaf.
    struct IconPicture {
        long width = 0, height = 0;
        int white = 0, dark = 0, orange = 0;
    };

    std::vector<IconPicture> IconPictures(const std::vector<long>& data)
    {
        std::vector<IconPicture> out;
        std::size_t at = 0;
        while (at + 2 <= data.size()) {
            IconPicture p { data[at], data[at + 1] };
            const std::size_t n = std::size_t(p.width * p.height);
            if (p.width <= 0 || p.height <= 0 || at + 2 + n > data.size())
                break;
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned long v = static_cast<unsigned long>(data[at + 2 + i]);
                const int a = int(v >> 24 & 0xff), r = int(v >> 16 & 0xff), g = int(v >> 8 & 0xff),
                          b = int(v & 0xff);
                if (a < 128)
                    continue;
                p.white += r > 230 && g > 230 && b > 230;
                p.dark += r < 80 && g < 80 && b < 80;
                p.orange += r > 200 && g > 80 && g < 200 && b < 90;
            }
            out.push_back(p);
            at += 2 + n;
        }
        return out;
    }

} // namespace

void WineBackend::Run(const behaviour::Behaviour& behaviour, XServerOptions options, Ways ways)
{
    options_ = std::move(options);
    ways_ = ways;
    behaviour.run(*this);
}

bool WineBackend::Start()
{
    WineSession::Start(options_);
    if (HasFatalFailure())
        return false;
    const WindowId w = Instruction();
    if (!WaitActive(w, [this] { return DescribeWindows(); })) {
        std::cout << WhereTheFocusStops() << "\n";
        return false;
    }
    if (!WaitFrameStill(w, [this] { return DescribeWindows(); }))
        return false;
    // Wine draws the frame itself: the X window is the outer frame, and the window manager
    // neither frames it nor declares a frame around it.
    EXPECT_FALSE(Framed(w)) << "the window manager framed the instruction window; "
                            << DescribeWindows();
    EXPECT_FALSE(IsFullScreen(X(), w));
    ExpectTheOwnerCarriesTheEntry();
    // These two only: no test screen yet, and nothing else the frame's settling has shown.
    std::vector<WindowId> shown = ViewableWindows();
    std::sort(shown.begin(), shown.end());
    std::vector<WindowId> two { w, Owner() };
    std::sort(two.begin(), two.end());
    EXPECT_EQ(shown, two) << "windows other than the instruction window and its owner; "
                          << DescribeWindows();
    // The desktop's panels show, so that a test screen over them shows it covers them.
    return PanelsShow() && !HasFailure();
}

void WineBackend::ExpectTheOwnerCarriesTheEntry() const
{
    const WindowId w = Instruction();
    ASSERT_NE(Owner(), 0u) << "no owner window; " << DescribeWindows();
    EXPECT_EQ(X().CardinalProperty(w, "WM_TRANSIENT_FOR"), std::vector<long> { long(Owner()) })
        << "the instruction window is not owned by the application's window";
    EXPECT_FALSE(HasState(X(), Owner(), "_NET_WM_STATE_SKIP_TASKBAR"))
        << "the owner window is kept out of the task bar";
    EXPECT_TRUE(HasState(X(), w, "_NET_WM_STATE_SKIP_TASKBAR"))
        << "the instruction window would get a task bar entry of its own, without a title";

    // The icon, as the task bar and Alt+Tab draw it: the sizes Windows asks for, each the
    // program's picture (white ground, dark monitor, orange leaf).
    const auto pictures = IconPictures(X().CardinalProperty(Owner(), "_NET_WM_ICON"));
    ASSERT_FALSE(pictures.empty()) << "no _NET_WM_ICON on the owner window";
    bool big = false, small = false;
    for (const auto& p : pictures) {
        big = big || (p.width == 32 && p.height == 32);
        small = small || (p.width == 16 && p.height == 16);
        const long n = p.width * p.height;
        EXPECT_GT(p.white, n / 6) << "icon " << p.width << "x" << p.height;
        EXPECT_GT(p.dark, n / 10) << "icon " << p.width << "x" << p.height;
        EXPECT_GT(p.orange, 0) << "icon " << p.width << "x" << p.height << " has no leaf";
    }
    EXPECT_TRUE(big && small) << "the icon lacks 32x32 or 16x16";
}

Rect WineBackend::ButtonInClientArea() const
{
    // Wine has no X window for the button either: this is where the clicks aim
    // (WineSession::ButtonOnScreen), so a button that is not there fails the click's behaviour.
    const Rect client = ClientOnScreen();
    const Rect button = ButtonOnScreen();
    return { button.x - client.x, button.y - client.y, button.width, button.height };
}

std::string WineBackend::ProgramName() const
{
    // The task bar lists the owner, the application's window, under its name.
    return X().TextProperty(Owner(), "_NET_WM_NAME").value_or("(none)");
}

std::vector<WindowId> WineBackend::OtherShownWindows() const
{
    std::vector<WindowId> out;
    for (WindowId w : ViewableWindows())
        if (w != screen_ && w != Owner() && X().WmState(w) != kIconicState)
            out.push_back(w);
    return out;
}

std::vector<std::uint32_t> WineBackend::Pixels(const Rect& area)
{
    return SettledPixels(area);
}

bool WineBackend::Minimise()
{
    const WindowId w = Instruction();
    if (ways_.minimise == MinimiseBy::WindowManager) {
        X().Iconify(w);
    } else {
        const Rect f = X().FrameGeometry(w);
        X().Click(f.x + f.width - kMinimiseFromRight, f.y + kMinimiseFromTop);
    }
    // Nothing of the program is left on the screen, its owner included, and its task bar entry
    // is minimised: the window manager holds the owner iconic, not merely unmapped.
    if (!WaitUntil([&] { return ViewableWindows().empty(); })) {
        ADD_FAILURE() << "the program still shows a window after the minimise; "
                      << DescribeWindows();
        return false;
    }
    if (!WaitUntil([&] { return X().WmState(Owner()) == kIconicState; })) {
        ADD_FAILURE() << "the owner window is not iconic (WM_STATE " << X().WmState(Owner())
                      << "): the task bar entry would not show the program minimised; "
                      << DescribeWindows();
        return false;
    }
    return true;
}

void WineBackend::ActivateTaskBarEntry()
{
    X().ActivateWindow(ways_.activate == ActivateBy::Owner ? Owner() : Instruction());
}

bool WineBackend::WaitInstructionBack()
{
    const WindowId w = Instruction();
    if (!WaitUntil([&] { return X().Viewable(w); })) {
        ADD_FAILURE() << "the instruction window did not come back; " << DescribeWindows();
        return false;
    }
    if (!WaitActive(w, [this] { return DescribeWindows(); })
        || !WaitFrameStill(w, [this] { return DescribeWindows(); }))
        return false;
    EXPECT_EQ(X().WmState(Owner()), kNormalState)
        << "the owner window stays iconic; " << DescribeWindows();
    return true;
}

void WineBackend::PressContinueOnce(ContinueBy how)
{
    // Start, WaitInstructionBack and MoveInstructionTo have seen the window focused and still.
    PressContinue(how, false);
}

::testing::AssertionResult WineBackend::AfterRefusedClose() const
{
    // The refused close leaves the keys with the test screen.
    if (screen_ && X().FocusedWindow() != screen_)
        return ::testing::AssertionFailure()
            << "the test screen lost the keyboard focus; " << DescribeWindows();
    return ::testing::AssertionSuccess();
}

} // namespace wine
