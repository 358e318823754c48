// Writes a deterministic, realistic subtitle file to standard output:
// numbered cues, a timing line, one or two lines of text of typical length
// with some UTF-8, a blank line; about 75 bytes a cue.
//
//   generate_srt CUES [lf|crlf]
//
// Cues are spread over at most 89 hours, so even 2,000,000 cues keep
// every stamp below 90 hours.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15u;

std::uint32_t next_random()
{
	// xorshift64*: the same sequence on every platform.
	state ^= state >> 12;
	state ^= state << 25;
	state ^= state >> 27;
	return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1Du) >> 32);
}

const char *const kWords[] = {
	"the", "night", "harbour", "was", "quiet", "and", "we", "waited", "for", "a", "signal",
	"café", "über", "naïve", "déjà", "vu", "—", "you", "said", "it’d", "rain", "never", "again",
	"listen", "to", "me", "where", "are", "going", "now", "tomorrow", "maybe", "I", "know",
};

void write_stamp(std::FILE *out, std::uint64_t ms)
{
	std::fprintf(out, "%02llu:%02llu:%02llu,%03llu", static_cast<unsigned long long>(ms / 3600000),
		     static_cast<unsigned long long>(ms / 60000 % 60),
		     static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
}

void write_text_line(std::FILE *out, const char *eol)
{
	int target = 14 + static_cast<int>(next_random() % 20);
	int length = 0;
	bool first = true;
	while (length < target) {
		const char *word = kWords[next_random() % (sizeof kWords / sizeof kWords[0])];
		if (!first)
			std::fputc(' ', out);
		std::fputs(word, out);
		length += static_cast<int>(std::strlen(word)) + 1;
		first = false;
	}
	std::fputs(next_random() % 3 == 0 ? "." : "", out);
	std::fputs(eol, out);
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc < 2 || argc > 3) {
		std::fprintf(stderr, "usage: generate_srt CUES [lf|crlf]\n");
		return 2;
	}
	std::uint64_t cues = std::strtoull(argv[1], nullptr, 10);
	const char *eol = argc == 3 && std::strcmp(argv[2], "lf") == 0 ? "\n" : "\r\n";
	// A film's pace, about 4.8 s a cue, unless that would pass 89 hours.
	std::uint64_t step = 4800;
	if (cues > 0 && 89ull * 3600000 / cues < step)
		step = 89ull * 3600000 / cues;
	static char buffer[1 << 16];
	std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
	std::uint64_t at = 1000;
	for (std::uint64_t cue = 1; cue <= cues; cue++) {
		std::uint64_t length = step / 2 + next_random() % (step / 2 + 1);
		std::printf("%llu%s", static_cast<unsigned long long>(cue), eol);
		write_stamp(stdout, at);
		std::fputs(" --> ", stdout);
		write_stamp(stdout, at + length);
		std::fputs(eol, stdout);
		write_text_line(stdout, eol);
		if (next_random() % 3 == 0)
			write_text_line(stdout, eol);
		std::fputs(eol, stdout);
		at += step;
	}
	return std::fflush(stdout) == 0 ? 0 : 1;
}
