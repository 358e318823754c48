// format_fixed on arbitrary bit patterns, widths and decimals from 0 to
// 400 and buffer sizes from 0 to 799: the returned length, the bound on
// `size`, and the fast paths against the exact path.
#include <cstdint>
#include <cstring>

#include "decimal.h"

using namespace srtretime;

namespace {

constexpr char kCanary = '\x5A';

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size < 14)
		return 0;
	double value;
	std::memcpy(&value, data, sizeof value);
	int width = (data[8] | data[9] << 8) % 401;
	int decimals = (data[10] | data[11] << 8) % 401;
	std::size_t limit = static_cast<std::size_t>(data[12] | data[13] << 8) % 800;

	// The longest text: a sign, 309 integral digits or the width, a point
	// and 400 decimals.
	char exact[1024];
	std::size_t exact_length = format_fixed_exact(value, width, decimals, exact, sizeof exact);
	if (exact_length >= sizeof exact || std::strlen(exact) != exact_length)
		__builtin_trap();

	char out[800 + 16];
	std::memset(out, kCanary, sizeof out);
	std::size_t length = format_fixed(value, width, decimals, out, limit);
	if (length != exact_length)
		__builtin_trap();
	for (std::size_t i = limit; i < sizeof out; i++) {
		if (out[i] != kCanary)
			__builtin_trap(); // wrote past `size`
	}
	if (limit > 0) {
		std::size_t kept = length < limit ? length : limit - 1;
		if (out[kept] != '\0' || std::memcmp(out, exact, kept) != 0)
			__builtin_trap();
	}
	return 0;
}
