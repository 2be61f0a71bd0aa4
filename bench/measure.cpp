/*
 * Turns raw session figures into Markdown tables, and takes some of those figures from /proc.
 * MeasureSize drives it: it calls the given session function for each contender in rotating order,
 * keeps the results of each round together, and hands all rounds to Summarise, which regroups them
 * into one row per figure. Table and CompareTable then format the rows. Values at the same index
 * in a row's lists come from the same round, and the pair ratios and differences rely on that.
 * ActivityOf, IdleActivity and PeakKiB sample a live process, so they must be called before it
 * exits. ExitLog gathers failures and exit statuses across sessions for the closing report.
 */
#include "measure.h"

#include "Colours.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {

// The list is built on the first call and kept for the life of the process, so the returned
// reference stays valid.
const std::vector<std::pair<std::string, kit::Rgb>>& Walk()
{
    // The tests' walk to black and back without the keys at either end, which change nothing
    // and so have no time to measure.
    static const auto walk = [] {
        std::vector<std::pair<std::string, kit::Rgb>> out;
        kit::Rgb shown = kit::colours::kWhite; // where the first Right steps from
        for (const auto& step : kit::colours::WalkToBlackAndBack())
            if (step.colour != shown) {
                // Keeps a key when its colour differs from the last one kept. A session can then
                // time each step by waiting for the screen to change; a key that changed nothing
                // would give it nothing to wait for.
                out.emplace_back(step.key, step.colour);
                shown = step.colour;
            }
        return out;
    }();
    return walk;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes its own copy, so sorting leaves the caller's values in run order, which the pairing needs.
// An even count averages the middle two: 10, 1, 3, 2 gives 2.5. An empty list gives 0.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The number of decimals is chosen before rounding, so 9.999 prints as "10.00" and 10 as "10.0".
// Negative differences are below 10 and get two decimals: "-12.30".
std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, v < 10 ? "%.2f" : "%.1f", v);
    return buf;
}

// Sums the counters of the threads that exist now; they run from each thread's start, so an
// interval takes two samples, as in IdleActivity. If the process is gone the directory cannot be
// opened, and the result is all zeros instead of an exception.
Activity ActivityOf(pid_t pid)
{
    // schedstat: nanoseconds on a CPU, nanoseconds waiting for one, times put on one.
    Activity a;
    std::error_code ec;
    for (const auto& task :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0, waited = 0;
        long long runs = 0;
        // A thread may end between being listed and being read; it is then left out.
        if (!(in >> ns >> waited >> runs))
            continue;
        a.cpuMs += ns / 1e6;
        a.runs += runs;
        std::string name;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, name);
        // The directory's name is the thread's id. Keying by it, not by the thread's name, keeps
        // threads that share a name apart and lets two samples be matched.
        a.threads[pid_t(std::stol(task.path().filename().string()))] = { name, runs };
    }
    return a;
}

// The kernel keeps this high-water mark, so one reading late in a session covers all of it so far.
// atof skips the blanks after the label and stops at the unit. Returns 0 when the file or the line
// is missing, as after the process has exited.
double PeakKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6);
    return 0;
}

// Blocks the calling thread for the whole window and returns the difference between a sample
// before it and one after.
Activity IdleActivity(pid_t pid, double seconds)
{
    const Activity before = ActivityOf(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Activity after = ActivityOf(pid);
    Activity idle;
    idle.cpuMs = after.cpuMs - before.cpuMs;
    // A thread that ended meanwhile takes its counts with it; one that began brings all of its.
    for (const auto& [tid, thread] : after.threads) {
        const auto was = before.threads.find(tid);
        // A thread with 40 runs before and 43 after counts 3; one that is new counts from 0.
        const long long runs
            = thread.second - (was == before.threads.end() ? 0 : was->second.second);
        if (runs > 0) {
            idle.runs += runs;
            idle.threads[tid] = { thread.first, runs };
        }
    }
    return idle;
}

std::string DescribeRuns(const Activity& a)
{
    std::ostringstream s;
    s << a.runs;
    if (!a.threads.empty()) {
        s << " (";
        const char* sep = "";
        for (const auto& [tid, thread] : a.threads) {
            s << sep << thread.first << " " << thread.second;
            sep = ", ";
        }
        s << ")";
    }
    return s.str();
}

// Session kinds are told apart by what was filled in: without steps just the start is printed, and
// the idle part needs both windows.
std::string Describe(const Figures& f)
{
    std::ostringstream s;
    s << "start " << Number(f.start) << " (CPU " << Number(f.startCpu) << ")";
    if (!f.steps.empty())
        s << ", continue " << Number(f.cont) << ", step " << Number(Median(f.steps)) << ", peak "
          << Number(f.peakKiB / 1024) << " MiB";
    if (f.idleAfterContinue && f.idleAfterWalk)
        s << ", idle wake-ups " << DescribeRuns(*f.idleAfterContinue) << " + "
          << DescribeRuns(*f.idleAfterWalk) << " ("
          << Number(f.idleAfterContinue->cpuMs + f.idleAfterWalk->cpuMs) << " ms CPU)";
    return s.str();
}

// The table

namespace {

    // The dash stays when no ratio can be formed, so the table does not show a misleading 0.
    struct Versus {
        std::string ratio = "–";
        double difference = 0;
    };

    // The median of the pair ratios x/y, and of the pair differences x−y.
    Versus Against(const std::vector<double>& x, const std::vector<double>& y)
    {
        // With x 10, 30 and y 5, 10 the ratios are 2 and 3, giving 2.50, and the differences 5 and
        // 20, giving 12.5. A pair whose y is 0, such as no wake-ups, has no ratio but still counts
        // in the difference. Values beyond the shorter list are ignored.
        std::vector<double> ratios, diffs;
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (y[i] > 0)
                ratios.push_back(x[i] / y[i]);
            diffs.push_back(x[i] - y[i]);
        }
        Versus v;
        if (!ratios.empty()) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.2f", Median(ratios));
            v.ratio = ratio;
        }
        v.difference = Median(diffs);
        return v;
    }

    // The medians shown use the pooled values where there are any, while ratio and difference come
    // from the per-run pairs. The printed ratio therefore need not equal the quotient of the two
    // medians beside it. The order of cells must match the header in Table.
    std::string TableLine(const std::string& size, const Row& row, bool second)
    {
        const Versus b = Against(row.a, row.b);
        std::ostringstream s;
        s << "| " << size << " | " << row.figure << " | "
          << Number(Median(row.pooledA.empty() ? row.a : row.pooledA)) << " | "
          << Number(Median(row.pooledB.empty() ? row.b : row.pooledB)) << " | ";
        if (second) {
            const Versus c = Against(row.a, row.c);
            s << Number(Median(row.pooledC.empty() ? row.c : row.pooledC)) << " | " << b.ratio
              << " | " << c.ratio << " | " << Number(b.difference) << " | " << Number(c.difference);
        } else {
            s << b.ratio << " | " << Number(b.difference);
        }
        s << " | " << row.a.size() << " |";
        return s.str();
    }

} // namespace

// Each inner list is one round, indexed by contender in a fixed order: program, reference, then
// the second reference if there is one.
SizeRows Summarise(const std::string& size, const std::vector<std::vector<Figures>>& runs,
    const std::vector<std::vector<Figures>>& starts, const Options& options)
{
    Row start { "start, ms" }, startCpu { "start, CPU time of it, ms" };
    Row cont { "continue, ms" }, step { "step, ms" };
    Row peak { "peak memory, MiB" };
    // The length becomes part of the row's label, and CompareTable matches rows by label, so both
    // platforms' rows must come from the same setting.
    const std::string idle = Number(options.idleSeconds) + " s";
    Row wakeContinue { "wake-ups in " + idle + " idle after Continue" };
    Row wakeWalk { "wake-ups in " + idle + " idle after the walk" };
    Row idleCpu { "CPU time in both idle windows, ms" };
    // The k-th contender's values of a row: the program's, the reference's, the second's.
    const auto values = [](Row& r, std::size_t k) -> std::vector<double>& {
        return k == 0 ? r.a : k == 1 ? r.b : r.c;
    };
    const auto pooled = [](Row& r, std::size_t k) -> std::vector<double>& {
        return k == 0 ? r.pooledA : k == 1 ? r.pooledB : r.pooledC;
    };
    const auto addStart = [&](const std::vector<Figures>& round) {
        for (std::size_t k = 0; k < round.size(); ++k) {
            values(start, k).push_back(round[k].start);
            values(startCpu, k).push_back(round[k].startCpu);
        }
    };
    for (const auto& round : runs) {
        addStart(round);
        if (options.startOnly)
            continue;
        // A round's idle figures are used if all its contenders have both windows. Taking some of
        // them would shift the lists against each other and pair values from different rounds.
        bool idleMeasured = true;
        for (const Figures& f : round)
            idleMeasured = idleMeasured && f.idleAfterContinue && f.idleAfterWalk;
        for (std::size_t k = 0; k < round.size(); ++k) {
            const Figures& f = round[k];
            values(cont, k).push_back(f.cont);
            // One median per run keeps this list as long as the others, one value per round, for
            // the pairing.
            values(step, k).push_back(Median(f.steps));
            // The table's step medians are over every step of every run.
            pooled(step, k).insert(pooled(step, k).end(), f.steps.begin(), f.steps.end());
            values(peak, k).push_back(f.peakKiB / 1024);
            if (idleMeasured) {
                values(wakeContinue, k).push_back(double(f.idleAfterContinue->runs));
                values(wakeWalk, k).push_back(double(f.idleAfterWalk->runs));
                values(idleCpu, k).push_back(f.idleAfterContinue->cpuMs + f.idleAfterWalk->cpuMs);
            }
        }
    }
    // The extra starts lengthen the two start rows alone: 7 runs and 15 starts give them 22
    // values, while continue, step and peak have 7. The runs column shows this row by row.
    for (const auto& round : starts)
        addStart(round);
    SizeRows out { size, { start, startCpu } };
    if (options.startOnly)
        return out;
    for (Row* r : { &cont, &step, &peak })
        out.rows.push_back(*r);
    // Without any idle measurement the three rows are left out, since the median of an empty list
    // would print as 0.
    if (!wakeContinue.a.empty())
        for (Row* r : { &wakeContinue, &wakeWalk, &idleCpu })
            out.rows.push_back(*r);
    return out;
}

std::string Table(const std::string& a, const std::string& b, const std::vector<SizeRows>& sizes,
    const std::string& c)
{
    const bool second = !c.empty();
    std::ostringstream s;
    s << "| monitor | figure | " << a << " | " << b << " | ";
    if (second)
        s << c << " | " << a << "/" << b << " | " << a << "/" << c << " | " << a << "−" << b
          << " | " << a << "−" << c << " | runs |\n"
          << "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|\n";
    else
        s << a << "/" << b << " | " << a << "−" << b << " | runs |\n"
          << "|---|---|--:|--:|--:|--:|--:|\n";
    for (const SizeRows& size : sizes)
        for (const Row& row : size.rows)
            s << TableLine(size.size, row, second) << "\n";
    return s.str();
}

// Matches sizes and figures that appear in both tables and drops the rest. Only the first
// contender's values are used. The ratio is the second median over the first, not a median of pair
// ratios, because sessions of the two platforms were not run in pairs.
std::string CompareTable(const std::string& a, const std::string& b,
    const std::vector<SizeRows>& first, const std::vector<SizeRows>& second)
{
    std::ostringstream s;
    s << "| monitor | figure | " << a << " | " << b << " | " << b << "/" << a << " |\n"
      << "|---|---|--:|--:|--:|\n";
    for (const SizeRows& one : first)
        for (const SizeRows& other : second) {
            if (one.size != other.size)
                continue;
            for (const Row& r : one.rows)
                for (const Row& o : other.rows) {
                    if (r.figure != o.figure)
                        continue;
                    const double x = Median(r.pooledA.empty() ? r.a : r.pooledA);
                    const double y = Median(o.pooledA.empty() ? o.a : o.pooledA);
                    char ratio[32] = "–";
                    if (x > 0)
                        std::snprintf(ratio, sizeof ratio, "%.2f", y / x);
                    s << "| " << one.size << " | " << r.figure << " | " << Number(x) << " | "
                      << Number(y) << " | " << ratio << " |\n";
                }
        }
    return s.str();
}

// A start-only session counts towards the total, but its status is ignored: the program is killed
// after its start rather than closed with Escape.
void ExitLog::Count(const std::string& who, const Figures& f, bool startOnly)
{
    ++sessions_[who];
    if (!startOnly && f.exitStatus != 0)
        ++bad_[who][f.exitStatus];
}

void ExitLog::Failed(const std::string& who, const std::string& what)
{
    // Keeps the error's first line so that it fits the report's one-line form; without a line
    // break find gives npos and substr keeps it all.
    failed_[who].push_back(what.substr(0, what.find('\n')));
}

Figures WithRetry(ExitLog& exits, const std::string& who, const std::function<Figures()>& run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        std::cerr << "deadpixels-bench: a session failed and is run again: " << e.what()
                  << std::endl;
        exits.Failed(who, e.what());
    }
    // Outside the try block, so a second failure passes to the caller. The first attempt's figures
    // are lost with its exception, and no partial session gets into the medians.
    return run();
}

// Each message starts with a blank line, making it a paragraph of its own in the Markdown. The
// lookup with at() finds its name because Count adds to sessions_ before it touches bad_.
std::string ExitLog::Report() const
{
    std::ostringstream s;
    for (const auto& [who, errors] : failed_)
        for (const std::string& error : errors)
            s << "\n" << who << ": a session failed and was run again: " << error << "\n";
    for (const auto& [who, statuses] : bad_)
        for (const auto& [status, n] : statuses)
            s << "\n"
              << who << ": " << n << " of " << sessions_.at(who) << " sessions ended with status "
              << status << " instead of 0 after Escape.\n";
    return s.str();
}

SizeRows MeasureSize(const std::string& platform, const std::string& size, const Options& o,
    const Contender& program, const Contender& reference,
    const std::function<Figures(const Contender&, const SessionPlan&)>& session,
    const Contender* second)
{
    std::vector<const Contender*> contenders { &program, &reference };
    if (second)
        contenders.push_back(second);
    const std::size_t n = contenders.size();
    // The warm-up uses the default plan, a full session without idle windows or picture, and drops
    // its figures.
    for (const Contender* who : contenders)
        session(*who, {});

    // One session of each contender, in the order of round i: each goes first in turn, so that a
    // drift in the machine's load hits all of them alike.
    const auto round = [&](int i, const std::function<SessionPlan(const Contender&)>& plan) {
        std::vector<Figures> figures(n);
        for (std::size_t j = 0; j < n; ++j) {
            // Two contenders swap places every round; three turn around.
            const std::size_t k = (std::size_t(i) + j) % n;
            figures[k] = session(*contenders[k], plan(*contenders[k]));
        }
        return figures;
    };

    std::vector<std::vector<Figures>> runs;
    for (int i = 0; i < o.runs; ++i) {
        auto figures = round(i, [&](const Contender& who) {
            SessionPlan p;
            // Idle windows are long and fixed in length, so they are measured in the first round
            // alone, for all contenders alike; the idle rows thus hold one value each.
            p.measureIdle = i == 0 && o.idleSeconds > 0;
            if (i == 0 && !o.pictures.empty()) {
                std::string name = platform;
                for (char& ch : name)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                // Platform, size and contender are all in the name, so that pictures from one run
                // do not overwrite each other as long as the contenders' names differ.
                p.picture = o.pictures + "/" + name + "-" + size + "-" + who.name + ".png";
            }
            return p;
        });
        std::cerr << platform << " " << size << " run " << i + 1 << "/" << o.runs << ":";
        for (std::size_t k = 0; k < n; ++k)
            std::cerr << (k ? "; " : " ") << contenders[k]->name << " " << Describe(figures[k]);
        std::cerr << std::endl;
        runs.push_back(std::move(figures));
    }
    // More starts, alone: the start is the noisiest figure.
    std::vector<std::vector<Figures>> starts;
    SessionPlan startOnly;
    startOnly.startOnly = true;
    // With --start-only the rounds above already supply the start figures, so none are added. The
    // count restarts at 0, and with it the turn-taking.
    for (int i = 0; i < (o.startOnly ? 0 : o.startRuns); ++i)
        starts.push_back(round(i, [&](const Contender&) { return startOnly; }));
    return Summarise(size, runs, starts, o);
}

} // namespace bench
