// The C API: the options, the session in the caller's memory or its own, the push, the report, the statuses and the readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "option_readers.h"
#include "pass.h"
#include "srtretime.h"

using srtretime::Session;

// The session is the opaque type's only definition: its memory is a
// Session, placed by srtretime_session_init.
struct srtretime_session {
	// The struct's only member, built in place by placement new in srtretime_session_init; callers
	// see only the size that srtretime_session_size reports.
	Session session;
};

// srtretime_session_new hands malloc's memory to srtretime_session_init, which turns away memory
// not aligned to the session, so this keeps that memory from being turned away.
static_assert(alignof(srtretime_session) <= alignof(std::max_align_t), "malloc's memory holds a session");

extern "C" {

// Any status not listed gets "unknown status", so the result is never null.
const char *srtretime_status_text(int status)
{
	switch (status) {
	case SRTRETIME_DONE:
		return "done";
	case SRTRETIME_NO_FIT:
		return "no confident fit";
	case SRTRETIME_IO:
		return "a read or write failed";
	case SRTRETIME_OUTPUT:
		return "the output cannot be written";
	case SRTRETIME_INPUT:
		return "the input cannot be read";
	case SRTRETIME_USAGE:
		return "usage error";
	default:
		return "unknown status";
	}
}

// A null pointer is ignored. Every field is zeroed first, then size records this struct's size and
// slope_p and slope_q both start at 1.
void srtretime_options_init(srtretime_options *options)
{
	if (options == nullptr)
		return;
	*options = srtretime_options{};
	options->size = sizeof *options;
	options->slope_p = 1;
	options->slope_q = 1;
}

int srtretime_check_options(const srtretime_options *options)
{
	return srtretime::check_options(options);
}

// Each reader turns away a null text or result pointer with SRTRETIME_BAD_OPTIONS before the
// shared reader runs.
int srtretime_read_rate(const char *text, double *rate)
{
	if (text == nullptr || rate == nullptr)
		return SRTRETIME_BAD_OPTIONS;
	return srtretime::read_rate(text, rate);
}

// Any nonzero signed_allowed counts as true.
int srtretime_read_duration(const char *text, int signed_allowed, int64_t *ms)
{
	if (text == nullptr || ms == nullptr)
		return SRTRETIME_BAD_OPTIONS;
	return srtretime::read_duration(text, signed_allowed != 0, ms);
}

int srtretime_read_map(const char *text, int64_t *old_ms, int64_t *new_ms)
{
	if (text == nullptr || old_ms == nullptr || new_ms == nullptr)
		return SRTRETIME_BAD_OPTIONS;
	return srtretime::read_map_point(text, old_ms, new_ms);
}

int srtretime_read_format(const char *text, int *format)
{
	if (text == nullptr || format == nullptr)
		return SRTRETIME_BAD_OPTIONS;
	return srtretime::read_format_name(text, format);
}

int srtretime_read_line_ends(const char *text, int *line_ends)
{
	if (text == nullptr || line_ends == nullptr)
		return SRTRETIME_BAD_OPTIONS;
	return srtretime::read_line_ends_name(text, line_ends);
}

size_t srtretime_session_size(void)
{
	return sizeof(srtretime_session);
}

// Returns null and leaves the memory untouched in these cases: it is null, smaller than the
// session or not aligned to it, or the options fail the check or the copy. The session is started
// from the local copy in known.
srtretime_session *srtretime_session_init(void *memory, size_t size, const srtretime_options *options)
{
	srtretime_options known;
	if (memory == nullptr || size < sizeof(srtretime_session) ||
	    reinterpret_cast<std::uintptr_t>(memory) % alignof(srtretime_session) != 0 ||
	    srtretime::check_options(options) != SRTRETIME_OPTIONS_FINE || !srtretime::copy_options(options, &known))
		return nullptr;
	auto *session = new (memory) srtretime_session;
	srtretime::start_session(&session->session, &known);
	return session;
}

// Options are checked before malloc, so a bad set costs no allocation. A failed malloc gives null
// memory, which init turns away, and std::free of null does nothing.
srtretime_session *srtretime_session_new(const srtretime_options *options)
{
	if (srtretime::check_options(options) != SRTRETIME_OPTIONS_FINE)
		return nullptr;
	void *memory = std::malloc(sizeof(srtretime_session));
	srtretime_session *session = srtretime_session_init(memory, sizeof(srtretime_session), options);
	if (session == nullptr)
		std::free(memory);
	return session;
}

void srtretime_session_free(srtretime_session *session)
{
	std::free(session);
}

size_t srtretime_output_size(void)
{
	return srtretime::kDirectOutput;
}

// Bad arguments come back as the negated SRTRETIME_USAGE. These are a null session or buffer
// record, a position past its size, or a null buffer with a nonzero size; a null buffer of size
// zero passes.
ptrdiff_t srtretime_push(srtretime_session *session, srtretime_output *out, srtretime_input *in, int last)
{
	if (session == nullptr || out == nullptr || in == nullptr || out->pos > out->size || in->pos > in->size ||
	    (out->dst == nullptr && out->size > 0) || (in->src == nullptr && in->size > 0))
		return -SRTRETIME_USAGE;
	return srtretime::push(&session->session, out, in, last != 0);
}

int srtretime_report(const srtretime_session *session, srtretime_findings *report)
{
	// The caller's struct must reach at least through the int at format's offset.
	if (session == nullptr || report == nullptr || report->size < offsetof(srtretime_findings, format) + sizeof(int))
		return SRTRETIME_USAGE;
	srtretime_findings full;
	srtretime::fill_report(&session->session, &full, report->size);
	// Copies the shorter of the two sizes and writes it back. A caller with a smaller struct gets
	// only its prefix, and one with a larger struct learns how much was filled.
	std::size_t size = report->size < sizeof full ? report->size : sizeof full;
	std::memcpy(report, &full, size);
	report->size = size;
	return SRTRETIME_DONE;
}

unsigned srtretime_version(void)
{
	return SRTRETIME_VERSION_NUMBER;
}

} // extern "C"
