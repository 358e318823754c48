// The options form's parser: any argument list is read without a crash, and what it accepts is a consistent job.
//
// The input is the arguments, separated by NUL bytes. Durations are also
// checked against a plain reading of their grammar written here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "option_readers.h"
#include "options_call.h"

using namespace srtretime;

namespace {

// The duration grammar, read the obvious way: sign, 1-9 digits, up to
// two ":DD" fields below 60, then '.' or ',' and 1-3 digits.
bool reference_duration(const std::string &text, bool allow_sign, std::int64_t *ms)
{
	std::size_t at = 0;
	bool negative = false;
	if (allow_sign && at < text.size() && (text[at] == '+' || text[at] == '-'))
		negative = text[at++] == '-';
	auto digits = [&](std::size_t most, std::int64_t *value) {
		std::size_t count = 0;
		*value = 0;
		while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
			if (count < most) // a longer run is refused anyway
				*value = *value * 10 + (text[at] - '0');
			at++;
			count++;
		}
		return count >= 1 && count <= most ? count : 0;
	};
	std::int64_t total;
	if (digits(9, &total) == 0)
		return false;
	for (int field = 0; field < 2 && at < text.size() && text[at] == ':'; field++) {
		at++;
		std::int64_t value;
		if (digits(2, &value) != 2 || value >= 60)
			return false;
		total = total * 60 + value;
	}
	std::int64_t fraction = 0;
	if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
		at++;
		std::size_t count = digits(3, &fraction);
		if (count == 0)
			return false;
		for (std::size_t k = count; k < 3; k++)
			fraction *= 10;
	}
	if (at != text.size())
		return false;
	*ms = (total * 1000 + fraction) * (negative ? -1 : 1);
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	// Each argument alone as a duration, signed and not.
	std::vector<std::string> arguments = {"srtretime"};
	std::size_t start = 0;
	for (std::size_t i = 0; i <= text.size(); i++) {
		if (i == text.size() || text[i] == '\0') {
			arguments.push_back(text.substr(start, i - start));
			start = i + 1;
		}
	}
	for (std::size_t i = 1; i < arguments.size(); i++) {
		for (bool allow_sign : {false, true}) {
			std::int64_t got = 0;
			std::int64_t expected = 0;
			bool valid = read_duration(arguments[i].c_str(), allow_sign, &got) == SRTRETIME_OPTIONS_FINE;
			if (valid != reference_duration(arguments[i], allow_sign, &expected) || (valid && got != expected))
				std::abort();
		}
	}
	std::vector<char *> argv;
	for (std::string &argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	std::vector<std::string> before = arguments;
	OptionsCall call;
	bool accepted = read_options_call(static_cast<int>(arguments.size()), argv.data(), &call);
	if (!accepted || call.help || call.version)
		return 0;
	// An accepted call has a job, one of its kinds, and its operands.
	const srtretime_options &job = call.settings.job;
	if (srtretime_check_options(&job) != SRTRETIME_OPTIONS_FINE || (!job.rates && !job.shift && !job.map))
		std::abort();
	if (job.map && (job.rates || job.shift || job.map_old1_ms == job.map_old2_ms || job.map_new1_ms == job.map_new2_ms ||
			(job.map_old2_ms > job.map_old1_ms) != (job.map_new2_ms > job.map_new1_ms)))
		std::abort();
	if (job.rates && !(job.source_rate > 0 && job.target_rate > 0))
		std::abort();
	bool many = call.in_place || call.settings.output_dir != nullptr;
	if (call.operands < 1 || (!many && call.operands > 2) || (call.settings.backup != nullptr && !call.in_place))
		std::abort();
	return 0;
}
