// A program's own push loop over the C API, file to file with 64 KiB reads and writes, as a library user would write
// it: push_loop IN OUT, the options form's --from 23.976 --to 25. Its time against the tool's shows what the tool adds.
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

#include "srtretime.h"

namespace {

bool write_all(int fd, const unsigned char *bytes, std::size_t count)
{
	while (count > 0) {
		ssize_t wrote = write(fd, bytes, count);
		if (wrote <= 0)
			return false;
		bytes += wrote;
		count -= static_cast<std::size_t>(wrote);
	}
	return true;
}

unsigned char in_bytes[65536];
unsigned char out_bytes[65536];

} // namespace

int main(int argc, char *argv[])
{
	if (argc != 3)
		return 2;
	int in = open(argv[1], O_RDONLY);
	int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
	srtretime_options options;
	srtretime_options_init(&options);
	options.rates = 1;
	options.source_rate = 23.976;
	options.target_rate = 25;
	srtretime_session *session = srtretime_session_new(&options);
	if (in < 0 || out < 0 || session == nullptr)
		return 1;
	srtretime_output output{out_bytes, sizeof out_bytes, 0};
	for (bool last = false; !last;) {
		ssize_t got = read(in, in_bytes, sizeof in_bytes);
		if (got < 0)
			return 1;
		last = got == 0;
		srtretime_input input{in_bytes, static_cast<std::size_t>(got), 0};
		for (;;) {
			std::ptrdiff_t left = srtretime_push(session, &output, &input, last);
			if (output.pos == output.size || (last && left == 0)) {
				if (!write_all(out, out_bytes, output.pos))
					return 1;
				output.pos = 0;
			}
			if (left <= 0)
				break;
		}
	}
	srtretime_session_free(session);
	return close(out) == 0 ? 0 : 1;
}
