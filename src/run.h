// The run: the command line, the two files and the loop that carries every line piece from one to the other.
#pragma once

// Exit statuses. Only the low 8 bits reach a shell: 255, 254, 253, 252.
enum Status : int {
	kStatusDone = 0,    // input read to its end and every piece written
	kStatusUsage = -1,  // not four arguments, or a rate that is not a finite number above 0
	kStatusInput = -2,  // the input cannot be opened (missing, a directory, no access)
	kStatusOutput = -3, // the output cannot be opened, is read-only, or is the input itself
	kStatusIo = -4,     // a read of the input or a write or close of the output failed
};

// The whole run for `srtretime INPUT SOURCE_FPS TARGET_FPS OUTPUT`:
// returns the exit status. In each rate argument the first ',' is
// replaced by '.' in place, so "23,976" reads as 23.976; a rate may also
// be a fraction, "24000/1001", each of its numbers read that way.
int run_conversion(int argc, char *argv[]);
