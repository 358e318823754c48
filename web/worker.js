// The page's worker: runs the retimer's WebAssembly module on one file at a time, reading the file in slices.
//
// The page turns this function into the worker's source (a Blob URL:
// browsers refuse worker scripts and .wasm fetches from file:// pages).
// It moves bytes and nothing else: every rule is in the module.
function srtretimeWorker(scope) {
	'use strict';
	// What one read of the file brings: large enough to keep the reads
	// few, small enough that memory stays small whatever the file's size.
	const SLICE_BYTES = 8 << 20;
	// Output collects here and goes into a Blob part when full.
	const STAGING_BYTES = 8 << 20;

	// Where the browser can suspend WebAssembly while a promise settles
	// (JSPI), the file is read as a stream, several times faster than
	// FileReaderSync; elsewhere synchronously, slice by slice.
	const canSuspend = typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';

	let instance = null;
	let convertExport = null; // srtretime_convert, made promising where it may suspend
	let job = null; // the file under conversion and where its bytes stand
	let queue = Promise.resolve(); // conversions run one after another

	let view = null;

	// The module's memory as bytes; a new view only if the memory grew.
	function memory() {
		const buffer = instance.exports.memory.buffer;
		if (view === null || view.buffer !== buffer)
			view = new Uint8Array(buffer);
		return view;
	}

	function reportProgress() {
		if (job.offset - job.reported >= SLICE_BYTES || job.offset === job.file.size) {
			job.reported = job.offset;
			scope.postMessage({kind: 'progress', id: job.id, done: job.offset, total: job.file.size});
		}
	}

	// Copies up to `size` bytes of the current slice into the module.
	function takeFromSlice(pointer, size) {
		const count = Math.min(size, job.slice.length - job.slicePosition);
		memory().set(job.slice.subarray(job.slicePosition, job.slicePosition + count), pointer);
		job.slicePosition += count;
		return count;
	}

	// The module's input from a stream: at once while the last chunk
	// lasts, else a promise of the next chunk's first bytes.
	function streamRead(pointer, size) {
		if (job.slicePosition < job.slice.length)
			return takeFromSlice(pointer, size);
		return job.stream.read().then(({value, done}) => {
			if (done)
				return 0;
			job.slice = value;
			job.slicePosition = 0;
			job.offset += value.length;
			reportProgress();
			return takeFromSlice(pointer, size);
		}, () => -1);
	}

	// The module's input: the next bytes of the file, at most `size`.
	function hostRead(pointer, size) {
		try {
			if (job.slicePosition >= job.slice.length) {
				if (job.offset >= job.file.size)
					return 0;
				const end = Math.min(job.offset + SLICE_BYTES, job.file.size);
				job.slice = new Uint8Array(job.reader.readAsArrayBuffer(job.file.slice(job.offset, end)));
				job.slicePosition = 0;
				job.offset = end;
				reportProgress();
			}
			return takeFromSlice(pointer, size);
		} catch (error) {
			return -1; // the file could not be read (moved, or no permission)
		}
	}

	function flushStaging() {
		if (job.staged > 0) {
			job.parts.push(new Blob([job.staging.slice(0, job.staged)]));
			job.staged = 0;
		}
	}

	// The module's output: `size` bytes to append.
	function hostWrite(pointer, size) {
		const bytes = memory().subarray(pointer, pointer + size);
		let done = 0;
		while (done < size) {
			const count = Math.min(size - done, STAGING_BYTES - job.staged);
			job.staging.set(bytes.subarray(done, done + count), job.staged);
			job.staged += count;
			done += count;
			if (job.staged === STAGING_BYTES)
				flushStaging();
		}
		return 1;
	}

	// Writes `text` as UTF-8 and a NUL at `pointer`, at most `size` bytes.
	function putText(pointer, size, text) {
		const bytes = new TextEncoder().encode(text).subarray(0, size - 1);
		const bytesView = memory();
		bytesView.set(bytes, pointer);
		bytesView[pointer + bytes.length] = 0;
	}

	function textAt(pointer, size) {
		const text = memory().subarray(pointer, pointer + size);
		const end = text.indexOf(0);
		return new TextDecoder().decode(text.subarray(0, end < 0 ? size : end));
	}

	function isUsableRate(text) {
		const exports = instance.exports;
		const pointer = exports.srtretime_rates();
		putText(pointer, exports.srtretime_rate_text_size(), text);
		return exports.srtretime_is_usable_rate(pointer) === 1;
	}

	async function convert(message) {
		const exports = instance.exports;
		job = {
			id: message.id,
			file: message.file,
			reader: canSuspend ? null : new FileReaderSync(),
			stream: canSuspend ? message.file.stream().getReader() : null,
			offset: 0,
			reported: 0,
			slice: new Uint8Array(0),
			slicePosition: 0,
			staging: new Uint8Array(STAGING_BYTES),
			staged: 0,
			parts: [],
		};
		const sourceUsable = isUsableRate(message.source);
		const targetUsable = isUsableRate(message.target);
		const rates = exports.srtretime_rates();
		const size = exports.srtretime_rate_text_size();
		putText(rates, size, message.source);
		putText(rates + size, size, message.target);
		const started = performance.now();
		const status = await convertExport();
		const seconds = (performance.now() - started) / 1000;
		flushStaging();
		const report = exports.srtretime_report();
		const fields = new DataView(exports.memory.buffer, report, 80);
		scope.postMessage({
			kind: 'done',
			id: job.id,
			status: status,
			sourceUsable: sourceUsable,
			targetUsable: targetUsable,
			seconds: seconds,
			timingLines: Number(fields.getBigInt64(0, true)),
			leftUnchanged: Number(fields.getBigInt64(8, true)),
			firstBefore: textAt(report + 16, 32),
			firstAfter: textAt(report + 48, 32),
			output: status === 0 ? new Blob(job.parts, {type: 'application/x-subrip'}) : null,
		});
		job = null;
	}

	scope.onmessage = async (event) => {
		const message = event.data;
		if (message.kind === 'load') {
			const read = canSuspend ? new WebAssembly.Suspending(streamRead) : hostRead;
			const imports = {host: {read: read, write: hostWrite}};
			const result = await WebAssembly.instantiate(message.wasm, imports);
			instance = result.instance;
			const run = instance.exports.srtretime_convert;
			convertExport = canSuspend ? WebAssembly.promising(run) : async () => run();
			if (instance.exports._initialize)
				instance.exports._initialize(); // the C++ runtime's start-up
			scope.postMessage({kind: 'ready'});
		} else if (message.kind === 'convert') {
			queue = queue.then(() => convert(message));
		}
	};
}
