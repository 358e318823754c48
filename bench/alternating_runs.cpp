// Times commands on one file, alternating them in one process so that all see the same machine state, and reports
// each one's median and its peak resident memory (through /usr/bin/time, when it is there).
//
//   alternating_runs RUNS FILE OUT_DIR -- NAME PROGRAM ARG... [-- NAME PROGRAM ARG...]...
//
// In the arguments {in} stands for FILE and {out} for a scratch file in OUT_DIR; an argument {stdout} sends the
// command's standard output to that file instead. Prints "NAME MEDIAN_MS MIN_MS MAX_MS PEAK_KIB" a command.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Command {
	std::string name;
	std::vector<std::string> args;
	bool to_stdout;
};

double run(const std::vector<std::string> &args, const std::string &stdout_path)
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
	return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// Peak resident memory in KiB, as GNU time reports it (ru_maxrss from our
// own wait4 would not do: it survives exec).
long peak_kib(const std::vector<std::string> &args, const std::string &stdout_path, const std::string &report)
{
	if (access("/usr/bin/time", X_OK) != 0)
		return -1;
	std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
	timed.insert(timed.end(), args.begin(), args.end());
	run(timed, stdout_path);
	long kib = -1;
	if (std::FILE *file = std::fopen(report.c_str(), "r")) {
		if (std::fscanf(file, "%ld", &kib) != 1)
			kib = -1;
		std::fclose(file);
	}
	return kib;
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc < 7 || std::strcmp(argv[4], "--") != 0) {
		std::fprintf(stderr, "usage: alternating_runs RUNS FILE OUT_DIR -- NAME PROGRAM ARG... [-- ...]\n");
		return 2;
	}
	int runs = std::atoi(argv[1]);
	std::string in = argv[2];
	std::string out = std::string(argv[3]) + "/alternating-out";
	std::string report = std::string(argv[3]) + "/alternating-rss";
	std::vector<Command> commands;
	for (int i = 4; i < argc; i++) {
		if (std::strcmp(argv[i], "--") == 0) {
			commands.push_back({argv[++i], {}, false});
			continue;
		}
		std::string arg = argv[i];
		if (arg == "{stdout}")
			commands.back().to_stdout = true;
		else
			commands.back().args.push_back(arg == "{in}" ? in : arg == "{out}" ? out : arg);
	}
	std::vector<std::vector<double>> times(commands.size());
	for (const Command &command : commands) // one untimed round warms the page cache and the binaries
		run(command.args, command.to_stdout ? out : "");
	for (int r = 0; r < runs; r++) {
		// Rotate the order so that no command always runs first.
		for (std::size_t k = 0; k < commands.size(); k++) {
			std::size_t c = (static_cast<std::size_t>(r) + k) % commands.size();
			times[c].push_back(run(commands[c].args, commands[c].to_stdout ? out : ""));
		}
	}
	for (std::size_t c = 0; c < commands.size(); c++) {
		std::vector<double> t = times[c];
		std::sort(t.begin(), t.end());
		double median = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
		long peak = peak_kib(commands[c].args, commands[c].to_stdout ? out : "", report);
		std::printf("%s %.2f %.2f %.2f %ld\n", commands[c].name.c_str(), median * 1e3, t.front() * 1e3,
			    t.back() * 1e3, peak);
	}
	std::remove(out.c_str());
	std::remove(report.c_str());
	return 0;
}
