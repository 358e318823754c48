// The decimal conversions on the tool's own fields, side by side with the
// C library's strtod and snprintf on the same inputs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "decimal.h"
#include "timing_line.h"

using namespace srtretime;

namespace {

std::vector<const char *> seconds_fields()
{
	// Static storage keeps the returned pointers valid after the function returns; 8 bytes fit the
	// six characters of "SS.mmm" and the NUL.
	static char storage[1000][8];
	std::vector<const char *> texts;
	for (int i = 0; i < 1000; i++) {
		// Values run from 0 to 59999 ms. For example, i = 1 gives 7919, printed "07.919", and i =
		// 2 gives 15838, printed "15.838".
		int value = (i * 7919) % 60000;
		std::snprintf(storage[i], sizeof storage[i], "%02d.%03d", value / 1000, value % 1000);
		texts.push_back(storage[i]);
	}
	return texts;
}

// Mixes whole numbers, short and long fractions, and trailing zeros, so each reader sees several
// shapes of rate text.
const char *const kRates[] = {"23.976", "24", "25", "29.97", "30", "25.000", "59.94", "23.976023976"};

std::vector<double> seconds_values()
{
	std::vector<double> values;
	for (int i = 0; i < 1000; i++)
		values.push_back(static_cast<double>((i * 7919) % 60000) / 1000.0 * 1.0427093760427094);
	return values;
}

void BM_ReadDecimalSeconds(benchmark::State &state)
{
	auto texts = seconds_fields();
	for (auto _ : state) {
		for (const char *text : texts)
			benchmark::DoNotOptimize(read_decimal(text));
	}
	// Counting every text as one item makes the reported rate per conversion, comparable with
	// BM_StrtodSeconds.
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void BM_StrtodSeconds(benchmark::State &state)
{
	auto texts = seconds_fields();
	for (auto _ : state) {
		for (const char *text : texts)
			benchmark::DoNotOptimize(std::strtod(text, nullptr));
	}
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void BM_ReadDecimalRates(benchmark::State &state)
{
	for (auto _ : state) {
		for (const char *text : kRates)
			benchmark::DoNotOptimize(read_decimal(text));
	}
	// kRates holds 8 texts, so each iteration adds 8 items.
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kRates)));
}

void BM_StrtodRates(benchmark::State &state)
{
	for (auto _ : state) {
		for (const char *text : kRates)
			benchmark::DoNotOptimize(std::strtod(text, nullptr));
	}
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kRates)));
}

void BM_FormatFixedSeconds(benchmark::State &state)
{
	auto values = seconds_values();
	char out[32];
	for (auto _ : state) {
		for (double value : values)
			benchmark::DoNotOptimize(format_fixed(value, 6, 3, out, sizeof out));
	}
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_SnprintfSeconds(benchmark::State &state)
{
	auto values = seconds_values();
	char out[32];
	for (auto _ : state) {
		for (double value : values)
			benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%06.3f", value));
	}
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_FormatFixedWhole(benchmark::State &state)
{
	char out[32];
	for (auto _ : state) {
		for (int value = 0; value < 100; value++)
			benchmark::DoNotOptimize(format_fixed(static_cast<double>(value), 2, 0, out, sizeof out));
	}
	state.SetItemsProcessed(state.iterations() * 100);
}

void BM_SnprintfWhole(benchmark::State &state)
{
	char out[32];
	for (auto _ : state) {
		for (int value = 0; value < 100; value++)
			benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%02.0f", static_cast<double>(value)));
	}
	state.SetItemsProcessed(state.iterations() * 100);
}

// A whole timing line, both stamps, as the tool retimes it.
void BM_RetimeLine(benchmark::State &state)
{
	std::vector<std::string> lines;
	for (int i = 0; i < 1000; i++) {
		// The product stays within int for i up to 999, and the modulus keeps stamps under 100
		// hours so hours take two digits. For example, i = 1 gives 1037389 ms, written
		// "00:17:17,389 --> 00:17:20,389".
		int ms = (i * 7919 * 131) % 360000000;
		char text[40];
		std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\n", ms / 3600000,
			      ms / 60000 % 60, ms / 1000 % 60, ms % 1000, ms / 3600000, ms / 60000 % 60,
			      (ms / 1000 + 3) % 60, ms % 1000);
		lines.emplace_back(text);
	}
	// 29 stamp characters, the newline and the NUL make 31.
	char line[31];
	for (auto _ : state) {
		for (const auto &text : lines) {
			// Copying again before every call means each call sees the generated text, whatever an
			// earlier call left in the buffer.
			std::memcpy(line, text.data(), 31);
			retime_line(line, 23.976, 25.0);
			benchmark::DoNotOptimize(line);
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

} // namespace

BENCHMARK(BM_RetimeLine);
BENCHMARK(BM_ReadDecimalSeconds);
BENCHMARK(BM_StrtodSeconds);
BENCHMARK(BM_ReadDecimalRates);
BENCHMARK(BM_StrtodRates);
BENCHMARK(BM_FormatFixedSeconds);
BENCHMARK(BM_SnprintfSeconds);
BENCHMARK(BM_FormatFixedWhole);
BENCHMARK(BM_SnprintfWhole);

BENCHMARK_MAIN();
