/* srtretime: subtitle stamps retimed exactly, every other byte kept; the library's public C API.
 *
 * C99, and C++ unchanged. Every name begins with srtretime_ or SRTRETIME_.
 *
 * The core is a push-mode pass in memory the caller owns: it reads no
 * file, keeps no global state and allocates nothing (only
 * srtretime_session_new takes memory, once, for a caller that wants it
 * to). Text goes in and comes out in pieces of any size:
 *
 *     srtretime_options options;
 *     srtretime_options_init(&options);
 *     options.rates = 1;
 *     srtretime_read_rate("23.976", &options.source_rate);
 *     srtretime_read_rate("25", &options.target_rate);
 *     srtretime_session *session = srtretime_session_new(&options);
 *     ...
 *     srtretime_input in = {bytes, count, 0};
 *     srtretime_output out = {buffer, sizeof buffer, 0};
 *     ptrdiff_t left;
 *     do {
 *         left = srtretime_push(session, &out, &in, last);
 *         ... write out.pos bytes of buffer, set out.pos = 0 ...
 *     } while (left > 0);
 *
 * Whatever sizes the pieces have, one byte at a time or the whole text at
 * once, the output and the report are the same (the one exception is
 * the classic pass on a device, below, where where a read ends is part
 * of the rule). The pass never throws, aborts or reads past what it is
 * given, whatever the bytes.
 *
 * Versions: the SONAME's major (libsrtretime.so.1) is the ABI version.
 * Values of every enumeration here are fixed and only ever added to;
 * members and results that hold them are int, whose size never changes;
 * structures that may grow begin with their size.
 */
#ifndef SRTRETIME_H
#define SRTRETIME_H

#include <stddef.h>
#include <stdint.h>

#define SRTRETIME_VERSION_MAJOR 1
#define SRTRETIME_VERSION_MINOR 2
#define SRTRETIME_VERSION_PATCH 0
/* major × 10000 + minor × 100 + patch: 10200 for 1.2.0 */
#define SRTRETIME_VERSION_NUMBER \
	(SRTRETIME_VERSION_MAJOR * 10000 + SRTRETIME_VERSION_MINOR * 100 + SRTRETIME_VERSION_PATCH)

#if defined(SRTRETIME_BUILDING) && defined(__GNUC__)
#define SRTRETIME_API __attribute__((visibility("default")))
#else
#define SRTRETIME_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses: 0, or the exit status the command-line tool gives ----
 *
 * srtretime_push returns the negative of a failure status. A program that
 * reports these numbers reports what the tool would. */
typedef enum srtretime_status {
	SRTRETIME_DONE = 0,
	SRTRETIME_NO_FIT = 251, /* a sync found no confident fit */
	SRTRETIME_IO = 252,     /* reading the input or writing the output failed part-way */
	SRTRETIME_OUTPUT = 253, /* the output cannot be opened, or it is the input */
	SRTRETIME_INPUT = 254,  /* the input cannot be opened */
	SRTRETIME_USAGE = 255   /* options that make no job, or a call the API does not take */
} srtretime_status;

/* A short English text for a status ("done", "usage error", ...); never
 * null, "unknown status" for a value not in the table. */
SRTRETIME_API const char *srtretime_status_text(int status);

/* ---- Why options make no job: the readers' and the check's values ----
 *
 * Each means the status SRTRETIME_USAGE; the tool, the page and every
 * binding write their own words from them. */
typedef enum srtretime_problem {
	SRTRETIME_OPTIONS_FINE = 0,
	SRTRETIME_RATE_NOT_ABOVE_ZERO = 1, /* not a number above zero (nor a fraction of two) */
	SRTRETIME_RATE_TOO_LARGE = 2,      /* a number beyond the largest double */
	SRTRETIME_NOT_A_DURATION = 3,      /* not [sign]S, M:SS or H:MM:SS with up to 3 decimals */
	SRTRETIME_NOT_A_MAP_POINT = 4,     /* not OLD=NEW with two durations */
	SRTRETIME_MAP_SAME_OLD_TIMES = 5,  /* the two old times of a map are the same */
	SRTRETIME_MAP_SAME_NEW_TIMES = 6,  /* the two new times of a map are the same */
	SRTRETIME_MAP_BACKWARDS = 7,       /* the two points of a map run backwards */
	SRTRETIME_NO_JOB = 8,              /* nothing to do to the stamps */
	SRTRETIME_JOBS_CLASH = 9,          /* a map or segments beside rates or a shift; the classic
	                                      pass with anything but rates */
	SRTRETIME_UNKNOWN_FORMAT = 10,     /* not auto, srt, vtt, ass or sbv */
	SRTRETIME_UNKNOWN_LINE_ENDS = 11,  /* not keep, crlf or lf */
	SRTRETIME_BAD_SEGMENTS = 12,       /* a slope that is not above zero, or segments out of order */
	SRTRETIME_BAD_OPTIONS = 13         /* a size, flag or value out of its range */
} srtretime_problem;

/* ---- What to do ---- */

typedef enum srtretime_format { /* srtretime_options.format, srtretime_findings.format */
	SRTRETIME_FORMAT_AUTO = 0, /* decided by content (options only) */
	SRTRETIME_FORMAT_SUBRIP = 1,
	SRTRETIME_FORMAT_WEBVTT = 2,
	SRTRETIME_FORMAT_SBV = 3,
	SRTRETIME_FORMAT_ASS = 4,
	SRTRETIME_FORMAT_SSA = 5 /* ASS whose events' Format line begins with Marked (report only) */
} srtretime_format;

typedef enum srtretime_line_ends { /* srtretime_options.line_ends */
	SRTRETIME_LINE_ENDS_KEEP = 0,
	SRTRETIME_LINE_ENDS_CRLF = 1,
	SRTRETIME_LINE_ENDS_LF = 2
} srtretime_line_ends;

/* One segment of a segmented map: from the cue `first_cue` on (0-based,
 * counting the timing lines whose stamps were read, in file order, as
 * srtretime_cue records are numbered), each time gets `offset_ms` added
 * after the slope. */
typedef struct srtretime_segment {
	int64_t first_cue;
	int64_t offset_ms;
} srtretime_segment;

/* The options of a session. Fill it by srtretime_options_init, then set
 * what is wanted. Times are whole milliseconds. */
typedef struct srtretime_options {
	size_t size; /* sizeof (srtretime_options), as srtretime_options_init sets it */

	/* The job done to every stamp: rates, then shift; or a map; or segments. */
	int rates;          /* t × source_rate ÷ target_rate, by the classic call's steps */
	double source_rate; /* finite, above zero */
	double target_rate;
	int shift;          /* add shift_ms, rounded to each stamp's precision (a half away from zero) */
	int64_t shift_ms;
	int map;            /* the line through (old1, new1) and (old2, new2), exact, a half to even */
	int64_t map_old1_ms;
	int64_t map_new1_ms;
	int64_t map_old2_ms;
	int64_t map_new2_ms;
	int segmented;      /* new = old × slope_p ÷ slope_q + the offset of the cue's segment, as a map */
	int64_t slope_p;    /* both above zero */
	int64_t slope_q;
	const srtretime_segment *segments; /* first_cue ascending, the first 0; held, not copied:
	                                      keep the array while the session lives */
	size_t segment_count;

	/* What the pass writes. */
	int read_cues; /* no text: one srtretime_cue record per timing line, and the job is not done */
	int format;    /* SRTRETIME_FORMAT_AUTO (the first 64 KiB after any mark decide) or one */
	int line_ends; /* SRTRETIME_LINE_ENDS_KEEP, _CRLF or _LF */

	/* The classic call's pass (`srtretime INPUT SOURCE TARGET OUTPUT`),
	 * with `rates` alone: SubRip lines cut at LF and every 199 characters,
	 * the pieces of exactly 30 characters ("HH:MM:SS,mmm --> HH:MM:SS,mmm"
	 * and their line end) retimed, every LF written as CR LF, the first
	 * 0x1A ending the text; UTF-16 and UTF-32 by their mark, in units. */
	int classic;
	/* The input is a terminal or other device: no mark and no format is
	 * looked for ahead of the text (format SubRip unless given). In the
	 * classic pass each push is also one read of it: a 0x1A drops the
	 * rest of that push's bytes, and an empty push ends the line piece
	 * being read, or, at the start of a piece, the text. */
	int device;
} srtretime_options;

/* Sets every option to its default: no job, format auto, line ends kept,
 * and `size`. */
SRTRETIME_API void srtretime_options_init(srtretime_options *options);

/* Whether the options make a job: SRTRETIME_OPTIONS_FINE or why not. */
SRTRETIME_API int srtretime_check_options(const srtretime_options *options);

/* ---- Option texts, read as the tool reads them ----
 *
 * Each returns SRTRETIME_OPTIONS_FINE and stores the value, or says why
 * the text is not one and stores nothing. The texts are not changed. */

/* A frame rate: a decimal number with '.' or ',' as its point ("23.976",
 * "23,976", text after the number ignored: "25fps" is 25), or a fraction
 * of two ("24000/1001"); finite and above zero. */
SRTRETIME_API int srtretime_read_rate(const char *text, double *rate);

/* A duration: S, M:SS or H:MM:SS (the first field 1 to 9 digits, a later
 * one two digits below 60), then optionally '.' or ',' and 1 to 3 digits;
 * with `signed_allowed`, an optional sign first ("-2.5" is -2500 ms). */
SRTRETIME_API int srtretime_read_duration(const char *text, int signed_allowed, int64_t *ms);

/* One point of a map, "OLD=NEW", two unsigned durations. */
SRTRETIME_API int srtretime_read_map(const char *text, int64_t *old_ms, int64_t *new_ms);

/* "auto", "srt", "vtt", "ass" or "sbv" as SRTRETIME_FORMAT_*. */
SRTRETIME_API int srtretime_read_format(const char *text, int *format);

/* "keep", "crlf" or "lf" as SRTRETIME_LINE_ENDS_*. */
SRTRETIME_API int srtretime_read_line_ends(const char *text, int *line_ends);

/* ---- The session ---- */

typedef struct srtretime_session srtretime_session;

/* The bytes a session takes, whatever its options: a constant of this
 * build (about 280 KiB). */
SRTRETIME_API size_t srtretime_session_size(void);

/* Starts a session in `memory` (`size` bytes, at least
 * srtretime_session_size(), aligned as malloc's memory is, to
 * max_align_t). Returns the session, which lives in `memory`, or null
 * when the memory will not do or the options make no job
 * (srtretime_check_options says why). Nothing is to be freed. */
SRTRETIME_API srtretime_session *srtretime_session_init(void *memory, size_t size,
							 const srtretime_options *options);

/* The same in memory of its own: null when there is none, or when the
 * options make no job. Free it with srtretime_session_free. */
SRTRETIME_API srtretime_session *srtretime_session_new(const srtretime_options *options);
SRTRETIME_API void srtretime_session_free(srtretime_session *session);

/* Text in, and text (or cue records) out. */
typedef struct srtretime_input {
	const void *src;
	size_t size;
	size_t pos; /* advanced past what the pass took */
} srtretime_input;

typedef struct srtretime_output {
	void *dst;
	size_t size;
	size_t pos; /* advanced past what the pass wrote */
} srtretime_output;

/* The room in `out` with which the pass writes its output straight there
 * (about 129 KiB): a program that gives at least this much after `pos`
 * spares the pass a copy. Any room, even one byte, works. */
SRTRETIME_API size_t srtretime_output_size(void);

/* Takes what it can of `in` and writes what fits into `out`. `last` says
 * that `in` holds the end of the text; once given, keep giving it (with
 * what is left of `in`) until the call returns 0.
 *
 * Returns 0 when all of `in` is taken (and, after `last`, all output is
 * written: the pass is finished); a positive count of bytes still to
 * write when `out` was full (make room and call again, `in` as it is); or
 * the negative of a status: -SRTRETIME_USAGE for a null argument or a
 * buffer position past its size.
 *
 * The pass holds up to 64 KiB of input before it writes anything, so that
 * it can tell the format apart and judge a line's head whole; a pass on a
 * device (the classic call's) writes what each push decides. After the
 * text has ended (`last`, or the classic pass's 0x1A), more input is
 * taken and dropped. In the cue-reading mode `out` receives
 * srtretime_cue records whole, never a part of one. */
SRTRETIME_API ptrdiff_t srtretime_push(srtretime_session *session, srtretime_output *out, srtretime_input *in,
				       int last);

/* One timing line, as the cue-reading mode writes it. */
typedef struct srtretime_cue {
	int64_t start_ms;
	int64_t end_ms;
	int64_t line;          /* its line number, from 1 */
	int32_t start_digits;  /* the fraction digits of each stamp, 1 to 3 (ASS: 2) */
	int32_t end_digits;
	int32_t counts;        /* a cue for a fit: every timing line, in ASS a Dialogue event only */
	int32_t text_column;   /* ASS: where the event's Text begins in its line, in characters (bytes,
	                          or UTF-16/32 units) from 0; 0 past the line's first 1024 characters.
	                          Other formats 0: a cue's text is on the lines after its timing line */
} srtretime_cue;

/* ---- What the pass found ---- */

typedef enum srtretime_encoding { /* srtretime_findings.encoding */
	SRTRETIME_ENCODING_BYTES = 0,     /* no mark: bytes (UTF-8, a code page, anything) */
	SRTRETIME_ENCODING_UTF8_MARK = 1, /* bytes behind a UTF-8 mark */
	SRTRETIME_ENCODING_UTF16LE = 2,   /* units behind their mark */
	SRTRETIME_ENCODING_UTF16BE = 3,
	SRTRETIME_ENCODING_UTF32LE = 4,
	SRTRETIME_ENCODING_UTF32BE = 5
} srtretime_encoding;

enum { /* srtretime_findings.line_ends_seen, bits */
	SRTRETIME_SEEN_CRLF = 1,
	SRTRETIME_SEEN_LF = 2, /* an LF with no CR before it */
	SRTRETIME_SEEN_CR = 4  /* a CR with no LF after it */
};

enum { /* srtretime_findings.failed (srtretime_convert_file) */
	SRTRETIME_FAILED_NONE = 0,
	SRTRETIME_FAILED_READ = 1,
	SRTRETIME_FAILED_WRITE = 2
};

typedef enum srtretime_unchanged { /* srtretime_findings.first_unchanged_reason */
	SRTRETIME_UNCHANGED_NONE = 0,
	SRTRETIME_UNCHANGED_UNWRITABLE = 1,    /* a new time below zero or past 9 hour digits */
	SRTRETIME_UNCHANGED_BEYOND_BOUNDS = 2, /* WebVTT cue timings past 9 hour digits or column 64 */
	SRTRETIME_UNCHANGED_LOOK_ALIKE = 3,    /* no timing line of its format, though it looks like one
	                                          (ASS: an event whose Start or End is not a stamp) */
	SRTRETIME_UNCHANGED_BEFORE_FORMAT = 4  /* ASS: an event before its section's Format line */
} srtretime_unchanged;

/* Stamps are NUL-terminated texts as the file has them, at most 19
 * characters ("123456789:00:00,000"). */
#define SRTRETIME_TEXT_SIZE 24

/* What srtretime_report gives. */
typedef struct srtretime_findings {
	size_t size; /* sizeof (srtretime_findings): set it before asking */

	int format;         /* SRTRETIME_FORMAT_*, as given or found */
	int encoding;       /* SRTRETIME_ENCODING_* */
	int line_ends_seen; /* SRTRETIME_SEEN_* bits (0 in the classic pass, which tells none apart) */
	int ended;          /* the text has ended: read no more (after `last`, a 0x1A in the classic
	                       pass, or a device's empty read at a line's start) */
	int failed;         /* srtretime_convert_file: SRTRETIME_FAILED_* */

	int first_unchanged_reason; /* SRTRETIME_UNCHANGED_*: why the first such line was */

	int64_t timing_lines;         /* timing lines found, and lines taken for them (a line that
	                                 begins with a digit and holds "-->", an ASS event) */
	int64_t left_unchanged;       /* of those, left as they were (or their times not read: no
	                                 cue record for them) */
	int64_t first_unchanged_line; /* the first such line's number, from 1; 0 for none */

	/* The first timing line's first stamp and the last one's second, as
	 * read and as written (the same when their line was left as it was);
	 * empty when there was none. */
	char first_before[SRTRETIME_TEXT_SIZE];
	char first_after[SRTRETIME_TEXT_SIZE];
	char last_before[SRTRETIME_TEXT_SIZE];
	char last_after[SRTRETIME_TEXT_SIZE];
	/* How the last stamp moved: its new time ÷ its old to 5 decimals
	 * ("1.04271", empty when the old time is 0), and its new time less
	 * its old ("+4:47.438", "-0:02.500"). Empty when there was no stamp. */
	char last_ratio[SRTRETIME_TEXT_SIZE];
	char last_offset[SRTRETIME_TEXT_SIZE];

	/* A map's or segments' slope as a pair of common frame rates, within
	 * 0.02 % ("25" and "23.976"), both empty when it is none; and whether
	 * the slope is that close to 1 (an offset, not a rate change). */
	char slope_source[SRTRETIME_TEXT_SIZE];
	char slope_target[SRTRETIME_TEXT_SIZE];
	int slope_is_offset;
} srtretime_findings;

/* Fills `report` (report->size set by the caller; a smaller, older
 * structure gets the members it has). Returns 0, or SRTRETIME_USAGE for
 * a null argument or a size too small for the members before `format`. */
SRTRETIME_API int srtretime_report(const srtretime_session *session, srtretime_findings *report);

/* ---- Files ---- */

/* Retimes the file at `input` into `output` with every rule of the
 * tool's two-file form, and fills `report` when it is not null (its size
 * set). An output that names the input, under any name, is refused before
 * anything is emptied, as is an existing file that grants nobody write
 * access; "/dev/stdin", "/dev/stdout", "/dev/fd/N" and the like name the
 * descriptors the process holds, used where they stand. A null `output`
 * reads and reports only. A terminal or other device as input sets the
 * options' `device`. The classic pass reads and writes 4096 bytes at a
 * time, every other 64 KiB.
 *
 * Returns 0, SRTRETIME_USAGE (options that make no job), SRTRETIME_INPUT,
 * SRTRETIME_OUTPUT, or SRTRETIME_IO (report->failed says which side; what
 * was written stays). Paths are UTF-8 on Windows. A write to a pipe whose
 * reader has gone raises SIGPIPE where the process has not ignored it. */
SRTRETIME_API int srtretime_convert_file(const char *input, const char *output, const srtretime_options *options,
					 srtretime_findings *report);

/* SRTRETIME_VERSION_NUMBER of the library that runs. */
SRTRETIME_API unsigned srtretime_version(void);

#ifdef __cplusplus
}
#endif

#endif /* SRTRETIME_H */
