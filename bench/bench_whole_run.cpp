// bench_whole_run: a whole run of varnok on a full-size input set, measured from outside, side
// by side with the input floor (bench_floor: the same netCDF reads with bare netCDF-C calls and
// "data.csv" line by line, nothing else).
//
//   bench_whole_run --varnok <bin> --runner <run_varnok> --floor <bench_floor>
//                   --inputs <folder> [--work <folder>] [--reps N] [--keep <folder>] [--trace <file>]
//
// Each repetition runs, one after the other: the floor; the floor with its buffers on large
// pages (bench_floor --large-pages); varnok through the runner with its
// standard output as a plain pipe (block-buffered, the total wall time); varnok through the
// runner with line-buffered standard output (stdbuf -oL), every line timestamped as it
// arrives, so that the time between marker lines gives each step of the run. The operator
// pauses are answered by the runner. Peak resident memory comes from wait4 on the runner,
// which includes varnok once the runner has waited for it.
//
// Figures: minimum and median over the repetitions; ratio run / floor; ratio peak memory /
// the memory the run must hold (the Bedmap2 grid, the daily archive and the global blocks).
// The work folder (default: "work-whole-run" next to the inputs) is emptied and refilled before
// every run, with links to the inputs. --keep empties a folder and copies into it every file the
// last block-buffered run wrote, and its standard output as "stdout.txt", for comparing two
// builds byte for byte. --trace writes the
// timestamped lines of the last line-buffered run to a file.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "varnok_mod.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_whole_run: %s\n", what.c_str());
  std::exit(2);
}

struct Line {
  double t;  // seconds since the child was started
  std::string text;
};

struct ChildResult {
  double wall = 0.0;       // seconds from fork to the end of wait4
  long maxrss_kb = 0;      // of the child and of every descendant it waited for
  double user = 0.0, sys = 0.0;  // processor time, the same way
  int status = 0;
  std::vector<Line> lines;  // standard output, one entry per line
};

// Runs argv in `dir` with standard output read through a pipe, timestamping each line.
ChildResult run_child(const std::vector<std::string>& argv, const std::string& dir) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execvp(args[0], args.data());
    std::fprintf(stderr, "bench_whole_run: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(out[1]);

  ChildResult r;
  std::string pending;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read(out[0], buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    pending.append(buf.data(), static_cast<std::size_t>(n));
    std::size_t start = 0, nl;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
      r.lines.push_back({t, pending.substr(start, nl - start)});
      start = nl + 1;
    }
    pending.erase(0, start);
  }
  close(out[0]);
  const double t_eof = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!pending.empty()) r.lines.push_back({t_eof, pending});

  rusage ru{};
  while (wait4(pid, &r.status, 0, &ru) < 0)
    if (errno != EINTR) fail("wait4");
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.maxrss_kb = ru.ru_maxrss;
  r.user = static_cast<double>(ru.ru_utime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_utime.tv_usec);
  r.sys = static_cast<double>(ru.ru_stime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_stime.tv_usec);
  return r;
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \r");
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> tokens(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool is_integer(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Marker lines of a run, in the order they come. Each finds the first line after the previous
// marker that matches.
struct Marker {
  const char* name;
  bool (*match)(const std::string& trimmed);
};

const Marker kMarkers[] = {
    {"lecture", [](const std::string& s) { return s.rfind("lecture", 0) == 0; }},
    {"first line after lecture", [](const std::string&) { return true; }},
    {"count line", [](const std::string& s) { return s.rfind("nbr obs :", 0) == 0; }},
    {"selection count", [](const std::string& s) { return s.rfind("nb_aws apres selec", 0) == 0; }},
    {"call stat_grid_def", [](const std::string& s) { return s == "call stat_grid_def"; }},
    {"end stat_grid_def()", [](const std::string& s) { return s == "end stat_grid_def()"; }},
    {"model file name", [](const std::string& s) { return s == "TULcst-AN50km-126x98.cdf"; }},
    {"loading mode", [](const std::string& s) { return s == "monthly"; }},
    {"first pause", [](const std::string& s) { return s.find("To continue from background") != std::string::npos; }},
    {"second pause", [](const std::string& s) { return s.find("To continue from background") != std::string::npos; }},
    {"last month line",
     [](const std::string& s) {
       const auto w = tokens(s);
       return w.size() >= 2 && w[0] == "2016" && w[1] == "432";
     }},
    {"end extrapol", [](const std::string& s) { return s == "end extrapol"; }},
    {"pixel count", [](const std::string& s) { return is_integer(s); }},
    {"summary", [](const std::string& s) { return s.rfind("-----", 0) == 0; }},
};
constexpr int kNumMarkers = static_cast<int>(std::size(kMarkers));

// Steps as intervals between markers (index into kMarkers; -1 is the start of the child, and
// kNumMarkers its end).
struct Step {
  const char* name;
  int from, to;
  const char* floor_part;  // the floor's share of the step, or nullptr
};

const Step kSteps[] = {
    {"start-up (to \"lecture\")", -1, 0, nullptr},
    {"Bedmap2 grid read", 0, 1, "bedmap2.nc"},
    {"observation records", 1, 2, "data.csv"},
    {"selection (10-km mask grid)", 2, 3, nullptr},
    {"statistics grid", 3, 5, nullptr},
    {"model grid and pixels, archive", 5, 7, "TULcst-AN50km-126x98.cdf"},
    {"operator pauses", 7, 9, nullptr},
    {"monthly SMB loading", 9, 10, "TUL_SMB.nc"},
    {"model values (extrapol2)", 10, 11, nullptr},
    {"station files, passes", 11, 12, nullptr},
    {"grid dumps", 12, 13, nullptr},
    {"summary and exit", 13, kNumMarkers, nullptr},
};
constexpr int kNumSteps = static_cast<int>(std::size(kSteps));

// Times of the markers in a run's output; fails when one is missing.
std::vector<double> marker_times(const ChildResult& r) {
  std::vector<double> t;
  std::size_t at = 0;
  for (const auto& m : kMarkers) {
    while (at < r.lines.size() && !m.match(trim(r.lines[at].text))) ++at;
    if (at == r.lines.size()) fail(std::string("marker not found in the run's output: ") + m.name);
    t.push_back(r.lines[at].t);
    ++at;
  }
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The floor's "floor <part> <seconds>" lines.
std::map<std::string, double> floor_parts(const ChildResult& r) {
  std::map<std::string, double> parts;
  for (const auto& l : r.lines) {
    const auto w = tokens(l.text);
    if (w.size() == 3 && w[0] == "floor") parts[w[1]] = std::strtod(w[2].c_str(), nullptr);
  }
  return parts;
}

void check_run(const ChildResult& r, const char* what) {
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
    fail(std::string(what) + " did not end with status 0 (wait status " + std::to_string(r.status) + ")");
}

// The work folder holds links to the inputs; whatever a run writes is removed before the next.
void prepare_work(const fs::path& inputs, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  for (const char* f : {"data.csv", "bedmap2.nc", "Dorvex_mask.nc", "TULcst-AN50km-126x98.cdf", "TUL_SMB.nc"}) {
    if (!fs::exists(inputs / f)) fail((inputs / f).string() + " is missing");
    fs::create_symlink(fs::absolute(inputs / f), work / f);
  }
}

// Reads every input once so that the floor and the runs all start from the page cache.
void warm_page_cache(const fs::path& inputs) {
  std::vector<char> buf(1 << 20);
  for (const auto& e : fs::directory_iterator(inputs)) {
    std::ifstream in(e.path(), std::ios::binary);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    }
  }
}

std::string arg_value(int& i, int argc, char** argv) {
  if (i + 1 >= argc) fail(std::string("missing value after ") + argv[i]);
  return argv[++i];
}

}  // namespace

int main(int argc, char** argv) {
  std::string varnok, runner, floor_bin, inputs, work, keep, trace;
  int reps = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--varnok") varnok = arg_value(i, argc, argv);
    else if (a == "--runner") runner = arg_value(i, argc, argv);
    else if (a == "--floor") floor_bin = arg_value(i, argc, argv);
    else if (a == "--inputs") inputs = arg_value(i, argc, argv);
    else if (a == "--work") work = arg_value(i, argc, argv);
    else if (a == "--keep") keep = arg_value(i, argc, argv);
    else if (a == "--trace") trace = arg_value(i, argc, argv);
    else if (a == "--reps") reps = std::max(1, std::atoi(arg_value(i, argc, argv).c_str()));
    else fail("unknown argument " + std::string(a));
  }
  if (varnok.empty() || runner.empty() || floor_bin.empty() || inputs.empty())
    fail("usage: bench_whole_run --varnok <bin> --runner <run_varnok> --floor <bench_floor> --inputs <folder> "
         "[--work <folder>] [--reps N] [--keep <folder>] [--trace <file>]");
  varnok = fs::absolute(varnok).string();
  runner = fs::absolute(runner).string();
  floor_bin = fs::absolute(floor_bin).string();
  if (work.empty()) work = (fs::path(inputs).parent_path() / "work-whole-run").string();
  const fs::path in_dir = fs::weakly_canonical(fs::absolute(inputs)), work_dir = fs::weakly_canonical(fs::absolute(work));
  // The work folder is emptied before each run: it must not hold the inputs.
  const auto rel = in_dir.lexically_relative(work_dir);
  if (in_dir == work_dir || (!rel.empty() && *rel.begin() != ".."))
    fail("the work folder must not be or contain the inputs folder");
  if (!keep.empty()) {
    const fs::path k = fs::weakly_canonical(fs::absolute(keep));
    const auto krel = in_dir.lexically_relative(k);
    if (k == in_dir || (!krel.empty() && *krel.begin() != "..")) fail("the --keep folder must not be or contain the inputs");
  }

  warm_page_cache(in_dir);
  check_run(run_child({floor_bin, in_dir.string()}, ""), "bench_floor");  // warm-up, not counted

  std::vector<double> floor_wall, floor_outside, large_wall, run_wall, prof_wall, run_rss, floor_rss;
  std::vector<double> floor_user, floor_sys, large_user, large_sys, run_user, run_sys;
  std::map<std::string, std::vector<double>> floor_part;
  std::vector<std::vector<double>> step_time(kNumSteps);
  std::string count_line, selection_line;
  long csv_lines = -1;

  for (int rep = 1; rep <= reps; ++rep) {
    const ChildResult f = run_child({floor_bin, in_dir.string()}, "");
    check_run(f, "bench_floor");
    floor_wall.push_back(f.wall);
    floor_rss.push_back(static_cast<double>(f.maxrss_kb));
    floor_user.push_back(f.user);
    floor_sys.push_back(f.sys);
    std::map<std::string, double> parts = floor_parts(f);
    for (const auto& [part, sec] : parts) floor_part[part].push_back(sec);
    floor_outside.push_back(f.wall - parts["total"]);
    for (const auto& l : f.lines) {
      const auto w = tokens(l.text);
      if (w.size() == 4 && w[0] == "floor" && w[1] == "data.csv" && w[2] == "lines") csv_lines = std::atol(w[3].c_str());
    }

    const ChildResult fl = run_child({floor_bin, "--large-pages", in_dir.string()}, "");
    check_run(fl, "bench_floor --large-pages");
    large_wall.push_back(fl.wall);
    large_user.push_back(fl.user);
    large_sys.push_back(fl.sys);

    prepare_work(in_dir, work_dir);
    const ChildResult r = run_child({runner, "--signal", varnok, work_dir.string()}, "");
    check_run(r, "varnok");
    run_wall.push_back(r.wall);
    run_rss.push_back(static_cast<double>(r.maxrss_kb));
    run_user.push_back(r.user);
    run_sys.push_back(r.sys);
    for (const auto& l : r.lines) {
      const std::string s = trim(l.text);
      if (s.rfind("nbr obs :", 0) == 0) count_line = s;
      if (s.rfind("nb_aws apres selec", 0) == 0) selection_line = s;
    }
    if (rep == reps && !keep.empty()) {
      fs::remove_all(keep);
      fs::create_directories(keep);
      for (const auto& e : fs::directory_iterator(work_dir))
        if (!fs::is_symlink(e.path())) fs::copy_file(e.path(), fs::path(keep) / e.path().filename());
      std::ofstream out(fs::path(keep) / "stdout.txt", std::ios::binary);
      for (const auto& l : r.lines) out << l.text << '\n';
    }

    prepare_work(in_dir, work_dir);
    const ChildResult p = run_child({"stdbuf", "-oL", runner, "--signal", varnok, work_dir.string()}, "");
    check_run(p, "varnok (line-buffered)");
    prof_wall.push_back(p.wall);
    const auto t = marker_times(p);
    if (rep == reps && !trace.empty()) {
      std::FILE* out = std::fopen(trace.c_str(), "w");
      if (out == nullptr) fail("cannot write " + trace);
      for (const auto& l : p.lines) std::fprintf(out, "%9.4f %s\n", l.t, l.text.c_str());
      std::fclose(out);
    }
    for (int s = 0; s < kNumSteps; ++s) {
      const double from = kSteps[s].from < 0 ? 0.0 : t[static_cast<std::size_t>(kSteps[s].from)];
      const double to = kSteps[s].to >= kNumMarkers ? p.wall : t[static_cast<std::size_t>(kSteps[s].to)];
      step_time[static_cast<std::size_t>(s)].push_back(to - from);
    }
    std::fprintf(stderr,
                 "repetition %d of %d: floor %.3f s, floor on large pages %.3f s, run %.3f s, line-buffered run %.3f s\n",
                 rep, reps, f.wall, fl.wall, r.wall, p.wall);
  }
  fs::remove_all(work_dir);

  // The memory a run must hold: the Bedmap2 grid, the daily archive and the other global blocks.
  const double bedmap_bytes = 2.0 * NBM * NBM * 4 + 2.0 * NBM * 4;
  const double archive_bytes = static_cast<double>(DailyArchive::count) * sizeof(float);
  const double blocks_bytes = static_cast<double>(sizeof(indic_25_5_t) + sizeof(para_stat_t) + sizeof(param_25_t) +
                                                  sizeof(param_10km_t) + sizeof(run_values_t));
  const double required = bedmap_bytes + archive_bytes + blocks_bytes;
  const double MB = 1.0e6;

  long ncpu = sysconf(_SC_NPROCESSORS_ONLN);
  double load1 = 0.0;
  if (std::FILE* la = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(la, "%lf", &load1) != 1) load1 = 0.0;
    std::fclose(la);
  }

  std::printf("whole run of varnok, %d repetition(s), %ld processors, load average %.2f at the end\n", reps, ncpu,
              load1);
  std::printf("inputs: %s\n", in_dir.c_str());
  std::printf("reader's count line:   %s\n", count_line.c_str());
  std::printf("selection count line:  %s\n", selection_line.c_str());
  {
    // The records of a generated table take one line each after the header.
    const auto w = tokens(count_line);
    const long kept = w.size() >= 4 ? std::atol(w[3].c_str()) : -1;
    if (csv_lines >= 1 && kept != csv_lines - 1)
      std::printf("NOTE: the reader kept %ld stations of %ld lines of records\n", kept, csv_lines - 1);
    else
      std::printf("the reader kept every record: %ld stations\n", kept);
  }
  std::printf("\n%-34s %10s %10s\n", "wall time (s)", "min", "median");
  std::printf("%-34s %10.3f %10.3f\n", "input floor (bench_floor)", minimum(floor_wall), median(floor_wall));
  std::printf("%-34s %10.3f %10.3f\n", "input floor on large pages", minimum(large_wall), median(large_wall));
  std::printf("%-34s %10.3f %10.3f\n", "varnok (stdout a pipe)", minimum(run_wall), median(run_wall));
  std::printf("%-34s %10.3f %10.3f\n", "varnok (stdout line-buffered)", minimum(prof_wall), median(prof_wall));
  // Processor time: the user part is the work of the program itself and varies little from run
  // to run; the system part is mostly the kernel providing fresh memory, which on a virtual
  // machine can cost several times more from one run to the next.
  std::printf("\n%-34s %10s %10s\n", "processor time (s, median)", "user", "system");
  std::printf("%-34s %10.3f %10.3f\n", "input floor", median(floor_user), median(floor_sys));
  std::printf("%-34s %10.3f %10.3f\n", "input floor on large pages", median(large_user), median(large_sys));
  std::printf("%-34s %10.3f %10.3f\n", "varnok with the runner", median(run_user), median(run_sys));

  // Ratios within each repetition, whose runs follow each other closely, then their median: the
  // load of a shared machine drifts less within a repetition than across them.
  std::vector<double> ratio_floor, ratio_large;
  for (std::size_t i = 0; i < run_wall.size(); ++i) {
    ratio_floor.push_back(run_wall[i] / floor_wall[i]);
    ratio_large.push_back(run_wall[i] / large_wall[i]);
  }
  std::printf("\n%-34s %10s %10s %10s\n", "ratio", "of minima", "of medians", "median of");
  std::printf("%-34s %10s %10s %10s\n", "", "", "", "pairs");
  std::printf("%-34s %10.2f %10.2f %10.2f\n", "run / floor", minimum(run_wall) / minimum(floor_wall),
              median(run_wall) / median(floor_wall), median(ratio_floor));
  std::printf("%-34s %10.2f %10.2f %10.2f\n", "run / floor on large pages", minimum(run_wall) / minimum(large_wall),
              median(run_wall) / median(large_wall), median(ratio_large));

  std::printf("\n%-34s %10s %10s %10s %10s\n", "step (line-buffered run)", "min (s)", "median (s)", "floor (s)",
              "above (s)");
  for (int s = 0; s < kNumSteps; ++s) {
    const auto& v = step_time[static_cast<std::size_t>(s)];
    double fl = 0.0;
    if (kSteps[s].floor_part != nullptr && floor_part.count(kSteps[s].floor_part))
      fl = median(floor_part[kSteps[s].floor_part]);
    // The mask file is read by the selection (four fields) and the statistics grid (three).
    if (std::string_view(kSteps[s].name) == "selection (10-km mask grid)" && floor_part.count("Dorvex_mask.nc"))
      fl = median(floor_part["Dorvex_mask.nc"]) * 4.0 / 7.0;
    if (std::string_view(kSteps[s].name) == "statistics grid" && floor_part.count("Dorvex_mask.nc"))
      fl = median(floor_part["Dorvex_mask.nc"]) * 3.0 / 7.0;
    std::printf("%-34s %10.3f %10.3f %10.3f %10.3f\n", kSteps[s].name, minimum(v), median(v), fl, median(v) - fl);
  }
  std::printf("\n%-34s %10s\n", "floor by input (s, median)", "");
  for (auto& [part, v] : floor_part) std::printf("  %-32s %10.3f\n", part.c_str(), median(v));
  std::printf("  %-32s %10.3f\n", "start-up and exit", median(floor_outside));

  std::printf("\nmemory (MB = 10^6 bytes)\n");
  std::printf("  %-44s %10.1f\n", "Bedmap2 grid", bedmap_bytes / MB);
  std::printf("  %-44s %10.1f\n", "daily archive", archive_bytes / MB);
  std::printf("  %-44s %10.1f\n", "other global blocks", blocks_bytes / MB);
  std::printf("  %-44s %10.1f\n", "required in all", required / MB);
  std::printf("  %-44s %10.1f\n", "peak resident, varnok (max over runs)", *std::max_element(run_rss.begin(), run_rss.end()) * 1024 / MB);
  std::printf("  %-44s %10.1f\n", "peak resident, bench_floor", *std::max_element(floor_rss.begin(), floor_rss.end()) * 1024 / MB);
  std::printf("  %-44s %10.3f\n", "ratio peak / required",
              *std::max_element(run_rss.begin(), run_rss.end()) * 1024 / required);
  return 0;
}
