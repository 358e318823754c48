// Scratch directories and whole-file reads and writes for the tests, and
// byte strings spelled out for failure messages.
#pragma once

#include <string>

// A fresh directory under $TMPDIR (or /tmp), removed by the destructor.
struct ScratchDir {
	ScratchDir();
	~ScratchDir();
	ScratchDir(const ScratchDir &) = delete;
	ScratchDir &operator=(const ScratchDir &) = delete;
	std::string path(const std::string &name) const;
	std::string root;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);
// The bytes as C escapes and hex, for failure messages.
std::string escaped(const std::string &bytes);
// `text` written `count` times over.
std::string repeat(const std::string &text, std::size_t count);
