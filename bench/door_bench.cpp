// The door's own figures on this machine, each beside a baseline measured in the same run: CPU
// while a caller idles at the main menu, the time from a key to the first byte of its answer,
// the time from start to the first byte, peak memory, the bytes of the machine screen, and idle
// CPU and key-to-byte with the sysop's monitor attached.
// Prints one markdown table for the README; a figure is a measurement here, never a test.
//
// Usage: door_bench VPOKER_BINARY [--idle-seconds=N] [--keys=N] [--starts=N]
// (bench/run.sh builds and runs it; `door_bench --tick-loop` is the bare-loop baseline it starts.)
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <poll.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using test_support::DoorProcess;
using test_support::DoorRun;
using test_support::LineKind;
using test_support::ScratchDirectory;
using Clock = std::chrono::steady_clock;

// What the door must reach on this machine.
constexpr double IDLE_CPU_GOAL_PERCENT = 0.05;
constexpr double LATENCY_GOAL_RATIO = 2.0;
constexpr double START_GOAL_MS = 5.0;
constexpr double MEMORY_GOAL_MIB = 4.0;

// The idle figure needs the real pace: the door wakes once per tick of its clock.
constexpr const char* REAL_CLOCK_SCALE = "1";
// A clock this fast runs the intro and title by in a fraction of a second.
constexpr const char* FAST_CLOCK_SCALE = "100";
// Intro (5 s) and title (10 s) at the real pace, with room to spare.
constexpr int MENU_PATIENCE_REAL_MS = 30000;
constexpr int MENU_PATIENCE_FAST_MS = 10000;
constexpr int ANSWER_PATIENCE_MS = 2000;
// A screen's bytes are all written at once; this long without more means it is complete.
constexpr int SCREEN_QUIET_MS = 300;
// An answer to one key leaves the door in one or two writes straight after each other.
constexpr int ANSWER_QUIET_MS = 5;
constexpr int WARM_UP_KEYS = 10;

// One tick of the PC timer that the door keeps: 65536 / 1193182 s.
constexpr std::int64_t TICK_NS = 54'925'000;
// Run as a child, the bench program itself is the floor of a design that wakes on every tick.
constexpr std::string_view TICK_LOOP_MODE = "--tick-loop";

// The machine's cabinet fills rows 1 to 23, one byte a cell.
constexpr std::size_t MACHINE_CELLS = 23 * 80;
constexpr std::string_view CLEAR_SEQUENCE = "\x1b[2J";
constexpr std::string_view LEAVING_COLOUR = "\x1b[0;40m";
// The last piece of every menu of the machine.
constexpr std::string_view MENU_END = "}uit";
constexpr std::string_view HOLD_MENU_START = "Hold Cards - {";

struct Options {
    std::string door_binary;
    int idle_seconds = 20;
    int keys = 200;
    int starts = 30;
};

// ---- Small helpers ----

void complain(const std::string& text)
{
    std::fprintf(stderr, "door_bench: %s\n", text.c_str());
}

double milliseconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The value below which `fraction` of the sorted samples lie (nearest rank).
double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(samples.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, samples.size());
    return samples[rank - 1];
}

double median(const std::vector<double>& samples)
{
    return percentile(samples, 0.5);
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string read_whole_file(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// ---- What /proc says about a process ----

struct ProcessSample {
    Clock::time_point taken_at;
    std::int64_t cpu_ns = -1; // time on a CPU, from schedstat (nanoseconds)
    // utime + stime, in clock ticks: too coarse for an idle process (10 ms on most kernels), so
    // only used where the kernel keeps no schedstat.
    std::int64_t cpu_ticks = -1;
    // Each one is a sleep the process woke from.
    std::int64_t voluntary_switches = -1;
    std::int64_t peak_resident_kib = -1; // VmHWM
};

std::int64_t status_field(const std::string& status, std::string_view name)
{
    const std::size_t position = status.find(std::string(name) + ":");
    if (position == std::string::npos)
        return -1;
    return std::strtoll(status.c_str() + position + name.size() + 1, nullptr, 10);
}

std::optional<ProcessSample> sample_process(pid_t pid)
{
    ProcessSample sample;
    sample.taken_at = Clock::now();
    const std::string prefix = "/proc/" + std::to_string(pid) + "/";
    const std::string stat = read_whole_file(prefix + "stat");
    const std::string status = read_whole_file(prefix + "status");
    if (stat.empty() || status.empty())
        return std::nullopt;
    // The command name may hold spaces; the fields count from the parenthesis that closes it.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(name_end + 2));
    std::vector<std::string> values { std::istream_iterator<std::string>(fields), {} };
    // Field 3 (state) is values[0]; utime and stime are fields 14 and 15.
    if (values.size() < 13)
        return std::nullopt;
    sample.cpu_ticks = std::stoll(values[11]) + std::stoll(values[12]);
    const std::string schedstat = read_whole_file(prefix + "schedstat");
    if (!schedstat.empty())
        sample.cpu_ns = std::strtoll(schedstat.c_str(), nullptr, 10);
    sample.voluntary_switches = status_field(status, "voluntary_ctxt_switches");
    sample.peak_resident_kib = status_field(status, "VmHWM");
    return sample;
}

struct IdleFigures {
    double cpu_percent = 0; // of one core
    double wake_ups_per_second = 0;
};

IdleFigures idle_between(const ProcessSample& before, const ProcessSample& after)
{
    const double window_s = std::chrono::duration<double>(after.taken_at - before.taken_at).count();
    IdleFigures figures;
    if (before.cpu_ns >= 0 && after.cpu_ns >= 0) {
        figures.cpu_percent = 100.0 * static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9 / window_s;
    } else {
        const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
        figures.cpu_percent
            = 100.0 * static_cast<double>(after.cpu_ticks - before.cpu_ticks) / ticks_per_second / window_s;
    }
    figures.wake_ups_per_second
        = static_cast<double>(after.voluntary_switches - before.voluntary_switches) / window_s;
    return figures;
}

// ---- The door's directory and runs ----

// A data directory as a BBS sets it up for a telnet caller, with DOOR.SYS line 20 saying
// whether the caller's terminal shows colour ("GR") or not ("NG").
bool prepare_door_directory(const ScratchDirectory& directory, std::string_view graphics)
{
    if (directory.path().empty() || !test_support::copy_example(directory, "door.cfg")
        || !test_support::copy_example(directory, "remote/DOOR.SYS", "DOOR.SYS"))
        return false;
    std::string drop_file = directory.read_file("DOOR.SYS").value_or("");
    const std::size_t line = drop_file.find("\r\nGR\r\n");
    if (line == std::string::npos) {
        complain("examples/remote/DOOR.SYS has no GR on its graphics line");
        return false;
    }
    drop_file.replace(line + 2, 2, graphics);
    return directory.write_file("DOOR.SYS", drop_file);
}

DoorRun door_run(const Options& options, const ScratchDirectory& directory, const char* clock_scale)
{
    DoorRun run;
    run.program = options.door_binary;
    run.arguments = { "door.cfg" };
    run.environment = { { "VPOKER_CLOCK_SCALE", clock_scale } };
    run.working_directory = directory.path();
    run.line = LineKind::socket_pair;
    return run;
}

DoorRun baseline_run(std::vector<std::string> command)
{
    DoorRun run;
    run.program = command.front();
    run.arguments.assign(command.begin() + 1, command.end());
    run.line = LineKind::socket_pair;
    return run;
}

// The least a program that wakes on every timer tick can cost: it polls its line with a time-out
// to the next tick, as the door's event loop does, and does nothing else until the line closes.
int run_tick_loop()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::int64_t next_tick_ns
        = (std::int64_t { now.tv_sec } * 1'000'000'000 + now.tv_nsec) / TICK_NS * TICK_NS;
    for (;;) {
        next_tick_ns += TICK_NS;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::int64_t wait_ns = std::max<std::int64_t>(
            0, next_tick_ns - (std::int64_t { now.tv_sec } * 1'000'000'000 + now.tv_nsec));
        const timespec timeout { static_cast<time_t>(wait_ns / 1'000'000'000),
            static_cast<long>(wait_ns % 1'000'000'000) };
        pollfd line { STDIN_FILENO, POLLIN | POLLRDHUP, 0 };
        if (ppoll(&line, 1, &timeout, nullptr) > 0) {
            char bytes[256];
            if ((line.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0
                || read(STDIN_FILENO, bytes, sizeof bytes) <= 0)
                return 0;
        }
    }
}

std::string own_program()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

bool started(const DoorProcess& process, std::string_view what)
{
    if (!process.started())
        complain(std::string(what) + " did not start: " + process.start_error());
    return process.started();
}

bool reach(DoorProcess& door, std::string_view text, int timeout_ms, std::string_view where)
{
    const ::testing::AssertionResult found = door.read_until(text, timeout_ms);
    if (!found)
        complain(std::string(where) + ": " + found.message());
    return static_cast<bool>(found);
}

// Reads until the door has drawn its main menu and gone quiet; the bytes so far.
std::optional<std::string> reach_main_menu(DoorProcess& door, int timeout_ms)
{
    if (!reach(door, MENU_END, timeout_ms, "the main menu"))
        return std::nullopt;
    door.read_until_quiet(SCREEN_QUIET_MS, timeout_ms);
    return door.received();
}

// Ends a session as a caller who drops the line; the door saves and leaves at once.
void hang_up(DoorProcess& door)
{
    door.close_line();
    door.wait_exit(5000);
}

// ---- 1, 2 and 4: a session at the real pace, beside cat ----

struct KeyLatencies {
    std::vector<double> door_ms;
    std::vector<double> echo_ms;
};

struct RealPaceFigures {
    IdleFigures door_idle;
    IdleFigures cat_idle;
    IdleFigures tick_loop_idle;
    double idle_window_s = 0;
    KeyLatencies latencies;
    std::int64_t door_peak_kib = -1;
    std::int64_t cat_peak_kib = -1;
};

// One key to the process and the time until the first byte of its answer comes back; the rest
// of the answer is read before the next key goes.
std::optional<double> time_one_key(DoorProcess& process, char key)
{
    const Clock::time_point sent_at = Clock::now();
    if (!process.send(std::string_view(&key, 1)))
        return std::nullopt;
    const std::string first = process.read_available(ANSWER_PATIENCE_MS);
    const Clock::time_point answered_at = Clock::now();
    if (first.empty())
        return std::nullopt;
    process.read_until_quiet(ANSWER_QUIET_MS, ANSWER_PATIENCE_MS);
    return milliseconds_between(sent_at, answered_at);
}

// From the main menu to the holding state: P to the betting menu, a coin, the deal. There the
// keys 1 to 5 turn the HOLD buttons on and off, each answered at once and never refused.
bool reach_holding_state(DoorProcess& door)
{
    door.send("p");
    if (!reach(door, MENU_END, ANSWER_PATIENCE_MS, "the betting menu"))
        return false;
    door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
    door.send("i");
    if (door.read_available(ANSWER_PATIENCE_MS).empty()) {
        complain("the door did not answer the inserted coin");
        return false;
    }
    door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
    door.send("d");
    if (!reach(door, HOLD_MENU_START, ANSWER_PATIENCE_MS, "the hold menu")
        || !reach(door, MENU_END, ANSWER_PATIENCE_MS, "the end of the hold menu"))
        return false;
    door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
    return true;
}

bool measure_keys(DoorProcess& door, DoorProcess& echo, int keys, KeyLatencies& latencies)
{
    // The two alternate key by key, so that whatever else the machine does falls on both alike.
    for (int index = -WARM_UP_KEYS; index < keys; ++index) {
        const char key = static_cast<char>('1' + (index + WARM_UP_KEYS) % 5);
        const std::optional<double> door_ms = time_one_key(door, key);
        const std::optional<double> echo_ms = time_one_key(echo, key);
        if (!door_ms || !echo_ms) {
            complain(std::string(door_ms ? "cat" : "the door") + " did not answer key " + key);
            return false;
        }
        if (index >= 0) {
            latencies.door_ms.push_back(*door_ms);
            latencies.echo_ms.push_back(*echo_ms);
        }
    }
    return true;
}

std::optional<RealPaceFigures> measure_at_real_pace(const Options& options)
{
    ScratchDirectory directory;
    if (!prepare_door_directory(directory, "GR"))
        return std::nullopt;
    DoorProcess door(door_run(options, directory, REAL_CLOCK_SCALE));
    if (!started(door, "the door") || !reach_main_menu(door, MENU_PATIENCE_REAL_MS))
        return std::nullopt;

    // The baselines idle over lines of their own for the same window: cat, which sleeps until a
    // byte comes, and a bare loop that wakes on every tick as the door does.
    DoorProcess cat(baseline_run({ "/bin/cat" }));
    DoorProcess tick_loop(baseline_run({ own_program(), std::string(TICK_LOOP_MODE) }));
    if (!started(cat, "cat") || !started(tick_loop, "the tick loop"))
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    RealPaceFigures figures;
    const std::optional<ProcessSample> door_before = sample_process(door.pid());
    const std::optional<ProcessSample> cat_before = sample_process(cat.pid());
    const std::optional<ProcessSample> tick_loop_before = sample_process(tick_loop.pid());
    std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
    const std::optional<ProcessSample> door_after = sample_process(door.pid());
    const std::optional<ProcessSample> cat_after = sample_process(cat.pid());
    const std::optional<ProcessSample> tick_loop_after = sample_process(tick_loop.pid());
    if (!door_before || !cat_before || !tick_loop_before || !door_after || !cat_after || !tick_loop_after) {
        complain("cannot read /proc for the idle processes");
        return std::nullopt;
    }
    figures.door_idle = idle_between(*door_before, *door_after);
    figures.cat_idle = idle_between(*cat_before, *cat_after);
    figures.tick_loop_idle = idle_between(*tick_loop_before, *tick_loop_after);
    tick_loop.close_line();
    figures.idle_window_s
        = std::chrono::duration<double>(door_after->taken_at - door_before->taken_at).count();

    if (!reach_holding_state(door) || !measure_keys(door, cat, options.keys, figures.latencies))
        return std::nullopt;

    // The session has drawn every screen and button of a hand by now; its peak stands.
    const std::optional<ProcessSample> door_end = sample_process(door.pid());
    const std::optional<ProcessSample> cat_end = sample_process(cat.pid());
    if (door_end && cat_end) {
        figures.door_peak_kib = door_end->peak_resident_kib;
        figures.cat_peak_kib = cat_end->peak_resident_kib;
    }
    hang_up(door);
    return figures;
}

// ---- 3: start-up to the first byte ----

struct StartFigures {
    std::vector<double> door_ms;
    std::vector<double> echo_ms;
};

std::optional<double> time_to_first_byte(const DoorRun& run, std::string_view what)
{
    const Clock::time_point spawned_at = Clock::now();
    DoorProcess process(run);
    if (!started(process, what))
        return std::nullopt;
    const std::string first = process.read_available(ANSWER_PATIENCE_MS);
    const Clock::time_point answered_at = Clock::now();
    if (first.empty()) {
        complain(std::string(what) + " sent nothing");
        return std::nullopt;
    }
    hang_up(process);
    return milliseconds_between(spawned_at, answered_at);
}

std::optional<StartFigures> measure_starts(const Options& options)
{
    StartFigures figures;
    const DoorRun echo = baseline_run({ "/bin/echo", "x" });
    for (int run = 0; run < options.starts; ++run) {
        // A fresh directory each time: no node lock or score file left by the run before.
        ScratchDirectory directory;
        if (!prepare_door_directory(directory, "GR"))
            return std::nullopt;
        const std::optional<double> door_ms
            = time_to_first_byte(door_run(options, directory, FAST_CLOCK_SCALE), "the door");
        const std::optional<double> echo_ms = time_to_first_byte(echo, "echo");
        if (!door_ms || !echo_ms)
            return std::nullopt;
        figures.door_ms.push_back(*door_ms);
        figures.echo_ms.push_back(*echo_ms);
    }
    return figures;
}

// ---- 5: bytes on the line ----

struct ScreenBytes {
    std::size_t machine_screen = 0; // from the clear to the colour reset that closes the cabinet
    std::size_t to_first_menu = 0; // everything the session sent up to its main menu
};

// The cabinet's stream in the bytes: the clear screen that starts it, then one byte for each of
// its cells with colour sequences between them, then the reset that closes it. Counting the cells
// finds its end even if a region's colour were the reset itself.
std::optional<std::size_t> machine_screen_length(std::string_view session)
{
    const std::size_t menu = session.find(MENU_END);
    const std::size_t start = session.rfind(CLEAR_SEQUENCE, menu);
    if (menu == std::string_view::npos || start == std::string_view::npos)
        return std::nullopt;
    std::size_t position = start + CLEAR_SEQUENCE.size();
    std::size_t cells = 0;
    while (position < session.size() && cells < MACHINE_CELLS) {
        if (session[position] == '\x1b' && position + 1 < session.size() && session[position + 1] == '[') {
            position += 2;
            while (position < session.size() && !(session[position] >= 0x40 && session[position] <= 0x7E))
                ++position;
            ++position;
            continue;
        }
        ++cells;
        ++position;
    }
    if (cells != MACHINE_CELLS || session.substr(position, LEAVING_COLOUR.size()) != LEAVING_COLOUR)
        return std::nullopt;
    return position + LEAVING_COLOUR.size() - start;
}

std::optional<ScreenBytes> measure_screen_bytes(const Options& options, std::string_view graphics)
{
    ScratchDirectory directory;
    if (!prepare_door_directory(directory, graphics))
        return std::nullopt;
    DoorProcess door(door_run(options, directory, FAST_CLOCK_SCALE));
    if (!started(door, "the door"))
        return std::nullopt;
    const std::optional<std::string> session = reach_main_menu(door, MENU_PATIENCE_FAST_MS);
    if (!session)
        return std::nullopt;
    const std::optional<std::size_t> machine = machine_screen_length(*session);
    hang_up(door);
    if (!machine) {
        complain("cannot find the machine screen in the " + std::string(graphics) + " session's bytes");
        return std::nullopt;
    }
    return ScreenBytes { *machine, session->size() };
}

// ---- The table ----

struct Row {
    std::string figure;
    std::string door;
    std::string baseline;
    std::string ratio_or_goal;
    std::string met;
};

const char* verdict(bool met)
{
    return met ? "yes" : "**no**";
}

void add_failed(std::vector<Row>& rows, const std::string& figure)
{
    rows.push_back({ figure, "failed (see the messages above)", "", "", "" });
}

void add_real_pace_rows(
    std::vector<Row>& rows, const std::optional<RealPaceFigures>& real, const Options& options)
{
    if (!real) {
        add_failed(rows, "Idle CPU, key latency and peak memory");
        return;
    }
    const std::string window = format("%.0f s", real->idle_window_s);
    rows.push_back({ "CPU, caller idle at the main menu (" + window + ", % of one core)",
        format("%.4f %%", real->door_idle.cpu_percent),
        format("%.4f %% (idle `cat`)", real->cat_idle.cpu_percent),
        format("goal ≤ %.2f %%", IDLE_CPU_GOAL_PERCENT),
        verdict(real->door_idle.cpu_percent <= IDLE_CPU_GOAL_PERCENT) });
    rows.push_back({ "CPU of a bare loop that wakes on every tick (same window)", "",
        format("%.4f %% (18.2 Hz `ppoll`)", real->tick_loop_idle.cpu_percent),
        format("door %.2f× the bare loop", real->door_idle.cpu_percent / real->tick_loop_idle.cpu_percent),
        "—" });
    rows.push_back({ "Wake-ups while idle (voluntary switches per second)",
        format("%.1f /s", real->door_idle.wake_ups_per_second),
        format("%.1f /s (`cat`), ", real->cat_idle.wake_ups_per_second)
            + format("%.1f /s (bare loop)", real->tick_loop_idle.wake_ups_per_second),
        "timer: 18.2 ticks /s", "—" });

    const KeyLatencies& keys = real->latencies;
    const double door_median = median(keys.door_ms);
    const double echo_median = median(keys.echo_ms);
    const double door_p95 = percentile(keys.door_ms, 0.95);
    const double echo_p95 = percentile(keys.echo_ms, 0.95);
    const std::string count = std::to_string(options.keys);
    rows.push_back({ "Key to first byte of the answer, median (" + count + " keys)",
        format("%.3f ms", door_median), format("%.3f ms (`cat` echo)", echo_median),
        format("%.2f× (goal ≤ 2×)", door_median / echo_median),
        verdict(door_median <= LATENCY_GOAL_RATIO * echo_median) });
    rows.push_back({ "Key to first byte of the answer, 95th percentile", format("%.3f ms", door_p95),
        format("%.3f ms (`cat` echo)", echo_p95), format("%.2f× (goal ≤ 2×)", door_p95 / echo_p95),
        verdict(door_p95 <= LATENCY_GOAL_RATIO * echo_p95) });

    if (real->door_peak_kib >= 0) {
        const double door_mib = static_cast<double>(real->door_peak_kib) / 1024.0;
        rows.push_back({ "Peak resident memory (VmHWM after a hand of play)", format("%.2f MiB", door_mib),
            format("%.2f MiB (`cat`)", static_cast<double>(real->cat_peak_kib) / 1024.0),
            format("goal ≤ %.0f MiB", MEMORY_GOAL_MIB), verdict(door_mib <= MEMORY_GOAL_MIB) });
    }
}

void add_start_rows(std::vector<Row>& rows, const std::optional<StartFigures>& starts, const Options& options)
{
    if (!starts) {
        add_failed(rows, "Start-up to the first byte");
        return;
    }
    const double door_ms = median(starts->door_ms);
    const double echo_ms = median(starts->echo_ms);
    rows.push_back({ "Start-up to the first byte, median (" + std::to_string(options.starts) + " starts)",
        format("%.2f ms", door_ms), format("%.2f ms (`echo x`)", echo_ms),
        format("goal ≤ %.0f ms", START_GOAL_MS) + format(" (%.1f× echo)", door_ms / echo_ms),
        verdict(door_ms <= START_GOAL_MS) });
}

void add_byte_rows(
    std::vector<Row>& rows, const std::optional<ScreenBytes>& colour, const std::optional<ScreenBytes>& plain)
{
    // The cabinet's cells, one byte each, are what any form of the screen must send at least.
    const std::string cells = std::to_string(MACHINE_CELLS) + " B (its cells)";
    auto add = [&](const std::optional<ScreenBytes>& bytes, const std::string& form) {
        if (!bytes) {
            add_failed(rows, "Bytes, " + form);
            return;
        }
        rows.push_back(
            { "Bytes of the machine screen, " + form, std::to_string(bytes->machine_screen) + " B", cells,
                format("%.2f× the cells", static_cast<double>(bytes->machine_screen) / MACHINE_CELLS), "—" });
        rows.push_back({ "Bytes of the session up to the first menu, " + form,
            std::to_string(bytes->to_first_menu) + " B", "", "", "—" });
    };
    add(colour, "colour form (GR)");
    add(plain, "plain form (NG)");
}

// ---- A session with the sysop's monitor attached, beside one without ----
// Two sessions at the real pace, one watched by `vpoker MONITOR` on a pty: their idle cost over
// the same window and their key-to-byte times, key by key in turn.

struct MonitorFigures {
    IdleFigures watched_idle;
    IdleFigures unwatched_idle;
    double idle_window_s = 0;
    KeyLatencies latencies; // door_ms: the watched session; echo_ms: the unwatched one
};

DoorRun monitor_run(const Options& options, const ScratchDirectory& directory)
{
    DoorRun run;
    run.program = options.door_binary;
    run.arguments = { "MONITOR", directory.path() };
    run.line = LineKind::pty;
    return run;
}

std::optional<MonitorFigures> measure_with_monitor(const Options& options)
{
    ScratchDirectory watched_directory;
    ScratchDirectory unwatched_directory;
    if (!prepare_door_directory(watched_directory, "GR")
        || !prepare_door_directory(unwatched_directory, "GR"))
        return std::nullopt;
    DoorProcess watched(door_run(options, watched_directory, REAL_CLOCK_SCALE));
    DoorProcess unwatched(door_run(options, unwatched_directory, REAL_CLOCK_SCALE));
    if (!started(watched, "the watched door") || !started(unwatched, "the unwatched door")
        || !reach_main_menu(watched, MENU_PATIENCE_REAL_MS)
        || !reach_main_menu(unwatched, MENU_PATIENCE_REAL_MS))
        return std::nullopt;
    DoorProcess monitor(monitor_run(options, watched_directory));
    if (!started(monitor, "the monitor")
        || !reach(monitor, MENU_END, ANSWER_PATIENCE_MS, "the monitor's screen"))
        return std::nullopt;
    monitor.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);

    MonitorFigures figures;
    const std::optional<ProcessSample> watched_before = sample_process(watched.pid());
    const std::optional<ProcessSample> unwatched_before = sample_process(unwatched.pid());
    std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
    const std::optional<ProcessSample> watched_after = sample_process(watched.pid());
    const std::optional<ProcessSample> unwatched_after = sample_process(unwatched.pid());
    if (!watched_before || !unwatched_before || !watched_after || !unwatched_after) {
        complain("cannot read /proc for the idle doors");
        return std::nullopt;
    }
    figures.watched_idle = idle_between(*watched_before, *watched_after);
    figures.unwatched_idle = idle_between(*unwatched_before, *unwatched_after);
    figures.idle_window_s
        = std::chrono::duration<double>(watched_after->taken_at - watched_before->taken_at).count();

    if (!reach_holding_state(watched) || !reach_holding_state(unwatched))
        return std::nullopt;
    for (int index = -WARM_UP_KEYS; index < options.keys; ++index) {
        const char key = static_cast<char>('1' + (index + WARM_UP_KEYS) % 5);
        const std::optional<double> watched_ms = time_one_key(watched, key);
        // The monitor draws what the key changed; it is read so that it never waits on its pty.
        monitor.read_until_quiet(ANSWER_QUIET_MS, ANSWER_PATIENCE_MS);
        const std::optional<double> unwatched_ms = time_one_key(unwatched, key);
        if (!watched_ms || !unwatched_ms) {
            complain(std::string(watched_ms ? "the unwatched door" : "the watched door")
                + " did not answer key " + key);
            return std::nullopt;
        }
        if (index >= 0) {
            figures.latencies.door_ms.push_back(*watched_ms);
            figures.latencies.echo_ms.push_back(*unwatched_ms);
        }
    }
    hang_up(watched);
    hang_up(unwatched);
    monitor.wait_exit(5000);
    return figures;
}

void add_monitor_rows(
    std::vector<Row>& rows, const std::optional<MonitorFigures>& figures, const Options& options)
{
    if (!figures) {
        add_failed(rows, "A session with a monitor attached");
        return;
    }
    const std::string window = format("%.0f s", figures->idle_window_s);
    rows.push_back({ "CPU, caller idle, a monitor attached (" + window + ", % of one core)",
        format("%.4f %%", figures->watched_idle.cpu_percent),
        format("%.4f %% (no monitor, same window)", figures->unwatched_idle.cpu_percent),
        format("goal ≤ %.2f %%", IDLE_CPU_GOAL_PERCENT),
        verdict(figures->watched_idle.cpu_percent <= IDLE_CPU_GOAL_PERCENT) });
    rows.push_back({ "Wake-ups while idle, a monitor attached",
        format("%.1f /s", figures->watched_idle.wake_ups_per_second),
        format("%.1f /s (no monitor)", figures->unwatched_idle.wake_ups_per_second), "", "—" });
    const double watched_median = median(figures->latencies.door_ms);
    const double unwatched_median = median(figures->latencies.echo_ms);
    const double watched_p95 = percentile(figures->latencies.door_ms, 0.95);
    const double unwatched_p95 = percentile(figures->latencies.echo_ms, 0.95);
    rows.push_back(
        { "Key to first byte, median, a monitor attached (" + std::to_string(options.keys) + " keys)",
            format("%.3f ms", watched_median), format("%.3f ms (no monitor)", unwatched_median),
            format("%.2f× (goal ≤ 2×)", watched_median / unwatched_median),
            verdict(watched_median <= LATENCY_GOAL_RATIO * unwatched_median) });
    rows.push_back({ "Key to first byte, 95th percentile, a monitor attached", format("%.3f ms", watched_p95),
        format("%.3f ms (no monitor)", unwatched_p95),
        format("%.2f× (goal ≤ 2×)", watched_p95 / unwatched_p95),
        verdict(watched_p95 <= LATENCY_GOAL_RATIO * unwatched_p95) });
}

// The figures hold for the machine they were measured on.
std::string machine_description()
{
    std::string model = "unknown CPU";
    std::istringstream cpu_info(read_whole_file("/proc/cpuinfo"));
    for (std::string line; std::getline(cpu_info, line);) {
        if (line.starts_with("model name")) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname system {};
    uname(&system);
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, Linux " + system.release;
}

void print_table(const std::vector<Row>& rows)
{
    std::printf("Measured on %s.\n\n", machine_description().c_str());
    std::printf("| figure | door | baseline | ratio / goal | met? |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.door.c_str(),
            row.baseline.c_str(), row.ratio_or_goal.c_str(), row.met.c_str());
}

std::optional<Options> parse_options(int argument_count, char** arguments)
{
    if (argument_count < 2) {
        complain("usage: door_bench VPOKER_BINARY [--idle-seconds=N] [--keys=N] [--starts=N]");
        return std::nullopt;
    }
    Options options;
    options.door_binary = arguments[1];
    for (int index = 2; index < argument_count; ++index) {
        const std::string_view argument = arguments[index];
        auto value_of = [&](std::string_view name, int& target) {
            if (!argument.starts_with(name))
                return false;
            target = std::max(1, std::atoi(std::string(argument.substr(name.size())).c_str()));
            return true;
        };
        if (!value_of("--idle-seconds=", options.idle_seconds) && !value_of("--keys=", options.keys)
            && !value_of("--starts=", options.starts)) {
            complain("unknown option " + std::string(argument));
            return std::nullopt;
        }
    }
    if (access(options.door_binary.c_str(), X_OK) != 0) {
        complain("no program at " + options.door_binary);
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argument_count, char** arguments)
{
    if (argument_count == 2 && arguments[1] == TICK_LOOP_MODE)
        return run_tick_loop();
    const std::optional<Options> options = parse_options(argument_count, arguments);
    if (!options)
        return 2;

    std::fprintf(stderr, "door_bench: a session at the real pace: title, %d s idle at the menu, %d keys...\n",
        options->idle_seconds, options->keys);
    const std::optional<RealPaceFigures> real = measure_at_real_pace(*options);
    std::fprintf(stderr, "door_bench: %d starts of the door and of echo...\n", options->starts);
    const std::optional<StartFigures> starts = measure_starts(*options);
    std::fprintf(stderr, "door_bench: the screens in both forms...\n");
    const std::optional<ScreenBytes> colour = measure_screen_bytes(*options, "GR");
    const std::optional<ScreenBytes> plain = measure_screen_bytes(*options, "NG");
    std::fprintf(stderr, "door_bench: two sessions at the real pace, one watched by a monitor...\n");
    const std::optional<MonitorFigures> monitored = measure_with_monitor(*options);

    std::vector<Row> rows;
    add_real_pace_rows(rows, real, *options);
    add_start_rows(rows, starts, *options);
    add_byte_rows(rows, colour, plain);
    add_monitor_rows(rows, monitored, *options);
    print_table(rows);
    const bool all_measured = real && starts && colour && plain && monitored;
    return all_measured ? 0 : 1;
}
