// read_decimal's fast paths against its exact path, and read_integer, on
// arbitrary bytes (read as text up to the first NUL); the decimal comma
// against the text with its first ',' written as '.'.
#include <cstdint>
#include <cstring>
#include <string>

#include "decimal.h"

using namespace srtretime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	double fast = read_decimal(text.c_str());
	double exact = read_decimal_exact(text.c_str());
	if (std::memcmp(&fast, &exact, sizeof fast) != 0)
		__builtin_trap();
	std::string dotted = text;
	std::size_t comma = dotted.find(',');
	if (comma != std::string::npos)
		dotted[comma] = '.';
	double with_comma = read_decimal(text.c_str(), true);
	double exact_comma = read_decimal_exact(text.c_str(), true);
	double written_as_dot = read_decimal(dotted.c_str());
	if (std::memcmp(&with_comma, &written_as_dot, sizeof with_comma) != 0 ||
	    std::memcmp(&exact_comma, &written_as_dot, sizeof with_comma) != 0 ||
	    end_of_decimal(text.c_str(), true) - text.c_str() != end_of_decimal(dotted.c_str()) - dotted.c_str())
		__builtin_trap();
	(void)read_integer(text.c_str());
	return 0;
}
