// The whole run on arbitrary input bytes and rate texts. The input is
// "SOURCE\0TARGET\0FILE BYTES". Whatever the bytes, the output must be
// the file translated (CR LF to LF, nothing from the first 0x1A on), cut
// into pieces of at most 199 characters, the timing pieces retimed and
// every LF written as CR LF; so outside the stamps every byte is copied
// and every timing line keeps its length. A file behind a UTF-16 or
// UTF-32 mark is the same in units. The status must be 0, or -1 with no
// output written when a rate is not a finite number above zero.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "run.h"
#include "reference.h"

namespace {

std::string read_all(int fd)
{
	std::string bytes;
	char block[4096];
	lseek(fd, 0, SEEK_SET);
	for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
		bytes.append(block, static_cast<std::size_t>(got));
	return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::string all(reinterpret_cast<const char *>(data), size);
	std::size_t first = all.find('\0');
	std::size_t second = first == std::string::npos ? first : all.find('\0', first + 1);
	std::string source = "25";
	std::string target = "23.976";
	std::string file = all;
	if (second != std::string::npos) {
		source = all.substr(0, first);
		target = all.substr(first + 1, second - first - 1);
		file = all.substr(second + 1);
	}

	int in = memfd_create("in", 0);
	int out = memfd_create("out", 0);
	if (in < 0 || out < 0 || write(in, file.data(), file.size()) != static_cast<ssize_t>(file.size()))
		__builtin_trap();
	// The run reads a held descriptor from where it stands.
	lseek(in, 0, SEEK_SET);
	std::string in_path = "/proc/self/fd/" + std::to_string(in);
	std::string out_path = "/proc/self/fd/" + std::to_string(out);
	std::vector<std::string> args = {"srtretime", in_path, source, target, out_path};
	std::vector<char *> argv;
	for (auto &arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	RunReport report;
	int status = run_conversion_reporting(5, argv.data(), &report);
	double source_rate = read_rate(source.data());
	double target_rate = read_rate(target.data());
	bool usable = is_usable_rate(source_rate) && is_usable_rate(target_rate);
	std::string got = read_all(out);
	close(in);
	close(out);
	if (!usable) {
		if (status != kStatusUsage || !got.empty())
			__builtin_trap();
		return 0;
	}
	if (status != kStatusDone || got != reference_output(file, source_rate, target_rate))
		__builtin_trap();
	return 0;
}
