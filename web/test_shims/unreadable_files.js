// A file that cannot be read past its first chunk, as when it is moved
// away after it was chosen. Needs plain_streams.js.
function beforeChunk(controller, index) {
	if (index === 0)
		return true;
	usedOtherWay.value = true;
	controller.error(new DOMException('The file is gone.', 'NotReadableError'));
	return false;
}
