// The text pass's output: the characters it keeps and the text it writes, put in the output's encoding, or written where they lie.
#include <cstring>

#include "encodings.h"
#include "text_walk.h"

namespace srtretime {

void put_through(ChunkOutput *output, const void *bytes, std::size_t count)
{
	if (output->discard)
		return;
	const auto *from = static_cast<const unsigned char *>(bytes);
	while (count > 0) {
		if (output->length == output->capacity && output->drain == nullptr) {
			output->overflowed = true;
			return;
		}
		if (output->length == output->capacity)
			output->drain(output);
		std::size_t room = output->capacity - output->length;
		std::size_t step = count < room ? count : room;
		std::memcpy(output->bytes + output->length, from, step);
		output->length += step;
		from += step;
		count -= step;
	}
}

void put_span(const TextJob *job, const char *characters, const std::uint32_t *units, std::size_t from,
	      std::size_t to, ChunkOutput *output)
{
	if (units == nullptr) {
		put_through(output, characters + from, to - from);
		return;
	}
	std::size_t width = width_of(job->encoding);
	unsigned char bytes[kMaxPut];
	while (from < to) {
		std::size_t n = 0;
		for (; from < to && n + width <= sizeof bytes; from++, n += width)
			encode_unit(job->encoding, units[from], bytes + n);
		put_through(output, bytes, n);
	}
}

void put_text(const TextJob *job, const char *text, std::size_t length, ChunkOutput *output)
{
	if (job->encoding == TextEncoding::kBytes) {
		put_through(output, text, length);
		return;
	}
	std::size_t width = width_of(job->encoding);
	unsigned char bytes[kMaxPut];
	for (std::size_t i = 0; i < length; i++)
		encode_unit(job->encoding, static_cast<unsigned char>(text[i]), bytes + i * width);
	put_through(output, bytes, length * width);
}

void put_line_ends(TextJob *job, std::int64_t count, ChunkOutput *output)
{
	for (std::int64_t i = 0; i < count; i++) {
		if (job->line_ends == LineEnds::kCrLf)
			put_text(job, "\r\n", 2, output);
		else
			put_text(job, "\n", 1, output);
	}
	job->line += count;
}

// Copies a stamp's few characters (at most kMaxStampLength), where a call
// to memcpy for a length known only here would cost more than the copy:
// from 8 characters on as two blocks of 8 or 16, the second ending where
// the stamp ends, which overlap and never pass it.
void copy_stamp(char *to, const char *from, std::size_t length)
{
	static_assert(kMaxStampLength <= 32, "two blocks of 16 cover a stamp");
	if (length >= 16) {
		std::memcpy(to, from, 16);
		std::memcpy(to + length - 16, from + length - 16, 16);
	} else if (length >= 8) {
		std::memcpy(to, from, 8);
		std::memcpy(to + length - 8, from + length - 8, 8);
	} else {
		for (std::size_t i = 0; i < length; i++)
			to[i] = from[i];
	}
}

// Writes characters of the tool's own (a stamp, a number) over as many at
// characters[at], and over their units where there are units.
void write_in_place(char *characters, std::uint32_t *units, std::size_t at, const char *text, std::size_t length)
{
	copy_stamp(characters + at, text, length);
	for (std::size_t k = 0; units != nullptr && k < length; k++)
		units[at + k] = static_cast<unsigned char>(text[k]);
}

void put_up_to(const TextJob *job, Chunk *chunk, std::size_t to)
{
	put_span(job, chunk->characters, chunk->units, chunk->copied, to, chunk->output);
	chunk->copied = to;
}

void replace_text(const TextJob *job, Chunk *chunk, std::size_t from, std::size_t to, const char *text,
		  std::size_t length)
{
	if (length == to - from) {
		write_in_place(chunk->characters, chunk->units, from, text, length);
		return;
	}
	put_up_to(job, chunk, from);
	put_text(job, text, length, chunk->output);
	chunk->copied = to;
}

void put_chunk_bytes(ChunkOutput *output, const void *bytes, std::size_t count)
{
	put_through(output, bytes, count);
}

} // namespace srtretime
