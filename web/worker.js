// The page's worker: runs the retimer's WebAssembly module on one file at a time, streaming the file in and the result out.
//
// The page turns this function into the worker's source (a Blob URL:
// browsers refuse worker scripts and .wasm fetches from file:// pages).
// It moves bytes and nothing else: every rule is in the module.
function srtretimeWorker(scope) {
	'use strict';
	// What one read of the file brings: large enough to keep the reads
	// few, small enough that memory stays small whatever the file's size.
	const SLICE_BYTES = 8 << 20;
	// What one read of a stream asks for, where the stream fills a buffer
	// of ours.
	const STREAM_READ_BYTES = 1 << 20;
	// Output collects here, and goes to the storage file or into a Blob
	// part when full.
	const STAGING_BYTES = 1 << 20;
	// Each result's type, by the format the module read it in.
	const TYPES = {SubRip: 'application/x-subrip', WebVTT: 'text/vtt', ASS: 'text/x-ssa', SSA: 'text/x-ssa',
		SBV: 'text/plain'};
	// How much of a file the cue list for a sync is read from.
	const LIST_BYTES = 8 << 20;

	// Where the browser can suspend WebAssembly while a promise settles
	// (JSPI), the file is read as a stream, several times faster than
	// FileReaderSync; elsewhere synchronously, slice by slice.
	const canSuspend = typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';

	// The page's folder in the browser's private storage, where each result
	// is written in place as a file: two to four times faster than building
	// Blobs, and the result is kept on disk, not in memory. Null where the
	// browser has no such storage (a page opened from disk has none);
	// results then go into Blobs. Holds `folder`, its `name`, and `folders`,
	// where every open page has its own.
	let storage = null;

	let instance = null;
	let convertExport = null; // srtretime_retime, made promising where it may suspend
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
	// lasts, else a promise of the next chunk's first bytes. A stream that
	// fills a buffer of ours (a BYOB reader) is read into the same buffer
	// each time.
	function streamRead(pointer, size) {
		if (job.slicePosition < job.slice.length)
			return takeFromSlice(pointer, size);
		const next = job.readBuffer !== null ? job.stream.read(new Uint8Array(job.readBuffer)) : job.stream.read();
		return next.then(({value, done}) => {
			if (done)
				return 0;
			if (job.readBuffer !== null)
				job.readBuffer = value.buffer;
			job.slice = value;
			job.slicePosition = 0;
			job.offset += value.length;
			reportProgress();
			return takeFromSlice(pointer, size);
		}, () => {
			job.failed = 'read';
			return -1;
		});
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
			job.failed = 'read'; // the file was moved, or is no longer readable
			return -1;
		}
	}

	// Hands the staged output on: to the storage file, or into a Blob part.
	// False when the storage would not take it all (it is full).
	function flushStaging() {
		if (job.staged === 0)
			return true;
		const bytes = job.staging.subarray(0, job.staged);
		job.staged = 0;
		if (job.stored === null) {
			job.parts.push(new Blob([bytes]));
			return true;
		}
		try {
			const count = job.stored.access.write(bytes, {at: job.written});
			job.written += count;
			return count === bytes.length;
		} catch (error) {
			return false;
		}
	}

	// The module's output: `size` bytes to append; 1 when they were taken.
	function hostWrite(pointer, size) {
		const bytes = memory().subarray(pointer, pointer + size);
		let done = 0;
		while (done < size) {
			const count = Math.min(size - done, job.staging.length - job.staged);
			job.staging.set(bytes.subarray(done, done + count), job.staged);
			job.staged += count;
			done += count;
			if (job.staged === job.staging.length && !flushStaging()) {
				job.failed = 'write';
				return 0;
			}
		}
		return 1;
	}

	// This page's folder in the private storage, or null. Each page holds a
	// lock named after its folder while it is open, so that a folder whose
	// lock no page holds is known to be left from a page since closed.
	async function openStorage() {
		try {
			if (!navigator.storage || !navigator.storage.getDirectory || !navigator.locks ||
				typeof FileSystemFileHandle !== 'function' || !FileSystemFileHandle.prototype.createSyncAccessHandle)
				return null;
			const folders = await (await navigator.storage.getDirectory()).getDirectoryHandle('srtretime', {create: true});
			const name = crypto.randomUUID();
			await new Promise((held) => {
				navigator.locks.request('srtretime-' + name, () => {
					held();
					return new Promise(() => {}); // held until the page closes
				});
			});
			return {folders, name, folder: await folders.getDirectoryHandle(name, {create: true})};
		} catch (error) {
			return null; // no private storage here (a private window, say): Blobs it is
		}
	}

	// Removes the folders of pages since closed, with the results in them:
	// when the page opens, and each time a file is converted, so that pages
	// open for long clean up after those closed meanwhile.
	async function removeLeftovers() {
		try {
			const others = [];
			for await (const other of storage.folders.keys()) {
				if (other !== storage.name)
					others.push(other);
			}
			for (const other of others) {
				await navigator.locks.request('srtretime-' + other, {ifAvailable: true}, async (lock) => {
					if (lock !== null)
						await storage.folders.removeEntry(other, {recursive: true});
				});
			}
		} catch (error) {
			// tried again at the next conversion
		}
	}

	// A new file in the page's folder, open for writing, or null.
	async function openStoredOutput(id) {
		if (storage === null)
			return null;
		await removeLeftovers();
		try {
			const name = id + '.srt';
			const handle = await storage.folder.getFileHandle(name, {create: true});
			return {name, handle, access: await handle.createSyncAccessHandle()};
		} catch (error) {
			return null;
		}
	}

	// The finished output as a Blob of `type` (a File from the storage), or
	// null when it is not whole; a stored file that is not kept is removed.
	async function finishOutput(keep, type) {
		const whole = keep && flushStaging();
		const stored = job.stored;
		if (stored === null)
			return whole ? new Blob(job.parts, {type}) : null;
		try {
			try {
				stored.access.flush();
			} finally {
				stored.access.close(); // in any case, so that the file can be removed
			}
			if (whole)
				return new Blob([await stored.handle.getFile()], {type});
		} catch (error) {
			// the storage refused the last bytes: not whole after all
		}
		try {
			await storage.folder.removeEntry(stored.name);
		} catch (error) {
			// it goes with the folder when the page has closed
		}
		return null;
	}

	// Writes the arguments into the module, each as UTF-8 and a NUL,
	// whatever their length, as a command line hands them to the tool.
	// Returns their count, or -1 when the module could not make room.
	function putArguments(args) {
		const encoder = new TextEncoder();
		const encoded = args.map((text) => encoder.encode(text));
		const size = encoded.reduce((total, bytes) => total + bytes.length + 1, 0);
		const pointer = instance.exports.srtretime_arguments(size);
		if (pointer === 0)
			return -1;
		const bytes = memory();
		let at = pointer;
		for (const text of encoded) {
			bytes.set(text, at);
			bytes[at + text.length] = 0;
			at += text.length + 1;
		}
		return args.length;
	}

	// The NUL-terminated text at `pointer`.
	function textAt(pointer) {
		const bytes = memory();
		let end = pointer;
		while (bytes[end] !== 0)
			end++;
		return new TextDecoder().decode(bytes.subarray(pointer, end));
	}

	async function convert(message) {
		const exports = instance.exports;
		const stored = await openStoredOutput(message.id);
		let stream = null;
		let readBuffer = null;
		if (canSuspend) {
			try {
				stream = message.file.stream().getReader({mode: 'byob'});
				readBuffer = new ArrayBuffer(STREAM_READ_BYTES);
			} catch (error) {
				stream = message.file.stream().getReader(); // no BYOB reader: the stream's own chunks
			}
		}
		job = {
			id: message.id,
			file: message.file,
			reader: canSuspend ? null : new FileReaderSync(),
			stream: stream,
			readBuffer: readBuffer,
			offset: 0,
			reported: 0,
			slice: new Uint8Array(0),
			slicePosition: 0,
			stored: stored,
			staging: new Uint8Array(STAGING_BYTES),
			staged: 0,
			written: 0,
			parts: [],
			failed: null, // 'read' or 'write' when a host call failed
		};
		const count = putArguments(message.args);
		if (count < 0)
			throw new Error('no memory for the arguments');
		let status = await convertExport(count);
		const format = textAt(exports.srtretime_format());
		const output = await finishOutput(status === 0, TYPES[format] || TYPES.SubRip);
		if (status === 0 && output === null) {
			status = 252; // the last bytes would not go into the storage
			job.failed = 'write';
		}
		scope.postMessage({
			kind: 'done',
			id: job.id,
			status: status,
			failed: job.failed,
			message: textAt(exports.srtretime_messages()),
			timingLines: exports.srtretime_timing_lines(),
			leftUnchanged: exports.srtretime_left_unchanged(),
			firstUnchangedLine: exports.srtretime_first_unchanged_line(),
			unchangedReason: textAt(exports.srtretime_unchanged_reason()),
			targetRate: exports.srtretime_target_rate(),
			firstBefore: textAt(exports.srtretime_first_before()),
			firstAfter: textAt(exports.srtretime_first_after()),
			lastBefore: textAt(exports.srtretime_last_before()),
			lastAfter: textAt(exports.srtretime_last_after()),
			lastChange: textAt(exports.srtretime_last_change()),
			slope: textAt(exports.srtretime_slope()),
			format: format,
			output: output,
		});
		job = null;
	}

	// A conversion that threw (a fault of the page's, not of the file):
	// its file is reported as failed, its stored output removed, and the
	// next file converts as usual.
	async function convertFailed(message, error) {
		if (job !== null && job.stored)
			await finishOutput(false, TYPES.SubRip).catch(() => {});
		job = null;
		scope.postMessage({kind: 'done', id: message.id, status: -5, failed: 'error', error: String(error)});
	}

	// Removes every stored result of this page: the page has let go of them.
	async function clearStored() {
		if (storage === null)
			return;
		try {
			const names = [];
			for await (const name of storage.folder.keys())
				names.push(name);
			for (const name of names)
				await storage.folder.removeEntry(name);
		} catch (error) {
			// they go with the folder when the page has closed
		}
	}

	// ---- The cues of a file, for picking the two of a sync ----

	// The text after its byte-order mark, as the tool reads it: UTF-32 and
	// UTF-16 by their marks (UTF-32 first), else bytes, shown as UTF-8.
	function decodeText(bytes) {
		const b = bytes;
		if (b.length >= 4 && ((b[0] === 0xFF && b[1] === 0xFE && b[2] === 0 && b[3] === 0) ||
				(b[0] === 0 && b[1] === 0 && b[2] === 0xFE && b[3] === 0xFF)))
			return decodeUtf32(b.subarray(4), b[0] === 0xFF);
		if (b.length >= 2 && b[0] === 0xFF && b[1] === 0xFE)
			return new TextDecoder('utf-16le').decode(b.subarray(2));
		if (b.length >= 2 && b[0] === 0xFE && b[1] === 0xFF)
			return new TextDecoder('utf-16be').decode(b.subarray(2));
		return new TextDecoder('utf-8').decode(b); // (it drops a UTF-8 mark itself)
	}

	// UTF-32 units (which no TextDecoder reads), a unit past U+10FFFF or a
	// surrogate shown as U+FFFD.
	function decodeUtf32(bytes, little) {
		const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length - bytes.length % 4);
		const parts = [];
		let points = [];
		for (let at = 0; at < view.byteLength; at += 4) {
			const unit = view.getUint32(at, little);
			points.push(unit > 0x10FFFF || (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit);
			if (points.length === 4096) {
				parts.push(String.fromCodePoint(...points));
				points = [];
			}
		}
		parts.push(String.fromCodePoint(...points));
		return parts.join('');
	}

	// The patterns of the tool's timing lines, the first stamp captured.
	const SUBRIP = /^[ \t]*(\d{1,9}:\d\d:\d\d[,.]\d{1,3})[ \t]*-->[ \t]*\d{1,9}:\d\d:\d\d[,.]\d{1,3}(?:[ \t]|$)/;
	const WEBVTT_STAMP = '(?:\\d{1,9}:[0-5]\\d:[0-5]\\d|[0-5]\\d:[0-5]\\d)\\.\\d{3}';
	const WEBVTT = new RegExp('^[ \\t\\f]*(' + WEBVTT_STAMP + ')[ \\t\\f]*-->[ \\t\\f]*' + WEBVTT_STAMP + '(?!\\d)');
	const SBV = /^(\d{1,9}:\d\d:\d\d\.\d{3}),\d{1,9}:\d\d:\d\d\.\d{3}[ \t]*$/;
	const ASS_STAMP = /^\d{1,9}:\d\d:\d\d\.\d{1,3}$/;
	const ASS_EVENT = /^[ \t]*(?:dialogue|comment|picture|sound|movie|command):/i;

	// The format as the tool finds it from the first 64 KiB.
	function detectFormat(text) {
		const head = text.slice(0, 65536);
		if (/^WEBVTT(?:[ \t\r\n]|$)/.test(head))
			return 'WebVTT';
		if (/^[ \t\r\n]*\[script info\][ \t]*(?:[\r\n]|$)/i.test(head))
			return 'ASS';
		for (const line of head.split(/\r\n|\n|\r/)) {
			if (SUBRIP.test(line))
				return 'SubRip';
			if (SBV.test(line))
				return 'SBV';
		}
		return 'SubRip';
	}

	// ASS events: each one's Start, and its Text without override blocks,
	// by the fields its section's Format line names.
	function listAssCues(lines) {
		const cues = [];
		let events = false;
		let fields = null;
		for (const line of lines) {
			const key = line.trimStart();
			if (key.startsWith('[')) {
				events = key.toLowerCase().startsWith('[events]');
				fields = null;
			} else if (events && key.toLowerCase().startsWith('format:')) {
				fields = key.slice(7).split(',').map((name) => name.trim().toLowerCase());
			} else if (events && fields !== null && ASS_EVENT.test(line)) {
				const values = line.slice(line.indexOf(':') + 1).split(',');
				const text = values.slice(fields.length - 1).join(',');
				const start = (values[fields.indexOf('start')] || '').trim();
				const end = (values[fields.indexOf('end')] || '').trim();
				if (ASS_STAMP.test(start) && ASS_STAMP.test(end))
					cues.push({stamp: start, text: text.replace(/\{[^}]*\}/g, '').slice(0, 60)});
			}
		}
		return cues;
	}

	// Each cue's first stamp and the start of its text, in the format the
	// page chose or the tool would find, from the file's first 8 MiB.
	async function listCues(message) {
		try {
			const bytes = new Uint8Array(await message.file.slice(0, LIST_BYTES).arrayBuffer());
			const text = decodeText(bytes);
			const format = message.format || detectFormat(text);
			const lines = text.split(/\r\n|\n|\r/);
			if (format === 'ASS')
				return {format, cues: listAssCues(lines)};
			const pattern = format === 'WebVTT' ? WEBVTT : format === 'SBV' ? SBV : SUBRIP;
			const cues = [];
			for (let i = 0; i < lines.length; i++) {
				const found = pattern.exec(lines[i]);
				if (found)
					cues.push({stamp: found[1], text: (lines[i + 1] || '').slice(0, 60)});
			}
			return {format, cues};
		} catch (error) {
			return {format: '', cues: []}; // unreadable: nothing to pick from
		}
	}

	scope.onmessage = async (event) => {
		const message = event.data;
		if (message.kind === 'load') {
			const read = canSuspend ? new WebAssembly.Suspending(streamRead) : hostRead;
			const imports = {host: {read: read, write: hostWrite}};
			const result = await WebAssembly.instantiate(message.wasm, imports);
			instance = result.instance;
			const run = instance.exports.srtretime_retime;
			convertExport = canSuspend ? WebAssembly.promising(run) : async (count) => run(count);
			if (instance.exports._initialize)
				instance.exports._initialize(); // the C++ runtime's start-up
			storage = await openStorage();
			if (storage !== null)
				await removeLeftovers(); // the results of pages closed since
			scope.postMessage({kind: 'ready'});
		} else if (message.kind === 'convert') {
			queue = queue.then(() => convert(message)).catch((error) => convertFailed(message, error));
		} else if (message.kind === 'list') {
			scope.postMessage(Object.assign({kind: 'cues', id: message.id}, await listCues(message)));
		} else if (message.kind === 'clear') {
			queue = queue.then(clearStored);
		}
	};
}
