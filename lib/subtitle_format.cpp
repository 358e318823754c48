// The subtitle formats: their names, and the first lines that tell them apart.
#include "subtitle_format.h"

#include <cstring>

#include "ascii.h"
#include "timing_pattern.h"

namespace srtretime {

const char *format_name(SubtitleFormat format)
{
	switch (format) {
	case SubtitleFormat::kWebVtt:
		return "WebVTT";
	case SubtitleFormat::kSbv:
		return "SBV";
	case SubtitleFormat::kAss:
		return "ASS";
	case SubtitleFormat::kSubRip:
		break;
	}
	return "SubRip";
}

SubtitleFormat detect_format(const char *characters, std::size_t count)
{
	constexpr char kSignature[] = "WEBVTT";
	constexpr std::size_t kSignatureLength = sizeof kSignature - 1;
	if (count >= kSignatureLength && std::memcmp(characters, kSignature, kSignatureLength) == 0) {
		char after = count > kSignatureLength ? characters[kSignatureLength] : '\n';
		if (is_blank(after) || after == '\n' || after == '\r')
			return SubtitleFormat::kWebVtt;
	}
	// The first non-blank line, from its first non-blank character: lines
	// of nothing but blanks come before it, and blanks may stand before
	// the header on its own line.
	std::size_t first = 0;
	while (first < count && (characters[first] == '\n' || characters[first] == '\r' || characters[first] == ' ' ||
				 characters[first] == '\t'))
		first++;
	if (starts_with_folded(characters + first, count - first, "[script info]")) {
		std::size_t after = first + 13;
		while (after < count && is_blank(characters[after]))
			after++;
		if (after == count || characters[after] == '\n' || characters[after] == '\r')
			return SubtitleFormat::kAss;
	}
	for (std::size_t at = 0; at < count;) {
		TimingSpans spans;
		if (match_timing_line(characters + at, count - at, true, &spans) == PatternMatch::kYes)
			return SubtitleFormat::kSubRip;
		if (match_sbv_timing_line(characters + at, count - at, true, &spans) == PatternMatch::kYes)
			return SubtitleFormat::kSbv;
		while (at < count && characters[at] != '\n' && characters[at] != '\r')
			at++;
		at++;
	}
	return SubtitleFormat::kSubRip;
}

} // namespace srtretime
