// Timing-line retiming.
//
// The arithmetic is IEEE double in exactly the order written, one rounding
// per operation: the build turns off FMA contraction, and each step is a
// statement of its own so that no algebra "simplifies" it. The hours and
// minutes come from multiplications by the doubles nearest 1/3600 and
// 1/60, not from divisions, and the rounding of the output depends on it.
#include "timing_line.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decimal.h"

namespace {

// The double nearest to 1/3600 (0.0002777777777777778), a hair above it.
constexpr double kHoursPerSecond = std::bit_cast<double>(std::uint64_t{0x3F323456789ABCDF});
// The double nearest to 1/60 (0.016666666666666666), a hair below it.
constexpr double kMinutesPerSecond = std::bit_cast<double>(std::uint64_t{0x3F91111111111111});

// A stamp is the 12 columns HH:MM:SS,mmm from column 0 or column 17.
constexpr std::size_t kStampLength = 12;
constexpr std::size_t kStartStamp = 0;
constexpr std::size_t kEndStamp = 17;

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// The stamp's time in seconds: hours and minutes read as integers, the
// seconds "SS,mmm" read as a decimal with the comma taken as a point.
double stamp_seconds(const char *stamp)
{
	char field[7];
	std::memcpy(field, stamp, 2);
	field[2] = '\0';
	std::int32_t hours = read_integer(field);
	std::memcpy(field, stamp + 3, 2);
	field[2] = '\0';
	std::int32_t minutes = read_integer(field);
	std::memcpy(field, stamp + 6, 6);
	field[6] = '\0';
	field[2] = '.';
	double seconds = read_decimal(field);

	// ((s + h × 3600) + m × 60); the integer products are exact.
	double time = seconds + static_cast<double>(std::int64_t{hours} * 3600);
	time = time + static_cast<double>(std::int64_t{minutes} * 60);
	return time;
}

// Writes `value` with `width` and `decimals` into `field` when the text
// has exactly `width` characters, else returns false. Digits and at most
// the point are checked by the caller.
bool format_field(double value, int width, int decimals, char *field, std::size_t size)
{
	return format_fixed(value, width, decimals, field, size) == static_cast<std::size_t>(width);
}

bool are_digits(const char *text, std::size_t count)
{
	for (std::size_t i = 0; i < count; i++) {
		if (!is_digit(text[i]))
			return false;
	}
	return true;
}

// Computes the retimed stamp "HH:MM:SS,mmm" into `out` (12 characters).
// Returns false when the new time has no such text: negative, not
// finite, or 100 hours or more once the carry is done.
bool retimed_stamp(const char *stamp, double source_rate, double target_rate, char *out)
{
	double reciprocal = 1.0 / target_rate;
	double time = stamp_seconds(stamp);
	time = time * reciprocal;
	time = time * source_rate;
	if (!(time >= 0.0) || !(time <= std::numeric_limits<double>::max()))
		return false; // negative, NaN or infinite

	double hours = integral_part(time * kHoursPerSecond, nullptr);
	double rest = time - hours * 3600.0;
	double minutes = integral_part(rest * kMinutesPerSecond, nullptr);
	double seconds = rest - minutes * 60.0;

	// Each text is at most 310 + NUL characters for a finite value, but
	// only texts of exactly the field's width are kept; a 16-byte field
	// holds those, and format_fixed cuts longer ones safely.
	char hh[16];
	char mm[16];
	char ss[16];
	if (!format_field(hours, 2, 0, hh, sizeof hh) || !format_field(minutes, 2, 0, mm, sizeof mm) ||
	    !format_field(seconds, 6, 3, ss, sizeof ss))
		return false;
	if (!are_digits(hh, 2) || !are_digits(mm, 2) || !are_digits(ss, 2) || ss[2] != '.' ||
	    !are_digits(ss + 3, 3))
		return false;

	int h = (hh[0] - '0') * 10 + (hh[1] - '0');
	int m = (mm[0] - '0') * 10 + (mm[1] - '0');
	// Seconds are rounded to milliseconds only when written, after the
	// hours and minutes were taken off, so a remainder just below 60 can
	// come out as 60.000; carry it as a clock would.
	if (std::memcmp(ss, "60.000", 6) == 0) {
		std::memcpy(ss, "00.000", 6);
		m++;
		if (m == 60) {
			m = 0;
			h++;
		}
	}
	if (h > 99)
		return false;

	out[0] = static_cast<char>('0' + h / 10);
	out[1] = static_cast<char>('0' + h % 10);
	out[2] = ':';
	out[3] = static_cast<char>('0' + m / 10);
	out[4] = static_cast<char>('0' + m % 10);
	out[5] = ':';
	std::memcpy(out + 6, ss, 6);
	out[8] = ',';
	return true;
}

} // namespace

bool is_timing_line(const char *line, std::size_t length)
{
	return length == kTimingLineLength && line[8] == ',' && line[25] == ',' && line[13] == '-' &&
	       line[14] == '-' && line[15] == '>' && std::memchr(line, '\0', length) == nullptr;
}

void retime_line(char *line, double source_rate, double target_rate)
{
	char start[kStampLength];
	char end[kStampLength];
	if (!retimed_stamp(line + kStartStamp, source_rate, target_rate, start) ||
	    !retimed_stamp(line + kEndStamp, source_rate, target_rate, end))
		return;
	std::memcpy(line + kStartStamp, start, kStampLength);
	std::memcpy(line + kEndStamp, end, kStampLength);
}
