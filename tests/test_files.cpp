#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

ScratchDir::ScratchDir()
{
	const char *base = std::getenv("TMPDIR");
	std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
			      "/srtretime-test-XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (mkdtemp(buffer.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	root = buffer.data();
}

ScratchDir::~ScratchDir()
{
	std::string command = "rm -rf '" + root + "'";
	if (std::system(command.c_str()) != 0)
		std::fprintf(stderr, "could not remove %s\n", root.c_str());
}

std::string ScratchDir::path(const std::string &name) const
{
	return root + "/" + name;
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string &path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0;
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
	return '"' + text.str() + "\" (" + std::to_string(bytes.size()) + " bytes)";
}
