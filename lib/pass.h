// The push-mode pass: a session in memory the caller owns, text pushed in and pulled out in pieces of any size, the line walks doing the work.
//
// The session holds the input until it has a whole block (64 KiB) or the
// end of the text, then walks it in steps whose output the session's own
// output buffer is sure to hold (or the caller's, when it has that much
// room), and hands that out as the caller makes room. So the walks see the same blocks however the caller cuts the
// text, and the output and the report are the same for one byte at a
// time as for the whole. (On a device, in the classic pass, each push is
// walked as it comes: there, where a read ends is part of the rule.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "classic_pass.h"
#include "encodings.h"
#include "srtretime.h"
#include "stamp_job.h"
#include "subtitle_format.h"
#include "text_job.h"

namespace srtretime {

// The input held before a walk: the block the format is told apart from,
// and the most one walk takes.
constexpr std::size_t kBlockSize = 65536;
// The output one walk step may make (twice the block: every LF may gain a
// CR), and room past it for what a walk writes beyond its bound in one go
// (whole windows, a line end, a stamp). A step writes straight into the
// caller's buffer when that has room for both.
constexpr std::size_t kStepOutput = 2 * kBlockSize;
constexpr std::size_t kStepSlack = 1024;
constexpr std::size_t kDirectOutput = kStepOutput + kStepSlack;
// Characters of text in units walked at once, and room for what the walk
// may hand back to be given again, with one more: given that many, a walk
// always takes some.
constexpr std::size_t kUnitStep = 16384;
constexpr std::size_t kCarriedCharacters = kMaxHandedBack + 1;

enum class PassMode { kRetime, kClassic, kReadCues };
enum class Stage { kMark, kFormat, kWalk, kFinished };

struct Session {
	// What to do.
	PassMode mode;
	bool device;
	StampJob stamps;
	LineEnds line_ends;
	bool format_given;
	SubtitleFormat format;
	// Where the pass stands.
	Stage stage;
	TextEncoding encoding;
	bool utf8_mark;
	bool text_ended; // nothing more is text: the last push, or the classic pass's 0x1A
	bool broken;     // a walk wrote past its bound: a fault of this library, reported as one
	TextJob job;
	ClassicWalk classic;
	ChunkOutput cues; // the cue-reading mode's records
	// Input: bytes[0, held) not yet walked; for text in units, the
	// characters [0, carried) handed back by the last walk.
	std::size_t held;
	std::size_t carried;
	// Output: staged[sent, staged) still to be handed out.
	std::size_t staged;
	std::size_t sent;
	unsigned char bytes[kBlockSize + kLongestMark + kClassicReadPast];
	unsigned char output[kDirectOutput];
	char characters[kUnitStep + kCarriedCharacters];
	std::uint32_t units[kUnitStep + kCarriedCharacters];
};

// Starts a session; the options are checked (check_options) already.
void start_session(Session *session, const srtretime_options *options);

// srtretime_push, its arguments checked.
std::ptrdiff_t push(Session *session, srtretime_output *out, srtretime_input *in, bool last);

// srtretime_report's members, for a report of this build's size; its
// texts only where `size` (the caller's) reaches them.
void fill_report(const Session *session, srtretime_findings *report, std::size_t size);

} // namespace srtretime
