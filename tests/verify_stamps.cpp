// Checks the retimer on every stamp from 00:00:00,000 to 99:59:59,999
// (360 million) for each rate pair: the line that retime_line writes, by
// its short path where that takes the line, must equal the one the
// general steps alone write (the decimal conversions, the carry and fit
// rules), and every stamp written must be a valid HH:MM:SS,mmm. (The
// decimal conversions' own fast paths are held to their exact paths by
// decimal_test and the fuzzers.)
//
//   verify_stamps [STRIDE [THREADS]]
//
// STRIDE 1 (the default) checks every stamp; a larger one checks every
// STRIDE-th, for a quick sampled run.
//
// Then it checks lines of two random stamps with any digits in every
// field (minutes and seconds up to 99 too), one for every 4 × STRIDE
// stamps of the sweep, for those rate pairs and for pairs that push
// times past 100 hours or down to nothing.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "decimal.h"
#include "timing_line.h"

using namespace srtretime;

namespace {

struct RatePair {
	const char *source;
	const char *target;
};

const RatePair kPairs[] = {
	{"23.976", "25"}, {"25", "23.976"}, {"24", "25"},    {"25", "24"},
	{"23.976", "24"}, {"29.97", "25"},  {"25", "25"},    {"30", "29.97"},
};

const RatePair kRandomPairs[] = {
	{"23.976", "25"}, {"25", "23.976"}, {"1", "3"}, {"3", "1"},
	{"1", "2"},       {"7", "0.0001"},     {"1e-300", "1e300"}, {"1e300", "1e-300"},
	{"0.5", "0.4999"},
};

constexpr std::int64_t kStamps = 100LL * 3600 * 1000; // 00:00:00,000 .. 99:59:59,999

void write_stamp(std::int64_t ms, char *out)
{
	auto put = [](char *at, std::int64_t value, int digits) {
		for (int i = digits - 1; i >= 0; i--, value /= 10)
			at[i] = static_cast<char>('0' + value % 10);
	};
	put(out, ms / 3600000, 2);
	out[2] = ':';
	put(out + 3, ms / 60000 % 60, 2);
	out[5] = ':';
	put(out + 6, ms / 1000 % 60, 2);
	out[8] = ',';
	put(out + 9, ms % 1000, 3);
	out[12] = '\0';
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

bool is_valid_stamp(const char *s)
{
	return is_digit(s[0]) && is_digit(s[1]) && s[2] == ':' && s[3] >= '0' && s[3] <= '5' &&
	       is_digit(s[4]) && s[5] == ':' && s[6] >= '0' && s[6] <= '5' && is_digit(s[7]) &&
	       s[8] == ',' && is_digit(s[9]) && is_digit(s[10]) && is_digit(s[11]);
}

// "START --> END" and an LF, as a timing line is read.
void make_line(const char *start, const char *end, char *line)
{
	std::memcpy(line, start, 12);
	std::memcpy(line + 12, " --> ", 5);
	std::memcpy(line + 17, end, 12);
	line[29] = '\n';
	line[30] = '\0';
}

struct Result {
	std::atomic<std::int64_t> checked{0};
	std::atomic<std::int64_t> mismatches{0};
	std::atomic<std::int64_t> invalid{0};
	std::atomic<std::int64_t> unchanged{0};
};

void check_range(const RatePair &pair, std::int64_t first, std::int64_t stride, int step,
		 Result *result)
{
	double source = read_decimal(pair.source);
	double target = read_decimal(pair.target);
	char line[31];
	char stamp[13];
	char expected[31];
	std::int64_t checked = 0;
	for (std::int64_t ms = first; ms < kStamps; ms += stride * step) {
		write_stamp(ms, stamp);
		make_line(stamp, stamp, line);
		std::memcpy(expected, line, sizeof line);
		bool fits = try_retime_line(line, source, target);
		bool fits_by_steps = retime_line_by_steps(expected, source, target);
		bool same = fits == fits_by_steps && std::memcmp(line, expected, sizeof line) == 0;
		if (!same && result->mismatches++ < 20) {
			std::printf("MISMATCH %s -> %s: %.12s gave %.12s, by the steps %.12s\n", pair.source, pair.target,
				    stamp, line, expected);
		}
		if (fits && (!is_valid_stamp(line) || !is_valid_stamp(line + 17)))
			result->invalid++;
		if (!fits)
			result->unchanged++;
		checked++;
	}
	result->checked += checked;
}

// xorshift64*: the same lines on every run.
std::uint64_t next_random(std::uint64_t *state)
{
	*state ^= *state >> 12;
	*state ^= *state << 25;
	*state ^= *state >> 27;
	return *state * 0x2545F4914F6CDD1Du;
}

void random_stamp(std::uint64_t *state, char *out)
{
	std::uint64_t r = next_random(state);
	for (int at : {0, 1, 3, 4, 6, 7, 9, 10, 11}) {
		out[at] = static_cast<char>('0' + r % 10);
		r /= 10;
	}
	out[2] = ':';
	out[5] = ':';
	out[8] = ',';
	out[12] = '\0';
}

void check_random(const RatePair &pair, std::int64_t count, std::uint64_t seed, Result *result)
{
	double source = read_decimal(pair.source);
	double target = read_decimal(pair.target);
	std::uint64_t state = seed;
	char line[31];
	char start[13];
	char end[13];
	char expected[31];
	for (std::int64_t i = 0; i < count; i++) {
		random_stamp(&state, start);
		random_stamp(&state, end);
		make_line(start, end, line);
		std::memcpy(expected, line, sizeof line);
		bool fits = try_retime_line(line, source, target);
		bool fits_by_steps = retime_line_by_steps(expected, source, target);
		bool same = fits == fits_by_steps && std::memcmp(line, expected, sizeof line) == 0;
		if (!same && result->mismatches++ < 20) {
			std::printf("MISMATCH %s -> %s: %.12s --> %.12s gave %.29s, by the steps %.29s\n", pair.source,
				    pair.target, start, end, line, expected);
		}
		if (fits && (!is_valid_stamp(line) || !is_valid_stamp(line + 17)))
			result->invalid++;
		if (!fits)
			result->unchanged++;
	}
	result->checked += count;
}

// Runs check(i) on `threads` threads, i from 0, and waits for them all.
template <typename Check>
void run_on_threads(int threads, Check check)
{
	std::vector<std::thread> workers;
	for (int i = 0; i < threads; i++)
		workers.emplace_back(check, i);
	for (auto &worker : workers)
		worker.join();
}

} // namespace

int main(int argc, char *argv[])
{
	std::int64_t stride = argc > 1 ? std::atoll(argv[1]) : 1;
	int threads = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
	if (stride < 1 || threads < 1)
		return 2;
	bool failed = false;
	auto begin = std::chrono::steady_clock::now();
	for (const RatePair &pair : kPairs) {
		Result result;
		run_on_threads(threads, [&](int i) { check_range(pair, stride * i, stride, threads, &result); });
		std::printf("%-7s -> %-7s %11lld stamps checked, %lld mismatches, %lld invalid, %lld left unchanged (over 99:59:59,999)\n",
			    pair.source, pair.target, static_cast<long long>(result.checked.load()),
			    static_cast<long long>(result.mismatches.load()), static_cast<long long>(result.invalid.load()),
			    static_cast<long long>(result.unchanged.load()));
		failed = failed || result.mismatches != 0 || result.invalid != 0;
	}
	for (const RatePair &pair : kRandomPairs) {
		Result result;
		std::int64_t count = kStamps / stride / 4 / threads;
		run_on_threads(threads, [&](int i) {
			check_random(pair, count, 0x9E3779B97F4A7C15u * static_cast<std::uint64_t>(i + 1), &result);
		});
		std::printf("%-7s -> %-7s %11lld random lines checked, %lld mismatches, %lld invalid, %lld left unchanged\n",
			    pair.source, pair.target, static_cast<long long>(result.checked.load()),
			    static_cast<long long>(result.mismatches.load()), static_cast<long long>(result.invalid.load()),
			    static_cast<long long>(result.unchanged.load()));
		failed = failed || result.mismatches != 0 || result.invalid != 0;
	}
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
	std::printf("%s in %.1f s with stride %lld and %d threads\n", failed ? "FAILED" : "all stamps agree",
		    seconds, static_cast<long long>(stride), threads);
	return failed ? 1 : 0;
}
