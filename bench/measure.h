#pragma once

// What the driver measures and how it sums it up: one session's figures, the options both
// platforms' runs share, what /proc says about a process, a private session bus, and the table.

#include "Geometry.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

using kit::Rgb;

// One program measured: the program itself or a reference.
struct Contender {
    std::string name;
    std::string path;
    std::map<std::string, std::string> env;
    Rgb background; // the instruction window's background once painted
};

struct Options {
    int runs = 7; // full sessions
    int startRuns = 15; // start-only sessions on top, for the start's figures
    std::vector<std::pair<int, int>> sizes { { 1920, 1080 }, { 3840, 2160 }, { 7680, 4320 } };
    double idleSeconds = 3; // each of the two idle windows, in the first run of each size
    bool startOnly = false;
    bool bus = true; // a private session bus per desktop, as a desktop session has one
    bool x11 = true;
    bool wayland = true;
    std::string pictures; // where to keep a picture of each instruction window, if anywhere
    Contender program { "deadpixels", "", {}, { 239, 239, 239 } };
    Contender reference { "reference", "", {}, { 239, 239, 239 } };
    // A second reference measured in the same sessions, where a platform has one (Windows): the
    // ratio against the first should not hang on how plain that one happens to be.
    std::optional<Contender> secondReference;
    std::string waylandReference;
};

// The scheduler's view of a process, summed over its threads.
struct Activity {
    double cpuMs = 0; // time on a CPU, to the nanosecond
    long long runs = 0; // times a thread was put on a CPU: after a wake-up, or a preemption
    std::map<pid_t, std::pair<std::string, long long>> threads; // id: name, runs
};

// One start-to-exit session's figures, in milliseconds and KiB.
struct Figures {
    double start = 0;
    double startCpu = 0; // the program's CPU time by then, all threads
    double cont = 0;
    std::vector<double> steps;
    double peakKiB = 0;
    // On the idle test screen, right after Continue (a timer left by the show would fire
    // there) and after the walk.
    std::optional<Activity> idleAfterContinue, idleAfterWalk;
    int exitStatus = 0; // after Escape; 128 + the signal if one ended it, -1 if it went on
};

// What a walk of Right x5 then Left x5 from the opening screen shows after each key.
const std::vector<std::pair<std::string, kit::Rgb>>& Walk();

double Ms(Clock::duration d);
double Median(std::vector<double> v);
std::string Number(double v);

Activity ActivityOf(pid_t pid);
double PeakKiB(pid_t pid); // VmHWM
// Sleeps for the idle window and says what the process did meanwhile; threads lists only those
// that ran.
Activity IdleActivity(pid_t pid, double seconds);
// "2 (main 1, QXcbEventQueue 1)": the runs and the threads they were on.
std::string DescribeRuns(const Activity& a);

// "Every figure of every session" in one line, for the progress log.
std::string Describe(const Figures& f);

// One figure of the contenders, one value per run: medians, the median of pair ratios and of
// pair differences. pooledA and pooledB, when given, replace the medians of the runs' values.
// c and pooledC are the second reference's, where there is one.
struct Row {
    explicit Row(std::string name)
        : figure(std::move(name))
    {
    }

    std::string figure;
    std::vector<double> a, b, c;
    std::vector<double> pooledA, pooledB, pooledC;
};

// The rows of one monitor size, from the sessions' figures: each run's program, reference and,
// where there is one, second reference.
struct SizeRows {
    std::string size;
    std::vector<Row> rows;
};
// starts: sessions that measured the start alone, for the start's rows only.
SizeRows Summarise(const std::string& size, const std::vector<std::vector<Figures>>& runs,
    const std::vector<std::vector<Figures>>& starts, const Options& options);

// A Markdown table of the contenders over all sizes; c names the second reference's columns,
// which are left out when it is empty.
std::string Table(const std::string& a, const std::string& b, const std::vector<SizeRows>& sizes,
    const std::string& c = "");
// The median of row A in one table against the same figure in another: the program on two
// platforms.
std::string CompareTable(const std::string& a, const std::string& b,
    const std::vector<SizeRows>& first, const std::vector<SizeRows>& second);

// Sessions per contender, and those that did not end with status 0, by status: for the lines
// under the table.
class ExitLog {
public:
    void Count(const std::string& who, const Figures& f, bool startOnly);
    // A session that failed and was run again; what: its error.
    void Failed(const std::string& who, const std::string& what);
    std::string Report() const;

private:
    std::map<std::string, int> sessions_;
    std::map<std::string, std::map<int, int>> bad_;
    std::map<std::string, std::vector<std::string>> failed_;
};

// What one session measures besides its start and what it keeps.
struct SessionPlan {
    bool startOnly = false;
    bool measureIdle = false;
    std::string picture; // where to keep the instruction window once painted, if anywhere
};

// The sessions of one monitor size on one platform ("X11", "Wayland"): one untimed session of
// each contender first (the page cache and the font caches warm up), then options.runs rounds
// of one session each, taking turns at going first, so that a drift in the machine's load hits
// all of them, then the starts alone. second, when given, is a second reference in the same
// rounds. session runs one session of a contender.
SizeRows MeasureSize(const std::string& platform, const std::string& size, const Options& options,
    const Contender& program, const Contender& reference,
    const std::function<Figures(const Contender&, const SessionPlan&)>& session,
    const Contender* second = nullptr);

// Runs a session; one that fails is reported on stderr, logged and run once more: on a shared
// machine one failure in a few hundred sessions should not lose a run. A second failure in a row
// ends the run.
Figures WithRetry(ExitLog& exits, const std::string& who, const std::function<Figures()>& run);

} // namespace bench
