// The push API on any bytes, jobs and cuts. The input is a choice byte, a seed byte, and the text. Pushed in pieces
// of random sizes through output buffers of random sizes, a session must give exactly what the whole text in one push
// gives, output and findings; the classic pass must give the plain reference's output (the text translated, cut into
// pieces of at most 199 characters, the timing pieces retimed, every LF written as CR LF), with its rates read from
// the text's start ("SOURCE\0TARGET\0TEXT") when it has two NUL bytes.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "push.h"
#include "reference.h"

namespace {

const srtretime_segment kSegments[] = {{0, 0}, {1, -700}, {3, 120000}};

// The options the choice byte names; false for rate texts the readers
// refuse.
bool options_of(unsigned choice, std::string *text, srtretime_options *o)
{
	srtretime_options_init(o);
	o->line_ends = static_cast<int>(choice >> 3) % 3;
	o->format = (choice >> 5) % 5 == 4 ? SRTRETIME_FORMAT_AUTO : static_cast<int>((choice >> 5) % 5);
	switch (choice % 8) {
	case 0: {
		o->classic = o->rates = 1;
		o->line_ends = o->format = 0;
		o->source_rate = 25;
		o->target_rate = 23.976;
		std::size_t first = text->find('\0');
		std::size_t second = first == std::string::npos ? first : text->find('\0', first + 1);
		if (second == std::string::npos)
			return true;
		std::string source = text->substr(0, first);
		std::string target = text->substr(first + 1, second - first - 1);
		*text = text->substr(second + 1);
		return srtretime_read_rate(source.c_str(), &o->source_rate) == SRTRETIME_OPTIONS_FINE &&
		       srtretime_read_rate(target.c_str(), &o->target_rate) == SRTRETIME_OPTIONS_FINE;
	}
	case 1:
		o->rates = o->shift = 1;
		o->source_rate = 24000.0 / 1001;
		o->target_rate = 25;
		o->shift_ms = -2500;
		return true;
	case 2:
		o->rates = 1;
		o->source_rate = 25;
		o->target_rate = 23.976;
		return true;
	case 3:
		o->shift = 1;
		o->shift_ms = 1500;
		return true;
	case 4:
		o->map = 1;
		o->map_old1_ms = 1000;
		o->map_new1_ms = 2000;
		o->map_old2_ms = 61000;
		o->map_new2_ms = 59000;
		return true;
	case 5:
		o->segmented = 1;
		o->slope_p = 1001;
		o->slope_q = 1000;
		o->segments = kSegments;
		o->segment_count = 3;
		return true;
	default:
		o->read_cues = 1;
		return true;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size < 2)
		return 0;
	unsigned choice = data[0];
	std::mt19937_64 random(data[1]);
	std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
	srtretime_options options;
	if (!options_of(choice, &text, &options))
		return 0; // rate texts the readers refuse
	if (srtretime_check_options(&options) != SRTRETIME_OPTIONS_FINE)
		std::abort();
	Pushed whole = push_whole(options, text);
	std::size_t most = 1 + static_cast<std::size_t>(random() % 300);
	std::size_t out = (options.read_cues ? sizeof(srtretime_cue) : 1) + static_cast<std::size_t>(random() % 200);
	// Empty pieces among them, but never only those: every piece may be
	// empty or up to `most` bytes.
	Pushed cut = push_pieces(options, text, [&] { return static_cast<std::size_t>(random() % (most + 1)); }, out);
	if (whole.status != 0 || cut.status != 0 || cut.output != whole.output ||
	    describe(cut.findings) != describe(whole.findings) || whole.findings.ended != 1)
		std::abort();
	if (options.classic && whole.output != reference_output(text, options.source_rate, options.target_rate))
		std::abort();
	return 0;
}
