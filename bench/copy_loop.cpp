// The floor for any program that reads and writes a file through
// 4096-byte buffers: copy_loop IN OUT copies and does nothing else.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
	if (argc != 3)
		return 2;
	int in = open(argv[1], O_RDONLY);
	int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (in < 0 || out < 0)
		return 1;
	char buffer[4096];
	for (;;) {
		ssize_t got = read(in, buffer, sizeof buffer);
		if (got <= 0)
			return got < 0 ? 1 : (close(out) == 0 ? 0 : 1);
		for (ssize_t done = 0; done < got;) {
			ssize_t wrote = write(out, buffer + done, static_cast<size_t>(got - done));
			if (wrote <= 0)
				return 1;
			done += wrote;
		}
	}
}
