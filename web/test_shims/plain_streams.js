// Gives every file a plain stream (one that fills no buffer of the
// reader's) passing on the file's own chunks. Before each read,
// beforeChunk(controller, index), defined by the shim loaded after this
// one, runs; when it returns false, no chunk is read.
const openStream = Blob.prototype.stream;
Blob.prototype.stream = function () {
	const reader = openStream.call(this).getReader();
	let index = 0;
	return new ReadableStream({async pull(controller) {
		if (!beforeChunk(controller, index++))
			return;
		const {value, done} = await reader.read();
		if (done)
			controller.close();
		else
			controller.enqueue(value);
	}});
};
