// What the tool must make of an input, computed the plain way: translate
// the whole input first, then cut it into pieces, then retime and write.
// The tests and the run fuzzer check the real streams against this.
#pragma once

#include <string>
#include <vector>

// The line pieces of `bytes`: CR LF read as LF, nothing from the first
// 0x1A on, cut after each LF and after every 199 characters.
std::vector<std::string> reference_pieces(const std::string &bytes);

// The whole output for `input`: its pieces, each timing piece retimed
// from `source` to `target`, every LF written as CR LF. An input that
// begins with a UTF-16 or UTF-32 byte-order mark is taken in units of
// that encoding and written back in it.
std::string reference_output(const std::string &input, double source, double target);
