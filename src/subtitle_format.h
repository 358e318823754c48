// The subtitle formats the options form retimes, their names, and telling them apart by content.
#pragma once

#include <cstddef>

enum class SubtitleFormat { kSubRip, kWebVtt, kSbv };

// "SubRip", "WebVTT" or "SBV".
const char *format_name(SubtitleFormat format);

// The format of a text from its first characters (after any byte-order
// mark; at most the first 64 KiB): a first line "WEBVTT", alone or
// followed by a space or tab, is WebVTT; otherwise the first line that is
// a SubRip or an SBV timing line decides; a text with neither is SubRip.
SubtitleFormat detect_format(const char *characters, std::size_t count);
