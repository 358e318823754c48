// A conversion that throws in the worker: that of the file named
// throws.srt.
const openFileStream = Blob.prototype.stream;
Blob.prototype.stream = function () {
	if (this.name === 'throws.srt') {
		usedOtherWay.value = true;
		throw new Error('a fault put in by the test');
	}
	return openFileStream.call(this);
};
