// Character classes as the tool reads them: plain ASCII, whatever the locale.
#pragma once

// '0' to '9'; no other character, whatever the locale says.
inline bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// TAB, LF, VT, FF, CR and SPACE: the white space before a number.
inline bool is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}
