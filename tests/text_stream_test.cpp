// The text input against the plain reference: translate the whole input
// first, then cut it into pieces. Whatever the bytes and however the
// reads divide them, the pieces must be the same.
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "text_stream.h"
#include "reference.h"
#include "test_files.h"

namespace {

// The run's view of a descriptor the test opened: never closed by the
// streams.
File held_file(int fd, bool is_device)
{
	return File{fd, false, is_device, !is_device, 0, 0};
}

std::vector<std::string> tool_pieces(int fd)
{
	TextInput input;
	File file = held_file(fd, false);
	start_text_input(&input, &file);
	std::vector<std::string> pieces;
	char line[kLineBufferSize];
	std::size_t length = 0;
	while (read_text_line(line, sizeof line, &input, &length)) {
		EXPECT_EQ(line[length], '\0');
		pieces.emplace_back(line, length);
	}
	EXPECT_FALSE(input.failed);
	return pieces;
}

std::string random_bytes(std::mt19937_64 &random)
{
	// Mostly text with CR, LF and an occasional 0x1A or NUL, in lengths
	// that cross several 4096-byte blocks.
	static const char kAlphabet[] = "ab\r\n\r\n\r\r\n\n";
	std::size_t length = static_cast<std::size_t>(random()) % 12000;
	std::string bytes;
	std::size_t run = static_cast<std::size_t>(random()) % 2 ? 0 : 1 + static_cast<std::size_t>(random()) % 400;
	for (std::size_t i = 0; i < length; i++) {
		if (run != 0 && i % (run + 1) != run) {
			bytes += 'x';
			continue;
		}
		bytes += kAlphabet[random() % (sizeof kAlphabet - 1)];
	}
	if (random() % 8 == 0 && !bytes.empty())
		bytes[static_cast<std::size_t>(random()) % bytes.size()] = '\x1A';
	if (random() % 8 == 0 && !bytes.empty())
		bytes[static_cast<std::size_t>(random()) % bytes.size()] = '\0';
	return bytes;
}

TEST(TextInput, FileMatchesReference)
{
	ScratchDir dir;
	std::mt19937_64 random(3);
	for (int i = 0; i < 300; i++) {
		std::string bytes = random_bytes(random);
		write_file(dir.path("in"), bytes);
		int fd = open(dir.path("in").c_str(), O_RDONLY);
		ASSERT_GE(fd, 0);
		auto pieces = tool_pieces(fd);
		close(fd);
		ASSERT_EQ(pieces, reference_pieces(bytes)) << escaped(bytes);
	}
}

// Through a pipe written in random small chunks, reads end at arbitrary
// places: a CR at the end of one read must still meet its LF.
TEST(TextInput, PipeInRandomChunksMatchesReference)
{
	std::mt19937_64 random(5);
	for (int i = 0; i < 100; i++) {
		std::string bytes = random_bytes(random);
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		std::vector<std::size_t> cuts;
		for (std::size_t at = 0; at < bytes.size(); at += 1 + static_cast<std::size_t>(random()) % 700)
			cuts.push_back(at);
		cuts.push_back(bytes.size());
		std::thread writer([&] {
			for (std::size_t k = 0; k + 1 < cuts.size(); k++) {
				if (write(fds[1], bytes.data() + cuts[k], cuts[k + 1] - cuts[k]) < 0)
					break;
				std::this_thread::yield();
			}
			close(fds[1]);
		});
		auto pieces = tool_pieces(fds[0]);
		writer.join();
		close(fds[0]);
		ASSERT_EQ(pieces, reference_pieces(bytes)) << escaped(bytes);
	}
}

// On a device each read is one delivery (a typed line, say): a 0x1A drops
// only the rest of its own read, and reading goes on. A packet socket
// gives the same one-message-per-read boundaries.
TEST(TextInput, DeviceEndOfTextDropsOnlyTheRestOfItsRead)
{
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
	const char *const reads[] = {"ab\x1A" "dropped\n", "cd\r", "\nef\n", "\x1A" "all gone", "gh\n"};
	for (const char *packet : reads)
		ASSERT_GT(write(fds[1], packet, std::strlen(packet)), 0);
	close(fds[1]);
	TextInput input;
	File file = held_file(fds[0], true);
	start_text_input(&input, &file);
	std::vector<std::string> pieces;
	char line[kLineBufferSize];
	std::size_t length = 0;
	while (read_text_line(line, sizeof line, &input, &length))
		pieces.emplace_back(line, length);
	close(fds[0]);
	// The CR at the end of one read still meets the LF that starts the next.
	EXPECT_EQ(pieces, (std::vector<std::string>{"abcd\n", "ef\n", "gh\n"}));
}

// A read that yields nothing ends the piece; at the start of a piece it
// ends the run's loop, even if the device could deliver more later.
TEST(TextInput, DeviceEmptyReadEndsThePiece)
{
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
	ASSERT_EQ(write(fds[1], "half", 4), 4);
	ASSERT_EQ(write(fds[1], "", 0), 0); // an empty packet reads as 0 bytes
	ASSERT_EQ(write(fds[1], "rest\n", 5), 5);
	ASSERT_EQ(write(fds[1], "", 0), 0);
	ASSERT_EQ(write(fds[1], "later\n", 6), 6);
	TextInput input;
	File file = held_file(fds[0], true);
	start_text_input(&input, &file);
	char line[kLineBufferSize];
	std::size_t length = 0;
	ASSERT_TRUE(read_text_line(line, sizeof line, &input, &length));
	EXPECT_EQ(std::string(line, length), "half");
	ASSERT_TRUE(read_text_line(line, sizeof line, &input, &length));
	EXPECT_EQ(std::string(line, length), "rest\n");
	EXPECT_FALSE(read_text_line(line, sizeof line, &input, &length));
	close(fds[0]);
	close(fds[1]);
}

TEST(TextOutput, EveryLineFeedGainsACarriageReturn)
{
	ScratchDir dir;
	int fd = open(dir.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	ASSERT_GE(fd, 0);
	TextOutput output;
	File file = held_file(fd, false);
	start_text_output(&output, &file);
	std::string expected;
	// Enough pieces to cross many buffer flushes, with a CR LF pair
	// falling across each possible split.
	for (int i = 0; i < 3000; i++) {
		std::string piece = std::string(static_cast<std::size_t>(i % 7), 'a') + "\r\n\n";
		piece += std::string(1, '\0');
		EXPECT_TRUE(write_text(piece.data(), piece.size(), &output));
		for (char c : piece)
			expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
	}
	EXPECT_TRUE(flush_text(&output));
	close(fd);
	EXPECT_EQ(read_file(dir.path("out")), expected);
}

} // namespace
