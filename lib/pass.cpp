// The push-mode pass: input held and walked in steps, output handed out as room is made, the mark and the format decided first.
#include "pass.h"

#include <cstring>

namespace srtretime {

namespace {

constexpr unsigned char kEndOfText = 0x1A;

bool is_classic(const Session *s)
{
	return s->mode == PassMode::kClassic;
}

// The most bytes one character of a step's input may become: twice its
// width (an LF gains a CR, a stamp gains hour digits, a cue record stands
// for a timing line of 21 characters or more), eight times where ASS
// override tags are scaled (a time of one digit, "\k1", may be written
// with twenty).
std::size_t per_character(const Session *s)
{
	bool scaled_tags = s->mode == PassMode::kRetime && s->format == SubtitleFormat::kAss &&
			   (s->stamps.map || s->stamps.convert_rates);
	return (scaled_tags ? 8 : 2) * width_of(s->encoding);
}

// The characters a step takes at most, so that its output fits: fewer
// while line ends wait for a run of CRs (their count has no bound, and
// the walk puts them only where room is left), but never fewer than a
// line's head needs to be judged.
std::size_t step_characters(const Session *s)
{
	std::size_t each = per_character(s);
	std::size_t waiting = s->job.pending_crs > static_cast<std::int64_t>(kStepOutput)
				      ? kStepOutput
				      : static_cast<std::size_t>(s->job.pending_crs) * 2 * width_of(s->encoding);
	std::size_t characters = waiting < kStepOutput ? (kStepOutput - waiting) / each : 0;
	return characters < kCarriedCharacters ? kCarriedCharacters : characters;
}

// Where a step writes: straight into the caller's buffer when it has room
// for the most a step may write, else into the session's own, to be
// handed out as the caller makes room.
struct Target {
	unsigned char *bytes;
	std::size_t room;
	srtretime_output *out; // null: the session's buffer
};

Target step_target(Session *s, srtretime_output *out)
{
	std::size_t room = out->size - out->pos;
	if (room >= kDirectOutput)
		return Target{static_cast<unsigned char *>(out->dst) + out->pos, room, out};
	return Target{s->output, sizeof s->output, nullptr};
}

// A step's output, of fixed room. A walk that went past it would do so
// through a fault of this library; the session is then broken, and says
// so.
ChunkOutput step_output(Session *s, const Target &target, bool discard)
{
	return ChunkOutput{target.bytes, target.room, 0, nullptr, nullptr, discard, per_character(s), false};
}

// What a step wrote: given out where it was written straight, else kept
// to hand out.
void note_written(Session *s, const Target &target, std::size_t length)
{
	if (target.out != nullptr)
		target.out->pos += length;
	else
		s->staged = length;
}

void note_overflow(Session *s, const ChunkOutput *output)
{
	if (output->overflowed)
		s->broken = true;
}

void put_output(Session *s, const void *bytes, std::size_t count)
{
	std::memcpy(s->output + s->staged, bytes, count);
	s->staged += count;
}

void drop_front(Session *s, std::size_t count)
{
	std::memmove(s->bytes, s->bytes + count, s->held - count);
	s->held -= count;
}

// Hands out what the output buffer holds, as much as fits (cue records
// only whole).
void send_staged(Session *s, srtretime_output *out)
{
	std::size_t left = s->staged - s->sent;
	std::size_t room = out->size - out->pos;
	std::size_t count = left < room ? left : room;
	if (s->mode == PassMode::kReadCues)
		count -= count % sizeof(srtretime_cue);
	if (count > 0)
		std::memcpy(static_cast<unsigned char *>(out->dst) + out->pos, s->output + s->sent, count);
	out->pos += count;
	s->sent += count;
	if (s->sent == s->staged)
		s->sent = s->staged = 0;
}

// The classic text in bytes ends at its first 0x1A (on a device, the rest
// of that push is dropped and the text goes on): cuts bytes[from, held).
void cut_at_end_of_text(Session *s, std::size_t from, srtretime_input *in)
{
	const void *stop = std::memchr(s->bytes + from, kEndOfText, s->held - from);
	if (stop == nullptr)
		return;
	s->held = static_cast<std::size_t>(static_cast<const unsigned char *>(stop) - s->bytes);
	in->pos = in->size;
	if (!s->device)
		s->text_ended = true;
}

bool cuts_end_of_text(const Session *s)
{
	return is_classic(s) && s->stage == Stage::kWalk && s->encoding == TextEncoding::kBytes;
}

// Takes what fits of `in` after the held bytes; after the text's end, all
// of it, dropped.
void take_input(Session *s, srtretime_input *in)
{
	if (s->text_ended || s->stage == Stage::kFinished) {
		in->pos = in->size;
		return;
	}
	std::size_t room = kBlockSize - s->held;
	std::size_t count = in->size - in->pos < room ? in->size - in->pos : room;
	std::memcpy(s->bytes + s->held, static_cast<const unsigned char *>(in->src) + in->pos, count);
	in->pos += count;
	s->held += count;
	if (cuts_end_of_text(s))
		cut_at_end_of_text(s, s->held - count, in);
}

void start_walk(Session *s)
{
	s->stage = Stage::kWalk;
	if (is_classic(s)) {
		start_classic_walk(&s->classic, s->stamps.source_rate, s->stamps.target_rate, s->encoding);
		return;
	}
	start_text_job(&s->job, &s->stamps, s->line_ends, s->encoding, s->format);
	if (s->mode == PassMode::kReadCues)
		s->job.cues = &s->cues;
}

// The byte-order mark, from the first 4 bytes (none on a device, which
// is read as it comes). The options pass copies it and does not make it
// part of the first line; the classic pass copies a UTF-16 or UTF-32 mark
// and reads a UTF-8 one as text, as bytes.
bool decide_mark(Session *s, bool complete, srtretime_input *in)
{
	if (!s->device && s->held < kLongestMark && !complete)
		return false;
	std::size_t length = 0;
	s->encoding = s->device ? TextEncoding::kBytes : encoding_of_mark(s->bytes, s->held, &length);
	s->utf8_mark = s->encoding == TextEncoding::kBytes && length > 0;
	if (is_classic(s) && s->utf8_mark)
		length = 0;
	if (s->mode != PassMode::kReadCues)
		put_output(s, s->bytes, length);
	drop_front(s, length);
	if (is_classic(s) || s->format_given || s->device) {
		start_walk(s);
		if (cuts_end_of_text(s))
			cut_at_end_of_text(s, 0, in);
	} else {
		s->stage = Stage::kFormat;
	}
	return true;
}

// The format from the first 64 KiB after the mark (decoded into the
// output buffer, empty and free at this point, where the text is in
// units).
bool decide_format(Session *s, bool complete)
{
	if (s->held < kBlockSize && !complete)
		return false;
	if (s->encoding == TextEncoding::kBytes) {
		s->format = detect_format(reinterpret_cast<const char *>(s->bytes), s->held);
	} else {
		auto *characters = reinterpret_cast<char *>(s->output);
		std::size_t count = decode_units(s->encoding, s->bytes, s->held, characters, nullptr);
		s->format = detect_format(characters, count);
	}
	start_walk(s);
	return true;
}

// ---- Walk steps: each returns whether it took or wrote anything ----

bool classic_step(Session *s, bool complete, const Target &target)
{
	std::size_t step = kStepOutput / 2;
	std::size_t count = s->held < step ? s->held : step;
	ChunkOutput output = step_output(s, target, false);
	bool ended = false;
	std::size_t taken = walk_classic(&s->classic, s->bytes, count, complete && count == s->held, &ended, &output,
					 &s->job.report);
	note_written(s, target, output.length);
	if (ended) {
		s->text_ended = true;
		s->held = 0;
	} else {
		drop_front(s, taken);
	}
	return taken > 0 || output.length > 0;
}

bool byte_step(Session *s, bool complete, const Target &target)
{
	std::size_t step = step_characters(s);
	std::size_t count = s->held < step ? s->held : step;
	ChunkOutput output = step_output(s, target, s->mode == PassMode::kReadCues);
	s->cues = step_output(s, target, false);
	std::size_t taken = walk_text(&s->job, reinterpret_cast<char *>(s->bytes), nullptr, count,
				      complete && count == s->held, &output);
	note_overflow(s, &output);
	note_overflow(s, &s->cues);
	std::size_t written = s->mode == PassMode::kReadCues ? s->cues.length : output.length;
	note_written(s, target, written);
	drop_front(s, taken);
	return taken > 0 || written > 0;
}

bool unit_step(Session *s, bool complete, const Target &target)
{
	std::size_t width = width_of(s->encoding);
	std::size_t step = step_characters(s) < kUnitStep ? step_characters(s) : kUnitStep;
	std::size_t room = step - s->carried;
	std::size_t whole = s->held / width;
	std::size_t decoded = decode_units(s->encoding, s->bytes, (whole < room ? whole : room) * width,
					   s->characters + s->carried, s->units + s->carried);
	drop_front(s, decoded * width);
	std::size_t count = s->carried + decoded;
	bool all = complete && s->held < width;
	ChunkOutput output = step_output(s, target, s->mode == PassMode::kReadCues);
	s->cues = step_output(s, target, false);
	std::size_t taken = walk_text(&s->job, s->characters, s->units, count, all, &output);
	note_overflow(s, &output);
	note_overflow(s, &s->cues);
	s->carried = count - taken;
	std::memmove(s->characters, s->characters + taken, s->carried);
	std::memmove(s->units, s->units + taken, s->carried * sizeof s->units[0]);
	ChunkOutput *written = s->mode == PassMode::kReadCues ? &s->cues : &output;
	if (all && s->carried == 0 && is_text_job_done(&s->job) && s->held > 0) {
		// The last unit cut short (the odd byte at the end of a UTF-16
		// file), as it is.
		if (s->mode != PassMode::kReadCues)
			put_chunk_bytes(written, s->bytes, s->held);
		s->held = 0;
	}
	note_written(s, target, written->length);
	return decoded > 0 || taken > 0 || written->length > 0;
}

bool is_walked(const Session *s)
{
	return s->held == 0 && s->carried == 0 && (is_classic(s) || is_text_job_done(&s->job));
}

void finish(Session *s)
{
	s->stage = Stage::kFinished;
	s->text_ended = true;
	if (!is_classic(s) && s->job.after_cr)
		s->job.report.line_ends_seen |= SRTRETIME_SEEN_CR; // the text's last character
}

// Walks what is held when there is a whole block, or the end of the text,
// or (on a device, in the classic pass) whatever came.
bool walk(Session *s, bool complete, srtretime_output *out)
{
	bool device_read = s->device && is_classic(s);
	if (s->held < kBlockSize && !complete && !device_read)
		return false;
	Target target = step_target(s, out);
	bool progress;
	if (is_classic(s))
		progress = classic_step(s, complete, target);
	else if (s->encoding == TextEncoding::kBytes)
		progress = byte_step(s, complete, target);
	else
		progress = unit_step(s, complete, target);
	if (complete && is_walked(s)) {
		finish(s);
		return true;
	}
	return progress;
}

bool advance(Session *s, bool complete, srtretime_input *in, srtretime_output *out)
{
	switch (s->stage) {
	case Stage::kMark:
		return decide_mark(s, complete, in);
	case Stage::kFormat:
		return decide_format(s, complete);
	case Stage::kWalk:
		return walk(s, complete, out);
	case Stage::kFinished:
		break;
	}
	return false;
}

// A device's empty read, in the classic pass: the piece being read ends
// there; at a piece's start (nothing held), the text does.
void end_read(Session *s, srtretime_output *out)
{
	if (s->held == 0) {
		s->text_ended = true;
		return;
	}
	classic_step(s, true, step_target(s, out));
}

} // namespace

void start_session(Session *s, const srtretime_options *o)
{
	s->mode = o->read_cues ? PassMode::kReadCues : o->classic ? PassMode::kClassic : PassMode::kRetime;
	s->device = o->device != 0;
	s->stamps = StampJob{};
	if (o->rates)
		set_rates(&s->stamps, o->source_rate, o->target_rate);
	s->stamps.shift = o->shift != 0;
	s->stamps.shift_ms = o->shift_ms;
	if (o->map)
		set_map(&s->stamps, o->map_old1_ms, o->map_new1_ms, o->map_old2_ms, o->map_new2_ms);
	if (o->segmented)
		set_segments(&s->stamps, o->slope_p, o->slope_q, o->segments, o->segment_count);
	s->line_ends = static_cast<LineEnds>(o->line_ends);
	s->format_given = o->format != SRTRETIME_FORMAT_AUTO;
	s->format = s->format_given ? static_cast<SubtitleFormat>(o->format - SRTRETIME_FORMAT_SUBRIP)
				    : SubtitleFormat::kSubRip;
	s->stage = Stage::kMark;
	s->encoding = TextEncoding::kBytes;
	s->utf8_mark = false;
	s->text_ended = false;
	s->broken = false;
	s->job = TextJob{};
	s->classic = ClassicWalk{};
	s->cues = ChunkOutput{};
	s->held = 0;
	s->carried = 0;
	s->staged = 0;
	s->sent = 0;
	// What a classic walk reads past the text: set once, so that nothing
	// uninitialised is ever read.
	std::memset(s->bytes, 0, sizeof s->bytes);
}

std::ptrdiff_t push(Session *s, srtretime_output *out, srtretime_input *in, bool last)
{
	// A push that finds nothing left to write is a new read; one that
	// finds output waiting goes on with the read before.
	bool empty_read = s->device && is_classic(s) && s->staged == s->sent && in->pos == in->size && !last;
	for (;;) {
		send_staged(s, out);
		if (s->sent < s->staged)
			return static_cast<std::ptrdiff_t>(s->staged - s->sent);
		if (s->broken)
			return -SRTRETIME_USAGE;
		take_input(s, in);
		if (s->stage == Stage::kFinished)
			return 0;
		bool complete = s->text_ended || (last && in->pos == in->size);
		if (advance(s, complete, in, out))
			continue;
		if (!empty_read || s->stage != Stage::kWalk)
			return 0;
		empty_read = false;
		end_read(s, out);
	}
}

} // namespace srtretime
