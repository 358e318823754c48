// The options form's run of one file: reads the input in blocks, hands them to the text pass, writes what it puts.
#include "options_run.h"

#include <cstring>

#include "timing_pattern.h"
#include "wide_text.h"

namespace {

// Larger blocks than the classic call's: fewer calls to the system for
// the same bytes. The pass hands back at most kMaxHandedBack characters,
// to be given again with more.
constexpr std::size_t kBlockSize = 65536;
constexpr std::size_t kCarry = kMaxHandedBack;
constexpr std::size_t kMaxUnits = kBlockSize / 2;

struct Buffers {
	unsigned char bytes[kBlockSize + kCarry];
	char characters[kMaxUnits + kCarry];
	std::uint32_t units[kMaxUnits + kCarry];
	unsigned char output[kBlockSize];
};

// The one run's buffers: the tool runs one file at a time, and a stack
// of this size is not to be had everywhere.
Buffers buffers;

struct Sink {
	const File *file; // null: the output goes nowhere
	bool failed;
};

void drain(ChunkOutput *output)
{
	auto *sink = static_cast<Sink *>(output->owner);
	if (sink->file != nullptr && !sink->failed && !file_write(sink->file, output->bytes, output->length))
		sink->failed = true;
	output->length = 0;
}

// The input as read so far: bytes[0, held) not yet taken.
struct Reader {
	const File *file;
	std::size_t held;
	bool at_end;
	bool failed;
};

// Appends one read after the held bytes, up to `limit`.
void read_more(Reader *reader, std::size_t limit)
{
	std::ptrdiff_t got = file_read(reader->file, buffers.bytes + reader->held, limit - reader->held);
	if (got <= 0) {
		reader->at_end = true;
		reader->failed = got < 0;
		return;
	}
	reader->held += static_cast<std::size_t>(got);
}

struct Mark {
	TextEncoding encoding;
	std::size_t length;
};

// The byte-order mark at the start, if any. A device is read as it
// comes: waiting for four bytes there would hold up what was typed.
Mark read_mark(Reader *reader)
{
	while (reader->held < 4 && !reader->at_end && !reader->file->is_device)
		read_more(reader, kBlockSize);
	Mark mark;
	mark.encoding = encoding_of_mark(buffers.bytes, reader->held, &mark.length);
	return mark;
}

// Takes `count` bytes off the front of what is held.
void drop_front(Reader *reader, std::size_t count)
{
	std::memmove(buffers.bytes, buffers.bytes + count, reader->held - count);
	reader->held -= count;
}

void retime_bytes(Reader *reader, TextJob *job, ChunkOutput *output, const Sink *sink)
{
	for (;;) {
		auto *characters = reinterpret_cast<char *>(buffers.bytes);
		std::size_t taken = walk_text(job, characters, nullptr, reader->held, reader->at_end, output);
		drop_front(reader, taken);
		if (reader->at_end || sink->failed)
			return;
		read_more(reader, kBlockSize);
	}
}

void retime_units(Reader *reader, TextJob *job, ChunkOutput *output, const Sink *sink)
{
	std::size_t width = width_of(job->encoding);
	std::size_t characters = 0; // given to the pass again: the start of a line
	for (;;) {
		std::size_t decoded = decode_units(job->encoding, buffers.bytes, reader->held,
						   buffers.characters + characters, buffers.units + characters);
		drop_front(reader, decoded * width);
		characters += decoded;
		std::size_t taken =
			walk_text(job, buffers.characters, buffers.units, characters, reader->at_end, output);
		characters -= taken;
		std::memmove(buffers.characters, buffers.characters + taken, characters);
		std::memmove(buffers.units, buffers.units + taken, characters * sizeof buffers.units[0]);
		if (reader->at_end || sink->failed)
			break;
		read_more(reader, kBlockSize);
	}
	// A last unit cut short (the odd byte at the end of a UTF-16 file).
	put_chunk_bytes(output, buffers.bytes, reader->held);
}

// The format of the text that follows the mark, from up to its first
// 64 KiB (as characters, decoded from units where it is wide): read as
// far as that first, unless from a device, which is read as it comes.
SubtitleFormat find_format(Reader *reader, TextEncoding encoding)
{
	while (reader->held < kBlockSize && !reader->at_end && !reader->file->is_device)
		read_more(reader, kBlockSize);
	if (encoding == TextEncoding::kBytes)
		return detect_format(reinterpret_cast<char *>(buffers.bytes), reader->held);
	std::size_t count = decode_units(encoding, buffers.bytes, reader->held, buffers.characters, buffers.units);
	return detect_format(buffers.characters, count);
}

} // namespace

const char *outcome_format_name(const FileOutcome *outcome)
{
	return outcome->format == SubtitleFormat::kAss && outcome->marked ? "SSA" : format_name(outcome->format);
}

void retime_file(const File *input, const File *output, const StampJob *stamps, LineEnds line_ends,
		 const SubtitleFormat *format, FileOutcome *outcome)
{
	*outcome = FileOutcome{};
	Sink sink{output, false};
	ChunkOutput chunks{buffers.output, sizeof buffers.output, 0, drain, &sink};
	Reader reader{input, 0, false, false};
	Mark mark = read_mark(&reader);
	put_chunk_bytes(&chunks, buffers.bytes, mark.length);
	drop_front(&reader, mark.length);

	outcome->format = format != nullptr ? *format : find_format(&reader, mark.encoding);
	TextJob job;
	start_text_job(&job, stamps, line_ends, mark.encoding, outcome->format);
	if (mark.encoding == TextEncoding::kBytes)
		retime_bytes(&reader, &job, &chunks, &sink);
	else
		retime_units(&reader, &job, &chunks, &sink);
	drain(&chunks);
	outcome->marked = job.ass_marked;
	outcome->read_failed = reader.failed;
	outcome->write_failed = sink.failed;
	outcome->report = job.report;
}
