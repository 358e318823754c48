// Times whole-file runs of srtretime (the classic call, and the options
// form's `--from 23.976 --to 25`) against the bare 4096-byte copy loop and
// cat, alternating them in one process so that all four see the same
// machine state, and reports medians and each one's peak resident memory
// (through /usr/bin/time, when it is there).
//
//   whole_file_bench TOOL COPY_LOOP RUNS OUT_DIR FILE:CUES...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Sample {
	double seconds;
};

// Runs argv with standard output sent to `stdout_path` (when not empty).
Sample timed_run(const std::vector<std::string> &args, const std::string &stdout_path)
{
	std::vector<char *> argv;
	for (const auto &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (!stdout_path.empty())
		posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	timespec start;
	timespec end;
	clock_gettime(CLOCK_MONOTONIC, &start);
	pid_t pid;
	if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
		std::perror(argv[0]);
		std::exit(1);
	}
	int status;
	waitpid(pid, &status, 0);
	clock_gettime(CLOCK_MONOTONIC, &end);
	posix_spawn_file_actions_destroy(&actions);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "%s failed with status %d\n", argv[0], status);
		std::exit(1);
	}
	double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
			 static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
	return {seconds};
}

// Peak resident memory in KiB, as GNU time reports it. ru_maxrss from our
// own wait4 would not do: it survives exec, so a child spawned from this
// (larger) process reports this process's peak when that is higher.
long peak_rss_kib(const std::vector<std::string> &args, const std::string &stdout_path,
		  const std::string &report)
{
	std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
	timed.insert(timed.end(), args.begin(), args.end());
	timed_run(timed, stdout_path);
	std::FILE *file = std::fopen(report.c_str(), "r");
	long kib = -1;
	if (file != nullptr) {
		if (std::fscanf(file, "%ld", &kib) != 1)
			kib = -1;
		std::fclose(file);
	}
	return kib;
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	std::size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long file_size(const std::string &path)
{
	std::FILE *file = std::fopen(path.c_str(), "rb");
	if (file == nullptr)
		return -1;
	std::fseek(file, 0, SEEK_END);
	long size = std::ftell(file);
	std::fclose(file);
	return size;
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc < 6) {
		std::fprintf(stderr, "usage: whole_file_bench TOOL COPY_LOOP RUNS OUT_DIR FILE:CUES...\n");
		return 2;
	}
	std::string tool = argv[1];
	std::string copy = argv[2];
	int runs = std::atoi(argv[3]);
	std::string out = std::string(argv[4]) + "/bench-out";
	std::string report = std::string(argv[4]) + "/bench-rss";
	bool have_time = access("/usr/bin/time", X_OK) == 0;
	std::printf("%-24s %7s %8s | %8s %8s %8s %8s | %9s %11s | %9s %8s %9s | %23s\n", "file", "MB", "cues",
		    "tool ms", "opts ms", "copy ms", "cat ms", "tool MB/s", "tool cues/s", "tool/copy", "tool/cat",
		    "opts/tool", "peak KiB tool/opts/copy/cat");
	for (int i = 5; i < argc; i++) {
		std::string spec = argv[i];
		std::size_t colon = spec.rfind(':');
		std::string path = spec.substr(0, colon);
		double cues = std::atof(spec.c_str() + colon + 1);
		std::vector<std::string> tool_args = {tool, path, "23.976", "25", out};
		std::vector<std::string> options_args = {tool, "--from", "23.976", "--to", "25", path, out};
		std::vector<std::string> copy_args = {copy, path, out};
		std::vector<std::string> cat_args = {"/bin/cat", path};
		// One untimed round warms the page cache and the binaries.
		timed_run(tool_args, "");
		timed_run(options_args, "");
		timed_run(copy_args, "");
		timed_run(cat_args, out);
		std::vector<double> tool_times;
		std::vector<double> options_times;
		std::vector<double> copy_times;
		std::vector<double> cat_times;
		for (int run = 0; run < runs; run++) {
			// Rotate the order so no program always runs first.
			for (int k = 0; k < 4; k++) {
				switch ((run + k) % 4) {
				case 0:
					tool_times.push_back(timed_run(tool_args, "").seconds);
					break;
				case 3:
					options_times.push_back(timed_run(options_args, "").seconds);
					break;
				case 1:
					copy_times.push_back(timed_run(copy_args, "").seconds);
					break;
				default:
					cat_times.push_back(timed_run(cat_args, out).seconds);
					break;
				}
			}
		}
		double size_mb = static_cast<double>(file_size(path)) / 1e6;
		double t = median(tool_times);
		double o = median(options_times);
		double c = median(copy_times);
		double k = median(cat_times);
		std::string name = path.substr(path.rfind('/') + 1);
		long tool_peak = have_time ? peak_rss_kib(tool_args, "", report) : -1;
		long options_peak = have_time ? peak_rss_kib(options_args, "", report) : -1;
		long copy_peak = have_time ? peak_rss_kib(copy_args, "", report) : -1;
		long cat_peak = have_time ? peak_rss_kib(cat_args, out, report) : -1;
		std::printf("%-24s %7.2f %8.0f | %8.2f %8.2f %8.2f %8.2f | %9.0f %11.3g | %9.2f %8.2f %9.2f | %5ld %5ld %5ld %5ld\n",
			    name.c_str(), size_mb, cues, t * 1e3, o * 1e3, c * 1e3, k * 1e3, size_mb / t, cues / t,
			    t / c, t / k, o / t, tool_peak, options_peak, copy_peak, cat_peak);
	}
	std::remove(out.c_str());
	std::remove(report.c_str());
	return 0;
}
