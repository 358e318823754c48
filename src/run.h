// The classic run: its rates, the two files and the loop that carries every line piece from one to the other.
#pragma once

#include <cstdint>

// Exit statuses. Only the low 8 bits reach a shell: 255, 254, 253, 252.
enum Status : int {
	kStatusDone = 0,    // input read to its end and every piece written
	kStatusUsage = -1,  // not four arguments, or a rate that is not a finite number above 0
	kStatusInput = -2,  // the input cannot be opened (missing, a directory, no access)
	kStatusOutput = -3, // the output cannot be opened, is read-only, or is the input itself
	kStatusIo = -4,     // a read of the input or a write or close of the output failed
};

// What a run did. The run fills it in as it goes, for a caller that wants
// to say what the classic call did; the tool itself reports nothing but
// its status. (The page does not read it: it runs the options form and
// reads that form's report.)
struct RunReport {
	double source_rate;          // the rates as read from their texts
	double target_rate;
	std::int64_t timing_lines;   // lines recognised as timing lines
	std::int64_t left_unchanged; // of those, left as they were: a new stamp would not fit
	bool first_unchanged;        // the first of them was left as it was
	char first_before[32];       // the first timing line, as read: 29 characters and a NUL, or ""
	char first_after[32];        // the same line as written
};

// The whole run for `srtretime INPUT SOURCE_FPS TARGET_FPS OUTPUT`:
// returns the exit status, filling in `*report` (cleared first, never
// null) as it goes. In each rate argument the first ',' is
// replaced by '.' in place, so "23,976" reads as 23.976; a rate may also
// be a fraction, "24000/1001", each of its numbers read that way.
int run_conversion_reporting(int argc, char *argv[], RunReport *report);

// The run of the classic call once its rates are read (finite and above
// zero): converts the file at `input_path` into `output_path`, filling
// in `*report`. Returns the status.
int run_classic(const char *input_path, double source_rate, double target_rate, const char *output_path,
		RunReport *report);

// Reads a rate argument in place: a number with its first ',' as the
// decimal point ("23,976"), or a fraction of two such ("24000/1001").
double read_rate(char *text);

// Whether the run accepts a rate: a finite number above zero.
bool is_usable_rate(double rate);
