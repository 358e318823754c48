/*
 * Gives tests a temporary directory that is deleted with its owner, plus whole-file byte reads and
 * writes by UTF-8 path. ScratchDir::path builds the paths that read_file, write_file and
 * file_exists take. escaped and repeat build byte strings for inputs and failure messages.
 */
#include "test_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
	std::random_device seed;
	std::mt19937_64 random(seed());
	for (int attempt = 0; attempt < 100; attempt++) {
		fs::path candidate = fs::temp_directory_path() / ("srtretime-test-" + std::to_string(random()));
		// create_directory returns false when the name is taken, so a clash tries another random
		// suffix; other errors throw.
		if (fs::create_directory(candidate)) {
			// generic_string uses '/' separators, which matches the '/' that path() joins with.
			root = candidate.generic_string();
			return;
		}
	}
	throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir()
{
	std::error_code error;
	fs::remove_all(fs::u8path(root), error);
	if (error)
		std::fprintf(stderr, "could not remove %s\n", root.c_str());
}

std::string ScratchDir::path(const std::string &name) const
{
	return root + "/" + name;
}

std::string read_file(const std::string &path)
{
	std::ifstream in(fs::u8path(path), std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes)
{
	std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string &path)
{
	std::error_code error;
	// symlink_status counts a dangling link as present; an error leaves the status not-found,
	// giving false.
	return fs::exists(fs::symlink_status(fs::u8path(path), error));
}

std::string escaped(const std::string &bytes)
{
	std::ostringstream text;
	for (char byte : bytes) {
		auto c = static_cast<unsigned char>(byte);
		if (c == '\r')
			text << "\\r";
		else if (c == '\n')
			text << "\\n";
		else if (c == '\\')
			text << "\\\\";
		else if (c >= 0x20 && c < 0x7F)
			text << c;
		else {
			char hex[8];
			std::snprintf(hex, sizeof hex, "\\x%02X", c);
			text << hex;
		}
	}
	// Example: bytes a, CR, LF, 0x01 come out as "a\r\n\x01" (4 bytes).
	return '"' + text.str() + "\" (" + std::to_string(bytes.size()) + " bytes)";
}

std::string repeat(const std::string &text, std::size_t count)
{
	std::string all;
	for (std::size_t i = 0; i < count; i++)
		all += text;
	return all;
}
