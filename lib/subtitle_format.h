// The subtitle formats the options form retimes, their names, and telling them apart by content.
#pragma once

#include <cstddef>
#include <string_view>

namespace srtretime {

enum class SubtitleFormat { kSubRip, kWebVtt, kSbv, kAss };

// "SubRip", "WebVTT", "SBV" or "ASS" (which the report calls "SSA" when
// its events' Format line begins with Marked).
const char *format_name(SubtitleFormat format);

// The format of a text from its first characters (after any byte-order
// mark; at most the first 64 KiB): a first line "WEBVTT", alone or
// followed by a space or tab, is WebVTT; a first non-blank line
// "[Script Info]" (in any case, blanks around it; a line of blanks is
// blank) is ASS or SSA; otherwise the first line
// that is a SubRip or an SBV timing line decides; a text with neither is
// SubRip.
SubtitleFormat detect_format(const char *characters, std::size_t count);

// Whether `text` (of `count` characters) begins with `lower` (lower-case
// ASCII) in any case: section and field names of ASS are so compared.
// Inline, so that a literal's length is known where it is called.
inline bool starts_with_folded(const char *text, std::size_t count, std::string_view lower)
{
	if (count < lower.size())
		return false;
	for (std::size_t i = 0; i < lower.size(); i++) {
		char c = text[i];
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
		if (c != lower[i])
			return false;
	}
	return true;
}

} // namespace srtretime
