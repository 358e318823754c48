// A browser whose file streams fill no buffer of the reader's (no BYOB
// reader): the worker takes the stream's own chunks. Needs plain_streams.js.
function beforeChunk(controller, index) {
	usedOtherWay.value = true;
	return true;
}
