// read_decimal's fast paths against its exact path, and read_integer, on
// arbitrary bytes (read as text up to the first NUL).
#include <cstdint>
#include <cstring>
#include <string>

#include "decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	double fast = read_decimal(text.c_str());
	double exact = read_decimal_exact(text.c_str());
	if (std::memcmp(&fast, &exact, sizeof fast) != 0)
		__builtin_trap();
	(void)read_integer(text.c_str());
	return 0;
}
