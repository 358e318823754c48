// The block scanner: masks of 64-byte windows (line ends, any one byte), searches for a line end, whole lines, timing-line candidates.
#include "block_scanner.h"

#include <bit>
#include <cstring>

#include "words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace srtretime {

namespace {

// Where the first CR, LF or `also` of characters[at, count) lies, one
// character at a time: the searches' tails.
std::size_t stop_by_characters(const char *characters, std::size_t at, std::size_t count, char also)
{
	for (; at < count; at++) {
		char c = characters[at];
		if (c == '\n' || c == '\r' || c == also)
			return at;
	}
	return count;
}

} // namespace

// The one choice of the machine's instructions: SSE2 where there is, a
// 64-bit word elsewhere.
#if defined(__SSE2__)
namespace {

// Sixteen bytes at a time, four compares a window for each mask.
WindowMasks masks_of(const unsigned char *window)
{
	WindowMasks masks{0, 0};
	const __m128i line_feed = _mm_set1_epi8('\n');
	const __m128i carriage_return = _mm_set1_epi8('\r');
	for (int i = 0; i < 4; i++) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + 16 * i));
		auto feeds = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
		auto returns = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriage_return)));
		masks.line_feeds |= std::uint64_t{feeds} << (16 * i);
		masks.returns |= std::uint64_t{returns} << (16 * i);
	}
	return masks;
}

// Sixteen characters at a time while sixteen are left, then one by one.
std::size_t stop_from(const char *characters, std::size_t at, std::size_t count, char also)
{
	const __m128i line_feed = _mm_set1_epi8('\n');
	const __m128i carriage_return = _mm_set1_epi8('\r');
	const __m128i other = _mm_set1_epi8(also);
	for (; count - at >= 16; at += 16) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(characters + at));
		__m128i ends = _mm_or_si128(_mm_cmpeq_epi8(block, line_feed), _mm_cmpeq_epi8(block, carriage_return));
		int stops = _mm_movemask_epi8(_mm_or_si128(ends, _mm_cmpeq_epi8(block, other)));
		if (stops != 0)
			return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(stops)));
	}
	return stop_by_characters(characters, at, count, also);
}

std::uint64_t mask_of(const unsigned char *window, unsigned char value)
{
	std::uint64_t mask = 0;
	const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
	for (int i = 0; i < 4; i++) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + 16 * i));
		mask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))} << (16 * i);
	}
	return mask;
}
#else
namespace {

// Without vector instructions the window is taken eight bytes at a time,
// in a 64-bit word, about four times fewer operations than byte by byte
// (this is the path of ARM, s390x and WebAssembly builds).

// Bit i set where byte i of `word` is `value`, for i from 0 to 7.
std::uint64_t bits_of_bytes_equal_to(std::uint64_t word, unsigned char value)
{
	constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
	std::uint64_t differs = word ^ (std::uint64_t{value} * 0x0101010101010101);
	// A byte's top bit is set where the byte is zero, exactly: adding 0x7F
	// to the low seven bits sets the top bit unless they are all zero, and
	// within a byte, so that nothing carries into the next.
	std::uint64_t zero_tops = ~(((differs & kLow7) + kLow7) | differs | kLow7);
	// Moves the top bit of byte i to bit 56 + i. The products' bits all
	// land in different places, so that no sum carries.
	return ((zero_tops >> 7) * 0x0102040810204080) >> 56;
}

WindowMasks masks_of(const unsigned char *window)
{
	WindowMasks masks{0, 0};
	for (std::size_t i = 0; i < kWindow; i += 8) {
		std::uint64_t word = load_word(window + i);
		masks.line_feeds |= bits_of_bytes_equal_to(word, '\n') << i;
		masks.returns |= bits_of_bytes_equal_to(word, '\r') << i;
	}
	return masks;
}

// Eight characters at a time: (w - 0x0E…) & ~w & 0x80… is nonzero
// exactly when some byte of w is below 14, which only CR, LF and rare
// control characters are, and the same test of w ^ also… finds `also`;
// such a word is then looked at one character at a time.
std::size_t stop_from(const char *characters, std::size_t at, std::size_t count, char also)
{
	constexpr std::uint64_t kFourteens = 0x0E0E0E0E0E0E0E0Eu;
	constexpr std::uint64_t kOnes = 0x0101010101010101u;
	constexpr std::uint64_t kHighs = 0x8080808080808080u;
	const std::uint64_t others = kOnes * static_cast<unsigned char>(also);
	while (at < count) {
		if (count - at >= 8) {
			std::uint64_t word;
			std::memcpy(&word, characters + at, sizeof word);
			std::uint64_t other = word ^ others;
			std::uint64_t below_fourteen = (word - kFourteens) & ~word;
			std::uint64_t zero = (other - kOnes) & ~other;
			if (((below_fourteen | zero) & kHighs) == 0) {
				at += 8;
				continue;
			}
		}
		std::size_t stop = count - at > 8 ? at + 8 : count;
		std::size_t found = stop_by_characters(characters, at, stop, also);
		if (found < stop)
			return found;
		at = stop;
	}
	return count;
}

std::uint64_t mask_of(const unsigned char *window, unsigned char value)
{
	std::uint64_t mask = 0;
	for (std::size_t i = 0; i < kWindow; i += 8)
		mask |= bits_of_bytes_equal_to(load_word(window + i), value) << i;
	return mask;
}
#endif

} // namespace

WindowMasks line_end_masks(const unsigned char *window)
{
	return masks_of(window);
}

std::uint64_t byte_mask(const unsigned char *window, unsigned char value)
{
	return mask_of(window, value);
}

std::size_t find_line_end(const char *characters, std::size_t at, std::size_t count)
{
	return stop_from(characters, at, count, '\n');
}

std::size_t find_line_end_or(const char *characters, std::size_t at, std::size_t count, char also)
{
	return stop_from(characters, at, count, also);
}

void find_whole_lines(const unsigned char *buffer, std::size_t start, std::size_t end, WholeLines *lines)
{
	lines->base = start - start % kWindow;
	lines->start = start;
	lines->stop = start;
	lines->any_lone = false;
	std::uint64_t carried_return = 0; // a CR in the last byte of the window before
	bool previous_empty = false;
	std::size_t w = 0;
	// Bytes before `start` and from `end` on are not part of the block.
	std::uint64_t in_block = ~std::uint64_t{0} << (start - lines->base);
	for (std::size_t at = lines->base; at < end; at += kWindow, w++) {
		WindowMasks masks = masks_of(buffer + at);
		if (end - at < kWindow)
			in_block &= (std::uint64_t{1} << (end - at)) - 1;
		std::uint64_t line_feeds = masks.line_feeds & in_block;
		std::uint64_t returns = masks.returns & in_block;
		in_block = ~std::uint64_t{0};
		if (line_feeds == 0) {
			if (previous_empty)
				break;
			previous_empty = true;
		} else {
			previous_empty = false;
			lines->stop = at + kWindow - static_cast<std::size_t>(std::countl_zero(line_feeds));
		}
		// A CR before `start` was read with the line before; it pairs
		// with no LF here.
		std::uint64_t lone = line_feeds & ~(returns << 1 | carried_return);
		lines->line_feeds[w] = line_feeds;
		lines->lone_line_feeds[w] = lone;
		lines->any_lone |= lone != 0;
		carried_return = returns >> 63;
	}
	lines->line_feeds[w] = 0;
	lines->lone_line_feeds[w] = 0;
	lines->count = w;
}

std::size_t find_timing_candidates(const WholeLines *lines, std::uint16_t *starts)
{
	constexpr std::uint64_t kFirst29 = (std::uint64_t{1} << 29) - 1;
	std::size_t found = 0;
	// Line starts: the read position, and after each LF.
	std::uint64_t carried_starts = std::uint64_t{1} << (lines->start - lines->base);
	for (std::size_t w = 0; w < lines->count; w++) {
		std::size_t at = lines->base + w * kWindow;
		std::uint64_t line_feeds = lines->line_feeds[w];
		std::uint64_t lone = lines->lone_line_feeds[w];
		std::uint64_t next_feeds = lines->line_feeds[w + 1];
		std::uint64_t next_lone = lines->lone_line_feeds[w + 1];
		std::uint64_t line_starts = line_feeds << 1 | carried_starts;
		carried_starts = line_feeds >> 63;
		// A start with a lone LF 29 bytes on, or a CR LF's LF 30 on ...
		std::uint64_t paired = line_feeds & ~lone;
		std::uint64_t next_paired = next_feeds & ~next_lone;
		std::uint64_t lone_ahead = lone >> 29 | next_lone << 35;
		std::uint64_t paired_ahead = paired >> 30 | next_paired << 34;
		std::uint64_t candidates = line_starts & (lone_ahead | paired_ahead);
		// ... and no LF in its first 29 bytes, which would end it sooner.
		// Lines that pass lie 30 bytes apart or more, so at most 3 a
		// window; those three are taken without a branch, the rest (a
		// run of short lines) by a loop.
		auto take_candidate = [&] {
			auto offset = static_cast<unsigned>(std::countr_zero(candidates)) & 63;
			std::uint64_t feeds_ahead = line_feeds >> offset | next_feeds << 1 << (63 - offset);
			starts[found] = static_cast<std::uint16_t>(at + offset);
			found += candidates != 0 && (feeds_ahead & kFirst29) == 0 ? 1 : 0;
			candidates &= candidates - 1;
		};
		take_candidate();
		take_candidate();
		take_candidate();
		while (candidates != 0)
			take_candidate();
	}
	return found;
}

} // namespace srtretime
