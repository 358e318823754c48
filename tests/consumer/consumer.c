/* A C99 program of the library's, built against an installed tree (through pkg-config, shared and static, and
   through find_package): the header compiles under -std=c99 -pedantic -Werror, and a session retimes a cue. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <srtretime.h>

int main(void)
{
	static const char text[] = "1\r\n00:01:00,000 --> 00:01:02,500\r\nHi\r\n";
	static const char expected[] = "1\r\n00:00:57,542 --> 00:00:59,940\r\nHi\r\n";
	srtretime_options options;
	srtretime_findings findings;
	srtretime_session *session;
	srtretime_input in;
	srtretime_output out;
	char bytes[64];
	void *memory;
	ptrdiff_t left;

	srtretime_options_init(&options);
	options.rates = 1;
	if (srtretime_read_rate("23,976", &options.source_rate) != SRTRETIME_OPTIONS_FINE ||
	    srtretime_read_rate("25", &options.target_rate) != SRTRETIME_OPTIONS_FINE)
		return 1;
	memory = malloc(srtretime_session_size());
	session = srtretime_session_init(memory, srtretime_session_size(), &options);
	if (session == NULL)
		return 2;
	in.src = text;
	in.size = sizeof text - 1;
	in.pos = 0;
	out.dst = bytes;
	out.size = sizeof bytes;
	out.pos = 0;
	left = srtretime_push(session, &out, &in, 1);
	if (left != 0 || out.pos != sizeof expected - 1 || memcmp(bytes, expected, out.pos) != 0) {
		fprintf(stderr, "consumer: got %.*s\n", (int)out.pos, bytes);
		return 3;
	}
	findings.size = sizeof findings;
	if (srtretime_report(session, &findings) != SRTRETIME_DONE || findings.timing_lines != 1 ||
	    strcmp(findings.first_after, "00:00:57,542") != 0)
		return 4;
	free(memory);
	if (srtretime_version() != SRTRETIME_VERSION_NUMBER)
		return 5;
	printf("consumer: %s, library %u\n", srtretime_status_text(SRTRETIME_DONE), srtretime_version());
	return 0;
}
