// A browser that cannot suspend WebAssembly (no JSPI): the worker reads
// each file synchronously, slice by slice.
delete WebAssembly.Suspending;
delete WebAssembly.promising;
const readSlice = FileReaderSync.prototype.readAsArrayBuffer;
FileReaderSync.prototype.readAsArrayBuffer = function (blob) {
	usedOtherWay.value = true;
	return readSlice.call(this, blob);
};
