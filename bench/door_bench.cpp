// The door's own figures on this machine, each beside a baseline measured in the same run: the
// time from a key to the first and to the last byte of its whole answer (R at the menu, a refused
// key, a HOLD key, the draw) beside a plain echo, the longest gap inside one screen, CPU and
// wake-ups of 1 and 200 idle doors beside processes that wake once a second, the time from
// start to the first byte beside a one-byte writer started the same way, peak memory, and the
// bytes of the machine screen, every node's session pressing Q at once beside as many doors each
// alone (Q to the records screen, saves a second), and with four of the sysop's monitors attached: idle CPU,
// key to first and last byte beside the unwatched door in the same run, and the bytes a monitor is sent
// beside the caller's.
// Prints one markdown table for the README; a figure is a measurement here, never a test.
//
// Usage: door_bench VPOKER_BINARY [--idle-seconds=N] [--keys=N] [--starts=N] [--doors=N] [--saves-only]
// (bench/run.sh builds and runs it; `door_bench --second-loop` is the once-a-second baseline it
// starts.)
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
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
constexpr double MANY_IDLE_CPU_GOAL_PERCENT = 0.1; // all the idle doors together
constexpr double LATENCY_GOAL_RATIO = 2.0;
constexpr double START_GOAL_MS = 3.0;
constexpr double MEMORY_GOAL_MIB = 4.0;
// A timed wait inside a screen shows as a gap of a tick (55 ms) or more; the line itself, a
// socket pair, moves a screen in well under this.
constexpr double SCREEN_GAP_GOAL_MS = 1.0;

// The idle figure needs the real pace: the door sleeps until its clock's next minute flag.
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

// Run as a child, the bench program itself is a process that wakes once a second, as the door
// did before it slept until the next moment that shows.
constexpr std::string_view SECOND_LOOP_MODE = "--second-loop";
// Samples of each whole answer.
constexpr int REDRAW_SAMPLES = 20;
constexpr int REFUSAL_SAMPLES = 10;
constexpr int ROUND_SAMPLES = 15; // each a deal, two HOLD keys and the draw
// The end of the refusal's text, after which only the cursor's parking follows.
constexpr std::string_view REFUSAL_END = "PLAYED ANY CREDITS!";
constexpr std::string_view WINNER = "WINNER";
// After the last byte of an answer, this long without more closes it.
constexpr int WHOLE_ANSWER_QUIET_MS = 30;

// The machine's cabinet fills rows 1 to 23, one byte a cell.
constexpr std::size_t MACHINE_CELLS = 23 * 80;
constexpr std::string_view CLEAR_SEQUENCE = "\x1b[2J";
constexpr std::string_view LEAVING_COLOUR = "\x1b[0;40m";
// The last piece of every menu of the machine.
constexpr std::string_view MENU_END = "}uit";
constexpr std::string_view HOLD_MENU_START = "Hold Cards - {";

struct Options {
    std::string door_binary;
    // A counted minute of the door's clock is 61.6 s: each idle door's minute flag falls inside.
    int idle_seconds = 62;
    int keys = 200;
    int starts = 30;
    int doors = 200;
    bool saves_only = false; // only the figures of every node saving at once (about a minute)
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

// A process that wakes once a second and does nothing else until its line closes: what an idle
// door that woke for every counted second would cost at the least.
int run_second_loop()
{
    for (;;) {
        const timespec timeout { 1, 0 };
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

// ---- Whole answers ----

// When the bytes of one answer arrived, counted from the key that asked for it.
struct AnswerTiming {
    double first_ms = 0;
    double last_ms = 0;
    double longest_gap_ms = 0; // between two pieces of the answer as they arrived
    std::string bytes;
};

struct AnswerSamples {
    std::vector<double> first_ms;
    std::vector<double> last_ms;
    std::vector<double> longest_gap_ms;
    std::size_t bytes = 0; // of the last sample
    void add(const AnswerTiming& timing)
    {
        first_ms.push_back(timing.first_ms);
        last_ms.push_back(timing.last_ms);
        longest_gap_ms.push_back(timing.longest_gap_ms);
        bytes = timing.bytes.size();
    }
};

// Sends the bytes and reads until `complete` holds for what came back, then on until the line
// has been quiet for WHOLE_ANSWER_QUIET_MS: the answer's last byte is the last one before that.
std::optional<AnswerTiming> time_answer(
    DoorProcess& process, std::string_view keys, const std::function<bool(std::string_view)>& complete)
{
    const Clock::time_point sent_at = Clock::now();
    if (!process.send(keys))
        return std::nullopt;
    AnswerTiming timing;
    Clock::time_point last_at {};
    bool whole = false;
    const Clock::time_point give_up_at = sent_at + std::chrono::milliseconds(ANSWER_PATIENCE_MS);
    while (Clock::now() < give_up_at) {
        const std::string piece = process.read_available(whole ? WHOLE_ANSWER_QUIET_MS : 50);
        const Clock::time_point arrived_at = Clock::now();
        if (piece.empty()) {
            if (whole)
                return timing;
            continue;
        }
        if (timing.bytes.empty())
            timing.first_ms = milliseconds_between(sent_at, arrived_at);
        else
            timing.longest_gap_ms
                = std::max(timing.longest_gap_ms, milliseconds_between(last_at, arrived_at));
        last_at = arrived_at;
        timing.last_ms = milliseconds_between(sent_at, arrived_at);
        timing.bytes += piece;
        whole = whole || complete(timing.bytes);
    }
    complain("an answer did not come whole in time after " + test_support::printable(keys));
    return std::nullopt;
}

auto ends_with_menu = [](std::string_view bytes) { return bytes.find(MENU_END) != std::string_view::npos; };

// The time the line itself takes to carry `count` bytes from one end of a socket pair to the
// other: the least any answer of that size can take.
double socket_write_ms(std::size_t count)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    const std::string bytes(count, 'x');
    std::vector<double> samples;
    for (int sample = 0; sample < 50; ++sample) {
        const Clock::time_point start = Clock::now();
        std::size_t sent = 0;
        std::size_t got = 0;
        char buffer[8192];
        while (got < count) {
            if (sent < count) {
                const ssize_t written = send(pair[0], bytes.data() + sent, count - sent, MSG_DONTWAIT);
                if (written > 0)
                    sent += static_cast<std::size_t>(written);
            }
            const ssize_t read_now = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
            if (read_now > 0)
                got += static_cast<std::size_t>(read_now);
        }
        samples.push_back(milliseconds_between(start, Clock::now()));
    }
    close(pair[0]);
    close(pair[1]);
    return median(samples);
}

// ---- 1, 2 and 4: a session at the real pace, beside cat ----

struct KeyLatencies {
    std::vector<double> door_ms;
    std::vector<double> echo_ms;
};

struct RealPaceFigures {
    IdleFigures door_idle;
    IdleFigures cat_idle;
    IdleFigures second_loop_idle;
    double idle_window_s = 0;
    KeyLatencies latencies;
    AnswerSamples redraw; // R at the main menu
    AnswerSamples echoed_screen; // cat echoing as many bytes as the redraw sends
    double write_ms = 0; // the socket pair carrying the redraw's bytes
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

// R at the main menu, answered with the whole machine and the menu line, beside cat sending back
// as many bytes; at the real pace, where a pass that waited for the next counted second shows.
bool measure_redraws(DoorProcess& door, DoorProcess& cat, RealPaceFigures& figures)
{
    for (int sample = 0; sample < REDRAW_SAMPLES; ++sample) {
        const std::optional<AnswerTiming> redraw = time_answer(door, "r", [](std::string_view bytes) {
            const std::size_t machine = bytes.rfind(CLEAR_SEQUENCE);
            return machine != std::string_view::npos
                && bytes.find(MENU_END, machine) != std::string_view::npos;
        });
        if (!redraw)
            return false;
        figures.redraw.add(*redraw);
        const std::string screen(redraw->bytes.size(), 'e');
        const std::optional<AnswerTiming> echoed = time_answer(
            cat, screen, [size = screen.size()](std::string_view bytes) { return bytes.size() >= size; });
        if (!echoed)
            return false;
        figures.echoed_screen.add(*echoed);
    }
    figures.write_ms = socket_write_ms(figures.redraw.bytes);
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
    // byte comes, and a loop that wakes once a second.
    DoorProcess cat(baseline_run({ "/bin/cat" }));
    DoorProcess second_loop(baseline_run({ own_program(), std::string(SECOND_LOOP_MODE) }));
    if (!started(cat, "cat") || !started(second_loop, "the once-a-second loop"))
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    RealPaceFigures figures;
    const std::optional<ProcessSample> door_before = sample_process(door.pid());
    const std::optional<ProcessSample> cat_before = sample_process(cat.pid());
    const std::optional<ProcessSample> second_loop_before = sample_process(second_loop.pid());
    std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
    const std::optional<ProcessSample> door_after = sample_process(door.pid());
    const std::optional<ProcessSample> cat_after = sample_process(cat.pid());
    const std::optional<ProcessSample> second_loop_after = sample_process(second_loop.pid());
    if (!door_before || !cat_before || !second_loop_before || !door_after || !cat_after
        || !second_loop_after) {
        complain("cannot read /proc for the idle processes");
        return std::nullopt;
    }
    figures.door_idle = idle_between(*door_before, *door_after);
    figures.cat_idle = idle_between(*cat_before, *cat_after);
    figures.second_loop_idle = idle_between(*second_loop_before, *second_loop_after);
    second_loop.close_line();
    figures.idle_window_s
        = std::chrono::duration<double>(door_after->taken_at - door_before->taken_at).count();

    if (!measure_redraws(door, cat, figures) || !reach_holding_state(door)
        || !measure_keys(door, cat, options.keys, figures.latencies))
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

// ---- The answers of a round of play, on a fast clock ----

// The refusal's message stands 4 seconds of the door's clock and a winning hand's line as long;
// on a clock 100 times as fast the rounds take no time, and an answer's own bytes go out alike.
struct RoundFigures {
    AnswerSamples refusal; // D in the betting state with nothing deposited
    AnswerSamples hold; // a HOLD key
    AnswerSamples draw; // D in the holding state, a losing hand (a winner's line stands its time)
    AnswerSamples echo; // cat echoing one key
};

bool echo_one(DoorProcess& cat, RoundFigures& figures)
{
    const std::optional<AnswerTiming> echoed
        = time_answer(cat, "k", [](std::string_view bytes) { return !bytes.empty(); });
    if (echoed)
        figures.echo.add(*echoed);
    return echoed.has_value();
}

std::optional<RoundFigures> measure_rounds(const Options& options)
{
    ScratchDirectory directory;
    if (!prepare_door_directory(directory, "GR"))
        return std::nullopt;
    DoorProcess door(door_run(options, directory, FAST_CLOCK_SCALE));
    DoorProcess cat(baseline_run({ "/bin/cat" }));
    if (!started(door, "the door") || !started(cat, "cat") || !reach_main_menu(door, MENU_PATIENCE_FAST_MS))
        return std::nullopt;
    RoundFigures figures;
    door.send("p");
    if (!reach(door, MENU_END, ANSWER_PATIENCE_MS, "the betting menu"))
        return std::nullopt;
    door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
    for (int sample = 0; sample < REFUSAL_SAMPLES; ++sample) {
        const std::optional<AnswerTiming> refusal = time_answer(door, "d",
            [](std::string_view bytes) { return bytes.find(REFUSAL_END) != std::string_view::npos; });
        if (!refusal || !echo_one(cat, figures))
            return std::nullopt;
        figures.refusal.add(*refusal);
        // The message stands its time and the line is blanked before the next key.
        door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
    }
    for (int round = 0; round < ROUND_SAMPLES; ++round) {
        door.send("i");
        door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
        door.send("d");
        if (!reach(door, HOLD_MENU_START, ANSWER_PATIENCE_MS, "the hold menu"))
            return std::nullopt;
        door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
        for (char key : { '1', '1' }) {
            const std::optional<AnswerTiming> hold = time_answer(
                door, std::string_view(&key, 1), [](std::string_view bytes) { return !bytes.empty(); });
            if (!hold || !echo_one(cat, figures))
                return std::nullopt;
            figures.hold.add(*hold);
        }
        const std::optional<AnswerTiming> draw = time_answer(door, "d", ends_with_menu);
        if (!draw)
            return std::nullopt;
        if (draw->bytes.find(WINNER) == std::string::npos)
            figures.draw.add(*draw);
        door.read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
    }
    hang_up(door);
    return figures;
}

// ---- 1b: many idle doors at once ----

struct ManyIdleFigures {
    int doors = 0;
    double window_s = 0;
    IdleFigures doors_together; // CPU summed over all the doors; wake-ups a second per door
    IdleFigures loops_together; // the same for as many once-a-second loops
};

// Sums the idle figures of the processes, CPU over all, wake-ups per process.
std::optional<IdleFigures> idle_of_all(const std::vector<std::unique_ptr<DoorProcess>>& processes,
    const std::function<void()>& wait, double& window_s)
{
    std::vector<ProcessSample> before;
    for (const auto& process : processes)
        if (auto sample = sample_process(process->pid()))
            before.push_back(*sample);
    const Clock::time_point start = Clock::now();
    wait();
    window_s = std::chrono::duration<double>(Clock::now() - start).count();
    IdleFigures total;
    if (before.size() != processes.size())
        return std::nullopt;
    for (std::size_t index = 0; index < processes.size(); ++index) {
        const std::optional<ProcessSample> after = sample_process(processes[index]->pid());
        if (!after)
            return std::nullopt;
        const IdleFigures one = idle_between(before[index], *after);
        total.cpu_percent += one.cpu_percent;
        total.wake_ups_per_second += one.wake_ups_per_second / static_cast<double>(processes.size());
    }
    return total;
}

std::optional<ManyIdleFigures> measure_many_idle(const Options& options)
{
    std::vector<std::unique_ptr<ScratchDirectory>> directories;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    std::vector<std::unique_ptr<DoorProcess>> loops;
    for (int index = 0; index < options.doors; ++index) {
        directories.push_back(std::make_unique<ScratchDirectory>());
        if (!prepare_door_directory(*directories.back(), "GR"))
            return std::nullopt;
        doors.push_back(
            std::make_unique<DoorProcess>(door_run(options, *directories.back(), REAL_CLOCK_SCALE)));
        loops.push_back(
            std::make_unique<DoorProcess>(baseline_run({ own_program(), std::string(SECOND_LOOP_MODE) })));
        if (!started(*doors.back(), "an idle door") || !started(*loops.back(), "a once-a-second loop"))
            return std::nullopt;
    }
    for (auto& door : doors)
        if (!reach_main_menu(*door, MENU_PATIENCE_REAL_MS))
            return std::nullopt;
    ManyIdleFigures figures;
    figures.doors = options.doors;
    // The two sets are sampled over the same window.
    std::optional<IdleFigures> loops_idle;
    double loops_window_s = 0;
    const std::optional<IdleFigures> doors_idle = idle_of_all(
        doors,
        [&] {
            loops_idle = idle_of_all(
                loops, [&] { std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds)); },
                loops_window_s);
        },
        figures.window_s);
    if (!doors_idle || !loops_idle) {
        complain("cannot read /proc for the idle doors");
        return std::nullopt;
    }
    figures.doors_together = *doors_idle;
    figures.loops_together = *loops_idle;
    for (auto& loop : loops)
        loop->close_line();
    for (auto& door : doors)
        door->close_line();
    for (auto& door : doors)
        door->wait_exit(5000);
    return figures;
}

// ---- 2b: every node at once ----

constexpr int ALL_NODES_SESSIONS = 16;

struct AllNodesIdleFigures {
    double window_s = 0;
    IdleFigures all_nodes; // 16 --all-nodes sessions in one directory: CPU summed, wake-ups per session
    IdleFigures apart; // 16 one-at-a-time sessions, each in a directory of its own
};

// The line of a drop file, counted from 1, replaced; false when the file has no such line.
bool replace_drop_file_line(std::string& text, int number, std::string_view value)
{
    std::size_t start = 0;
    for (int line = 1; line < number; ++line) {
        start = text.find("\r\n", start);
        if (start == std::string::npos)
            return false;
        start += 2;
    }
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos)
        return false;
    text.replace(start, end - start, value);
    return true;
}

// Node N's own drop file (nodeN/DOOR.SYS, with its node number and a caller of its own) and
// door configuration (nodeN.cfg), in the shared directory.
bool prepare_node(const ScratchDirectory& directory, int node)
{
    std::string drop_file = directory.read_file("DOOR.SYS").value_or("");
    const std::string folder = "node" + std::to_string(node);
    if (!replace_drop_file_line(drop_file, 4, std::to_string(node))
        || !replace_drop_file_line(drop_file, 10, "Caller " + std::to_string(node))
        || mkdir(directory.file_path(folder).c_str(), 0755) != 0)
        return false;
    return directory.write_file(folder + "/DOOR.SYS", drop_file)
        && directory.write_file(folder + ".cfg",
            "Vorlane Poker\n" + folder + "/DOOR.SYS\nVorlane Bench BBS\nThe Sysop\nunused\n2\n");
}

// Sixteen sessions of --all-nodes idle at the main menu in one directory, beside sixteen
// one-at-a-time sessions each alone in its own: the same idle cost per session is the goal, as
// the sessions never ask after one another's files.
std::optional<AllNodesIdleFigures> measure_all_nodes_idle(const Options& options)
{
    ScratchDirectory shared;
    if (!prepare_door_directory(shared, "GR"))
        return std::nullopt;
    std::vector<std::unique_ptr<ScratchDirectory>> directories;
    std::vector<std::unique_ptr<DoorProcess>> together;
    std::vector<std::unique_ptr<DoorProcess>> apart;
    for (int node = 1; node <= ALL_NODES_SESSIONS; ++node) {
        if (!prepare_node(shared, node)) {
            complain("cannot write node " + std::to_string(node) + "'s drop file");
            return std::nullopt;
        }
        DoorRun run = door_run(options, shared, REAL_CLOCK_SCALE);
        run.arguments = { "node" + std::to_string(node) + ".cfg", "--all-nodes" };
        together.push_back(std::make_unique<DoorProcess>(run));
        directories.push_back(std::make_unique<ScratchDirectory>());
        if (!prepare_door_directory(*directories.back(), "GR"))
            return std::nullopt;
        apart.push_back(
            std::make_unique<DoorProcess>(door_run(options, *directories.back(), REAL_CLOCK_SCALE)));
        if (!started(*together.back(), "an all-nodes session") || !started(*apart.back(), "an idle door"))
            return std::nullopt;
    }
    for (auto* doors : { &together, &apart })
        for (auto& door : *doors)
            if (!reach_main_menu(*door, MENU_PATIENCE_REAL_MS))
                return std::nullopt;
    AllNodesIdleFigures figures;
    std::optional<IdleFigures> apart_idle;
    double apart_window_s = 0;
    const std::optional<IdleFigures> together_idle = idle_of_all(
        together,
        [&] {
            apart_idle = idle_of_all(
                apart, [&] { std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds)); },
                apart_window_s);
        },
        figures.window_s);
    if (!together_idle || !apart_idle) {
        complain("cannot read /proc for the idle sessions");
        return std::nullopt;
    }
    figures.all_nodes = *together_idle;
    figures.apart = *apart_idle;
    for (auto* doors : { &together, &apart }) {
        for (auto& door : *doors)
            door->close_line();
        for (auto& door : *doors)
            door->wait_exit(5000);
    }
    return figures;
}

// ---- 2c: every node saving at once ----

// The sessions that press Q together, and the sessions whose saves are counted a second.
constexpr int SAVING_SESSIONS = 32;
constexpr int SAVES_PER_SECOND_SESSIONS = 64;
constexpr int SAVING_ROUNDS = 3;
// Fast enough for the intro and title (3 s), slow enough that no caller is timed out for being
// idle while the others reach the menu (an idle minute is 12 s here).
constexpr const char* SAVING_CLOCK_SCALE = "5";
constexpr int SAVING_MENU_PATIENCE_MS = 30000;
constexpr std::string_view RECORDS_PROMPT = "PRESS ANY KEY TO CONTINUE";
constexpr int SAVE_PATIENCE_MS = 60000;

struct SavingFigures {
    std::vector<double> records_ms; // Q to the last byte of the records screen, one per session
    double saves_per_second = 0; // sessions over the time from the first Q to the last session's end
};

struct SavesFigures {
    SavingFigures all_nodes; // SAVING_SESSIONS --all-nodes sessions in one directory
    SavingFigures apart; // as many one-at-a-time doors, each alone in a directory of its own
    SavingFigures all_nodes_many; // SAVES_PER_SECOND_SESSIONS of each
    SavingFigures apart_many;
};

// N sessions at the main menu: all --all-nodes in one directory, or each alone in its own.
std::optional<std::vector<std::unique_ptr<DoorProcess>>> sessions_at_the_menu(const Options& options,
    int count, bool all_nodes, ScratchDirectory& shared, std::vector<std::unique_ptr<ScratchDirectory>>& own)
{
    std::vector<std::unique_ptr<DoorProcess>> sessions;
    if (all_nodes && !prepare_door_directory(shared, "GR"))
        return std::nullopt;
    for (int node = 1; node <= count; ++node) {
        DoorRun run;
        if (all_nodes) {
            if (!prepare_node(shared, node)) {
                complain("cannot write node " + std::to_string(node) + "'s drop file");
                return std::nullopt;
            }
            run = door_run(options, shared, SAVING_CLOCK_SCALE);
            run.arguments = { "node" + std::to_string(node) + ".cfg", "--all-nodes" };
        } else {
            own.push_back(std::make_unique<ScratchDirectory>());
            if (!prepare_door_directory(*own.back(), "GR"))
                return std::nullopt;
            run = door_run(options, *own.back(), SAVING_CLOCK_SCALE);
        }
        sessions.push_back(std::make_unique<DoorProcess>(run));
        if (!started(*sessions.back(), all_nodes ? "an all-nodes session" : "a door alone"))
            return std::nullopt;
    }
    for (auto& session : sessions) {
        if (!reach(*session, MENU_END, SAVING_MENU_PATIENCE_MS, "the main menu"))
            return std::nullopt;
        session->read_until_quiet(ANSWER_QUIET_MS, SAVING_MENU_PATIENCE_MS);
    }
    return sessions;
}

// Every session presses Q at once (one thread each, let go together): the time from its Q to the
// records screen's last byte (its key prompt); then each caller hangs up, and the session ends
// as soon as its save is made (the hang-up is seen only once the save is behind it).
std::optional<SavingFigures> press_q_together(std::vector<std::unique_ptr<DoorProcess>>& sessions)
{
    SavingFigures figures;
    std::vector<double> records_ms(sessions.size(), -1);
    std::vector<Clock::time_point> ended(sessions.size());
    // Not a vector<bool>: its elements share words, and the threads write theirs at once.
    std::vector<char> fine(sessions.size(), 0);
    std::atomic<bool> go { false };
    std::vector<std::thread> callers;
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        callers.emplace_back([&, index] {
            DoorProcess& session = *sessions[index];
            while (!go.load())
                std::this_thread::yield();
            const Clock::time_point sent_at = Clock::now();
            if (!session.send("q")) {
                complain("the Q could not be sent: " + std::string(strerror(errno))
                    + (session.peer_closed() ? " (closed)" : ""));
                return;
            }
            if (const auto found = session.read_until(RECORDS_PROMPT, SAVE_PATIENCE_MS); !found) {
                complain("no records screen: " + std::string(found.message()));
                return;
            }
            records_ms[index] = milliseconds_between(sent_at, Clock::now());
            session.close_line();
            const test_support::ExitStatus status = session.wait_exit(SAVE_PATIENCE_MS);
            ended[index] = Clock::now();
            fine[index] = status.exited;
        });
    }
    const Clock::time_point start = Clock::now();
    go = true;
    for (auto& caller : callers)
        caller.join();
    Clock::time_point last = start;
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        if (!fine[index] || records_ms[index] < 0) {
            complain("session " + std::to_string(index + 1) + " did not save and end: "
                + test_support::printable(sessions[index]->received().substr(
                    sessions[index]->received().size() > 200 ? sessions[index]->received().size() - 200
                                                             : 0)));
            return std::nullopt;
        }
        last = std::max(last, ended[index]);
    }
    figures.records_ms = records_ms;
    const double seconds = std::chrono::duration<double>(last - start).count();
    figures.saves_per_second = seconds > 0 ? static_cast<double>(sessions.size()) / seconds : 0;
    return figures;
}

std::optional<SavingFigures> measure_saving(const Options& options, int count, bool all_nodes)
{
    ScratchDirectory shared;
    std::vector<std::unique_ptr<ScratchDirectory>> own;
    auto sessions = sessions_at_the_menu(options, count, all_nodes, shared, own);
    if (!sessions)
        return std::nullopt;
    return press_q_together(*sessions);
}

// The two kinds one after the other, so that each meets the disk alone, in rounds that take turns
// to go first (the machine is shared, and one round can meet another program's writes): every
// round's times are pooled, and the saves a second are the median round's.
std::optional<SavesFigures> measure_saves(const Options& options)
{
    SavesFigures figures;
    std::vector<double> all_nodes_rates, apart_rates;
    for (int round = 0; round < SAVING_ROUNDS; ++round) {
        for (int kind = 0; kind < 2; ++kind) {
            const bool all_nodes = (kind + round) % 2 == 0;
            const auto few = measure_saving(options, SAVING_SESSIONS, all_nodes);
            const auto many = measure_saving(options, SAVES_PER_SECOND_SESSIONS, all_nodes);
            if (!few || !many)
                return std::nullopt;
            SavingFigures& pooled = all_nodes ? figures.all_nodes : figures.apart;
            pooled.records_ms.insert(pooled.records_ms.end(), few->records_ms.begin(), few->records_ms.end());
            (all_nodes ? all_nodes_rates : apart_rates).push_back(many->saves_per_second);
        }
    }
    figures.all_nodes_many.saves_per_second = median(all_nodes_rates);
    figures.apart_many.saves_per_second = median(apart_rates);
    return figures;
}

// ---- 3: start-up to the first byte ----

struct StartFigures {
    std::vector<double> door_ms;
    std::vector<double> writer_ms;
};

// Starts the program with posix_spawn on one end of a fresh socket pair as its standard input
// and output, in the directory, and times the first byte it sends; then hangs up and reaps it.
std::optional<double> spawn_to_first_byte(
    const std::vector<std::string>& command, const std::string& directory, const char* clock_scale)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return std::nullopt;
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<std::string> environment_strings;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (!std::string_view(*variable).starts_with("VPOKER_CLOCK_SCALE="))
            environment_strings.emplace_back(*variable);
    environment_strings.push_back(std::string("VPOKER_CLOCK_SCALE=") + clock_scale);
    std::vector<char*> environment;
    for (std::string& variable : environment_strings)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDERR_FILENO);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = -1;
    const Clock::time_point spawned_at = Clock::now();
    const int spawned
        = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    std::optional<double> first_byte_ms;
    if (spawned == 0) {
        pollfd line { pair[0], POLLIN, 0 };
        char byte = 0;
        if (poll(&line, 1, ANSWER_PATIENCE_MS) > 0 && recv(pair[0], &byte, 1, 0) == 1)
            first_byte_ms = milliseconds_between(spawned_at, Clock::now());
    }
    close(pair[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    if (!first_byte_ms)
        complain(command.front() + " sent nothing");
    return first_byte_ms;
}

std::optional<StartFigures> measure_starts(const Options& options)
{
    StartFigures figures;
    for (int run = 0; run < options.starts; ++run) {
        // A fresh directory each time: no node lock or score file left by the run before.
        ScratchDirectory directory;
        if (!prepare_door_directory(directory, "GR"))
            return std::nullopt;
        const std::optional<double> door_ms
            = spawn_to_first_byte({ options.door_binary, "door.cfg" }, directory.path(), FAST_CLOCK_SCALE);
        const std::optional<double> writer_ms
            = spawn_to_first_byte({ "/bin/echo", "x" }, directory.path(), FAST_CLOCK_SCALE);
        if (!door_ms || !writer_ms)
            return std::nullopt;
        figures.door_ms.push_back(*door_ms);
        figures.writer_ms.push_back(*writer_ms);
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

std::string ms(double value)
{
    return format("%.3f ms", value);
}

void add_real_pace_rows(
    std::vector<Row>& rows, const std::optional<RealPaceFigures>& real, const Options& options)
{
    if (!real) {
        add_failed(rows, "Idle CPU, whole answers, key latency and peak memory");
        return;
    }
    const std::string window = format("%.0f s", real->idle_window_s);
    rows.push_back({ "CPU, caller idle at the main menu (" + window + ", % of one core)",
        format("%.4f %%", real->door_idle.cpu_percent),
        format("%.4f %% (idle `cat`), ", real->cat_idle.cpu_percent)
            + format("%.4f %% (a loop waking once a second)", real->second_loop_idle.cpu_percent),
        format("goal ≤ %.2f %%", IDLE_CPU_GOAL_PERCENT),
        verdict(real->door_idle.cpu_percent <= IDLE_CPU_GOAL_PERCENT) });
    rows.push_back({ "Wake-ups while idle at the main menu (voluntary switches per minute)",
        format("%.1f /min", 60 * real->door_idle.wake_ups_per_second),
        format("%.1f /min (`cat`), ", 60 * real->cat_idle.wake_ups_per_second)
            + format("%.1f /min (once a second)", 60 * real->second_loop_idle.wake_ups_per_second),
        "goal ≤ 2 /min", verdict(60 * real->door_idle.wake_ups_per_second <= 2.0) });

    // R: the whole machine and the menu line, beside the line's own time for its bytes.
    const AnswerSamples& redraw = real->redraw;
    const double echo_key = median(real->latencies.echo_ms);
    const double redraw_goal = LATENCY_GOAL_RATIO * (real->write_ms + echo_key);
    const double redraw_last = median(redraw.last_ms);
    const std::string samples = std::to_string(redraw.last_ms.size());
    rows.push_back({ "R at the menu: key to first byte, median (" + samples + " redraws, real pace)",
        ms(median(redraw.first_ms)), ms(echo_key) + " (`cat` echo of a key)", "—", "—" });
    rows.push_back({ "R at the menu: key to last byte of the whole answer (" + std::to_string(redraw.bytes)
            + " B), median",
        ms(redraw_last),
        ms(median(real->echoed_screen.last_ms)) + " (`cat` echoing as many bytes); " + ms(real->write_ms)
            + " to write them",
        format("goal ≤ 2 × (write + echo) = %.3f ms", redraw_goal), verdict(redraw_last <= redraw_goal) });
    rows.push_back(
        { "R at the menu: key to last byte, worst of " + samples, ms(percentile(redraw.last_ms, 1.0)),
            ms(percentile(real->echoed_screen.last_ms, 1.0)) + " (`cat`)", "—", "—" });
    const double gap = percentile(redraw.longest_gap_ms, 1.0);
    rows.push_back({ "Longest gap inside one screen (the redraw, worst of " + samples + ")", ms(gap),
        ms(percentile(real->echoed_screen.longest_gap_ms, 1.0)) + " (`cat`, same bytes)",
        format("goal ≤ %.0f ms (a timed wait shows as 55 ms)", SCREEN_GAP_GOAL_MS),
        verdict(gap <= SCREEN_GAP_GOAL_MS) });

    const KeyLatencies& keys = real->latencies;
    const double door_median = median(keys.door_ms);
    const double echo_median = median(keys.echo_ms);
    const double door_p95 = percentile(keys.door_ms, 0.95);
    const double echo_p95 = percentile(keys.echo_ms, 0.95);
    const std::string count = std::to_string(options.keys);
    rows.push_back({ "Key to first byte of the answer, median (" + count + " HOLD keys)",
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

void add_round_rows(std::vector<Row>& rows, const std::optional<RoundFigures>& rounds)
{
    if (!rounds) {
        add_failed(rows, "Whole answers of a round");
        return;
    }
    const double echo = median(rounds->echo.last_ms);
    auto add = [&](const AnswerSamples& answer, const std::string& what) {
        if (answer.last_ms.empty())
            return;
        const double first = median(answer.first_ms);
        const double last = median(answer.last_ms);
        rows.push_back({ what + ": key to first / last byte, median (" + std::to_string(answer.last_ms.size())
                + ", " + std::to_string(answer.bytes) + " B)",
            ms(first) + " / " + ms(last), ms(echo) + " (`cat` echo)",
            format("last %.2f× the echo", last / echo)
                + format(", gap ≤ %.3f ms", percentile(answer.longest_gap_ms, 1.0)),
            "—" });
    };
    add(rounds->refusal, "A refused key (D with nothing bet)");
    add(rounds->hold, "A HOLD key");
    add(rounds->draw, "The draw (losing hands)");
}

void add_many_idle_rows(std::vector<Row>& rows, const std::optional<ManyIdleFigures>& many)
{
    if (!many) {
        add_failed(rows, "Many idle doors");
        return;
    }
    const std::string count = std::to_string(many->doors);
    rows.push_back({ count + " doors idle at the main menu: CPU together (" + format("%.0f s", many->window_s)
            + ", % of one core)",
        format("%.4f %%", many->doors_together.cpu_percent),
        format("%.4f %% (", many->loops_together.cpu_percent) + count + " loops waking once a second)",
        format("goal ≤ %.1f %%", MANY_IDLE_CPU_GOAL_PERCENT),
        verdict(many->doors_together.cpu_percent <= MANY_IDLE_CPU_GOAL_PERCENT) });
    rows.push_back({ count + " doors idle: wake-ups per door",
        format("%.2f /min", 60 * many->doors_together.wake_ups_per_second),
        format("%.1f /min (once a second)", 60 * many->loops_together.wake_ups_per_second), "goal ≤ 2 /min",
        verdict(60 * many->doors_together.wake_ups_per_second <= 2.0) });
}

void add_all_nodes_rows(std::vector<Row>& rows, const std::optional<AllNodesIdleFigures>& figures)
{
    if (!figures) {
        add_failed(rows, "Every node at once");
        return;
    }
    const std::string count = std::to_string(ALL_NODES_SESSIONS);
    const double ratio
        = figures->apart.cpu_percent > 0 ? figures->all_nodes.cpu_percent / figures->apart.cpu_percent : 0;
    rows.push_back({ count + " --all-nodes sessions idle in one directory: CPU together ("
            + format("%.0f s", figures->window_s) + ", % of one core)",
        format("%.4f %%", figures->all_nodes.cpu_percent),
        format("%.4f %% (", figures->apart.cpu_percent) + count + " one-at-a-time doors, each alone)",
        figures->apart.cpu_percent > 0 ? format("%.2f× (goal: N × one)", ratio) : "—",
        verdict(figures->all_nodes.cpu_percent <= MANY_IDLE_CPU_GOAL_PERCENT) });
    rows.push_back({ count + " --all-nodes sessions idle: wake-ups per session",
        format("%.2f /min", 60 * figures->all_nodes.wake_ups_per_second),
        format("%.2f /min (each alone)", 60 * figures->apart.wake_ups_per_second), "goal ≤ 2 /min",
        verdict(60 * figures->all_nodes.wake_ups_per_second <= 2.0) });
}

void add_saves_rows(std::vector<Row>& rows, const std::optional<SavesFigures>& figures)
{
    if (!figures) {
        add_failed(rows, "Every node saving at once");
        return;
    }
    const std::string count = std::to_string(SAVING_SESSIONS);
    const auto ratio = [](double door, double baseline) { return baseline > 0 ? door / baseline : 0; };
    struct Percentile {
        const char* name;
        double fraction;
        double goal;
    };
    for (const Percentile& p :
        { Percentile { "median", 0.5, 1.5 }, Percentile { "99th percentile", 0.99, 2.0 } }) {
        const double together = percentile(figures->all_nodes.records_ms, p.fraction);
        const double alone = percentile(figures->apart.records_ms, p.fraction);
        rows.push_back(
            { count + " --all-nodes sessions press Q together: Q to the last byte of the records screen, "
                    + p.name + " (" + std::to_string(SAVING_ROUNDS) + " rounds)",
                ms(together), ms(alone) + " (" + count + " doors alone, each in its own directory)",
                format("%.2f×", ratio(together, alone)) + format(" (goal ≤ %.1f×)", p.goal),
                verdict(ratio(together, alone) <= p.goal) });
    }
    const std::string many = std::to_string(SAVES_PER_SECOND_SESSIONS);
    const double saves = figures->all_nodes_many.saves_per_second;
    const double saves_apart = figures->apart_many.saves_per_second;
    rows.push_back({ many
            + " --all-nodes sessions press Q together: saves per second (first Q to the last session saved, "
              "median of "
            + std::to_string(SAVING_ROUNDS) + " rounds)",
        format("%.0f /s", saves), format("%.0f /s (", saves_apart) + many + " doors alone)",
        format("%.2f× (goal ≥ 0.8×)", ratio(saves, saves_apart)),
        verdict(ratio(saves, saves_apart) >= 0.8) });
}

void add_start_rows(std::vector<Row>& rows, const std::optional<StartFigures>& starts, const Options& options)
{
    if (!starts) {
        add_failed(rows, "Start-up to the first byte");
        return;
    }
    const double door_ms = median(starts->door_ms);
    const double writer_ms = median(starts->writer_ms);
    rows.push_back({ "Start-up to the first byte, median (" + std::to_string(options.starts)
            + " starts, both by `posix_spawn` on a socket pair)",
        format("%.2f ms", door_ms), format("%.2f ms (`echo x`)", writer_ms),
        format("goal ≤ %.0f ms", START_GOAL_MS) + format(" (%.1f× echo)", door_ms / writer_ms),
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

// ---- A session with four of the sysop's monitors attached, beside one without ----
// Two sessions at the real pace, one watched by three `vpoker MONITOR` on ptys and a fourth
// monitor that only counts the bytes it is sent: their idle cost over the same window, and
// their answers to R and to the HOLD keys, key by key in turn.

constexpr int WATCHING_MONITORS = 4;
constexpr double WATCHED_LAST_BYTE_GOAL_RATIO = 1.05;
constexpr double MONITOR_BYTES_GOAL_RATIO = 2.0;

// The fourth monitor: a plain connection to the session's socket, read at once.
class CountingMonitor {
public:
    explicit CountingMonitor(const std::string& socket_path)
    {
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
        if (socket_ >= 0
            && connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(socket_);
            socket_ = -1;
        }
    }
    ~CountingMonitor()
    {
        if (socket_ >= 0)
            close(socket_);
    }
    CountingMonitor(const CountingMonitor&) = delete;
    CountingMonitor& operator=(const CountingMonitor&) = delete;
    bool connected() const { return socket_ >= 0; }
    // Reads what has come, waiting up to `timeout_ms` for the first piece; the bytes so far.
    std::size_t read_available(int timeout_ms)
    {
        pollfd ready { socket_, POLLIN, 0 };
        while (poll(&ready, 1, timeout_ms) == 1) {
            char bytes[16384];
            const ssize_t got = recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got <= 0)
                break;
            received_ += static_cast<std::size_t>(got);
            timeout_ms = 0;
        }
        return received_;
    }

private:
    int socket_ = -1;
    std::size_t received_ = 0;
};

struct WatchedAnswers {
    AnswerSamples watched;
    AnswerSamples unwatched;
    std::size_t caller_bytes = 0; // what the watched caller received for these answers
    std::size_t monitor_bytes = 0; // what the counting monitor received meanwhile
};

struct MonitorFigures {
    IdleFigures watched_idle;
    IdleFigures unwatched_idle;
    double idle_window_s = 0;
    WatchedAnswers redraws; // R at the main menu
    WatchedAnswers holds; // the HOLD keys
};

DoorRun monitor_run(const Options& options, const ScratchDirectory& directory)
{
    DoorRun run;
    run.program = options.door_binary;
    run.arguments = { "MONITOR", directory.path() };
    run.line = LineKind::pty;
    return run;
}

struct Watchers {
    std::vector<std::unique_ptr<DoorProcess>> monitors;
    std::unique_ptr<CountingMonitor> counting;
    // Everything the monitors were sent is read, so that none of them waits on its pty.
    void drain()
    {
        for (auto& monitor : monitors)
            monitor->read_until_quiet(ANSWER_QUIET_MS, ANSWER_PATIENCE_MS);
        counting->read_available(0);
    }
};

// One answer of each session to the same keys, in the order given, so that the order can take
// turns; the watchers are read before each, so that what they were sent for the one before is
// not counted against it.
bool time_both(DoorProcess& watched, DoorProcess& unwatched, Watchers& watchers, std::string_view keys,
    const std::function<bool(std::string_view)>& complete, WatchedAnswers& answers, bool counted,
    bool watched_first)
{
    std::optional<AnswerTiming> watched_answer;
    std::optional<AnswerTiming> unwatched_answer;
    std::size_t monitor_bytes = 0;
    auto time_watched = [&] {
        watchers.drain();
        const std::size_t before = watchers.counting->read_available(0);
        watched_answer = time_answer(watched, keys, complete);
        watchers.drain();
        monitor_bytes = watchers.counting->read_available(0) - before;
    };
    auto time_unwatched = [&] {
        watchers.drain();
        unwatched_answer = time_answer(unwatched, keys, complete);
    };
    if (watched_first) {
        time_watched();
        time_unwatched();
    } else {
        time_unwatched();
        time_watched();
    }
    if (!watched_answer || !unwatched_answer) {
        complain(std::string(watched_answer ? "the unwatched door" : "the watched door") + " did not answer "
            + test_support::printable(keys));
        return false;
    }
    if (!counted)
        return true;
    answers.watched.add(*watched_answer);
    answers.unwatched.add(*unwatched_answer);
    answers.caller_bytes += watched_answer->bytes.size();
    answers.monitor_bytes += monitor_bytes;
    return true;
}

std::optional<MonitorFigures> measure_with_monitors(const Options& options)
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
    Watchers watchers;
    for (int count = 1; count < WATCHING_MONITORS; ++count) {
        watchers.monitors.push_back(std::make_unique<DoorProcess>(monitor_run(options, watched_directory)));
        DoorProcess& monitor = *watchers.monitors.back();
        if (!started(monitor, "a monitor")
            || !reach(monitor, MENU_END, ANSWER_PATIENCE_MS, "a monitor's screen"))
            return std::nullopt;
    }
    watchers.counting = std::make_unique<CountingMonitor>(watched_directory.file_path("monitor.sock"));
    if (!watchers.counting->connected()) {
        complain("the counting monitor cannot connect");
        return std::nullopt;
    }
    for (auto& monitor : watchers.monitors)
        monitor->read_until_quiet(SCREEN_QUIET_MS, ANSWER_PATIENCE_MS);
    watchers.counting->read_available(SCREEN_QUIET_MS);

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

    const auto redrawn = [](std::string_view bytes) {
        const std::size_t machine = bytes.rfind(CLEAR_SEQUENCE);
        return machine != std::string_view::npos && bytes.find(MENU_END, machine) != std::string_view::npos;
    };
    for (int sample = -WARM_UP_KEYS; sample < REDRAW_SAMPLES; ++sample)
        if (!time_both(
                watched, unwatched, watchers, "r", redrawn, figures.redraws, sample >= 0, sample % 2 == 0))
            return std::nullopt;
    if (!reach_holding_state(watched) || !reach_holding_state(unwatched))
        return std::nullopt;
    const auto answered = [](std::string_view bytes) { return !bytes.empty(); };
    for (int index = -WARM_UP_KEYS; index < options.keys; ++index) {
        const char key = static_cast<char>('1' + (index + WARM_UP_KEYS) % 5);
        if (!time_both(watched, unwatched, watchers, std::string_view(&key, 1), answered, figures.holds,
                index >= 0, index % 2 == 0))
            return std::nullopt;
    }
    hang_up(watched);
    hang_up(unwatched);
    for (auto& monitor : watchers.monitors)
        monitor->wait_exit(5000);
    return figures;
}

void add_watched_answer_rows(std::vector<Row>& rows, const WatchedAnswers& answers, const std::string& what)
{
    const std::string count = std::to_string(answers.watched.last_ms.size());
    const double watched_first = median(answers.watched.first_ms);
    const double unwatched_first = median(answers.unwatched.first_ms);
    rows.push_back({ what + ", four monitors: key to first byte, median (" + count + ")", ms(watched_first),
        ms(unwatched_first) + " (no monitor)", format("%.2f× (goal ≤ 2×)", watched_first / unwatched_first),
        verdict(watched_first <= LATENCY_GOAL_RATIO * unwatched_first) });
    const double watched_last = median(answers.watched.last_ms);
    const double unwatched_last = median(answers.unwatched.last_ms);
    rows.push_back({ what + ", four monitors: key to last byte, median (" + count + ")", ms(watched_last),
        ms(unwatched_last) + " (no monitor)",
        format("%.3f×", watched_last / unwatched_last)
            + format(" (goal ≤ %.2f×)", WATCHED_LAST_BYTE_GOAL_RATIO),
        verdict(watched_last <= WATCHED_LAST_BYTE_GOAL_RATIO * unwatched_last) });
    const double bytes_ratio = static_cast<double>(answers.monitor_bytes)
        / static_cast<double>(std::max<std::size_t>(answers.caller_bytes, 1));
    rows.push_back({ what + ": bytes to one monitor (" + count + " answers)",
        std::to_string(answers.monitor_bytes) + " B",
        std::to_string(answers.caller_bytes) + " B (to the caller)",
        format("%.2f×", bytes_ratio) + format(" (goal ≤ %.0f×)", MONITOR_BYTES_GOAL_RATIO),
        verdict(bytes_ratio <= MONITOR_BYTES_GOAL_RATIO) });
}

void add_monitor_rows(std::vector<Row>& rows, const std::optional<MonitorFigures>& figures)
{
    if (!figures) {
        add_failed(rows, "A session with four monitors attached");
        return;
    }
    const std::string window = format("%.0f s", figures->idle_window_s);
    rows.push_back({ "CPU, caller idle, four monitors attached (" + window + ", % of one core)",
        format("%.4f %%", figures->watched_idle.cpu_percent),
        format("%.4f %% (no monitor, same window)", figures->unwatched_idle.cpu_percent),
        format("goal ≤ %.2f %%", IDLE_CPU_GOAL_PERCENT),
        verdict(figures->watched_idle.cpu_percent <= IDLE_CPU_GOAL_PERCENT) });
    rows.push_back({ "Wake-ups while idle, four monitors attached (voluntary switches per minute)",
        format("%.1f /min", 60 * figures->watched_idle.wake_ups_per_second),
        format("%.1f /min (no monitor)", 60 * figures->unwatched_idle.wake_ups_per_second), "", "—" });
    add_watched_answer_rows(rows, figures->redraws, "R at the menu");
    add_watched_answer_rows(rows, figures->holds, "HOLD key");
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
        complain("usage: door_bench VPOKER_BINARY [--idle-seconds=N] [--keys=N] [--starts=N] [--doors=N] "
                 "[--saves-only]");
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
        if (argument == "--saves-only") {
            options.saves_only = true;
            continue;
        }
        if (!value_of("--idle-seconds=", options.idle_seconds) && !value_of("--keys=", options.keys)
            && !value_of("--starts=", options.starts) && !value_of("--doors=", options.doors)) {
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
    if (argument_count == 2 && arguments[1] == SECOND_LOOP_MODE)
        return run_second_loop();
    const std::optional<Options> options = parse_options(argument_count, arguments);
    if (!options)
        return 2;

    if (options->saves_only) {
        std::fprintf(stderr, "door_bench: %d and %d sessions pressing Q together, beside as many alone...\n",
            SAVING_SESSIONS, SAVES_PER_SECOND_SESSIONS);
        const std::optional<SavesFigures> saves = measure_saves(*options);
        std::vector<Row> rows;
        add_saves_rows(rows, saves);
        print_table(rows);
        return saves ? 0 : 1;
    }
    std::fprintf(stderr,
        "door_bench: a session at the real pace: title, %d s idle at the menu, %d redraws, %d keys...\n",
        options->idle_seconds, REDRAW_SAMPLES, options->keys);
    const std::optional<RealPaceFigures> real = measure_at_real_pace(*options);
    std::fprintf(stderr, "door_bench: refusals and rounds of play on a fast clock...\n");
    const std::optional<RoundFigures> rounds = measure_rounds(*options);
    std::fprintf(
        stderr, "door_bench: %d doors idle at once, %d s...\n", options->doors, options->idle_seconds);
    const std::optional<ManyIdleFigures> many = measure_many_idle(*options);
    std::fprintf(stderr, "door_bench: %d --all-nodes sessions idle beside as many alone, %d s...\n",
        ALL_NODES_SESSIONS, options->idle_seconds);
    const std::optional<AllNodesIdleFigures> all_nodes = measure_all_nodes_idle(*options);
    std::fprintf(stderr, "door_bench: %d and %d sessions pressing Q together, beside as many alone...\n",
        SAVING_SESSIONS, SAVES_PER_SECOND_SESSIONS);
    const std::optional<SavesFigures> saves = measure_saves(*options);
    std::fprintf(stderr, "door_bench: %d starts of the door and of echo...\n", options->starts);
    const std::optional<StartFigures> starts = measure_starts(*options);
    std::fprintf(stderr, "door_bench: the screens in both forms...\n");
    const std::optional<ScreenBytes> colour = measure_screen_bytes(*options, "GR");
    const std::optional<ScreenBytes> plain = measure_screen_bytes(*options, "NG");
    std::fprintf(stderr, "door_bench: two sessions at the real pace, one watched by four monitors...\n");
    const std::optional<MonitorFigures> monitored = measure_with_monitors(*options);

    std::vector<Row> rows;
    add_real_pace_rows(rows, real, *options);
    add_round_rows(rows, rounds);
    add_many_idle_rows(rows, many);
    add_all_nodes_rows(rows, all_nodes);
    add_saves_rows(rows, saves);
    add_start_rows(rows, starts, *options);
    add_byte_rows(rows, colour, plain);
    add_monitor_rows(rows, monitored);
    print_table(rows);
    const bool all_measured
        = real && rounds && many && all_nodes && saves && starts && colour && plain && monitored;
    return all_measured ? 0 : 1;
}
