// The page's worker: a caller of the library's C API, compiled to WebAssembly; it reads each file with ordinary async reads, pushes the chunks through a session and streams the output out.
//
// The page turns this function into the worker's source (a Blob URL:
// browsers refuse worker scripts and .wasm fetches from file:// pages).
// It moves bytes and reads the API's values; every rule is the library's.
function srtretimeWorker(scope) {
	'use strict';
	// The input pushed at once (a file's stream gives smaller chunks), and
	// the output taken at once.
	const IN_BYTES = 1 << 20;
	const OUT_BYTES = 1 << 20;
	// Output collects here, and goes to the storage file or into a Blob
	// part when full.
	const STAGING_BYTES = 1 << 20;
	// Each result's type, by the format the library read it in.
	const TYPES = {SubRip: 'application/x-subrip', WebVTT: 'text/vtt', ASS: 'text/x-ssa', SSA: 'text/x-ssa',
		SBV: 'text/plain'};

	// The API's structures as wasm32 lays them out: each member at the next
	// multiple of its size (a pointer or size_t is 4 bytes there), the
	// whole rounded up to 8. The members in the header's order.
	function layout(members) {
		const sizes = {size_t: 4, pointer: 4, int: 4, double: 8, int64: 8, text: 24};
		const offsets = {};
		let at = 0;
		for (const [name, type] of members) {
			const size = sizes[type];
			const align = type === 'text' ? 1 : size;
			at = Math.ceil(at / align) * align;
			offsets[name] = at;
			at += size;
		}
		offsets.sizeof = Math.ceil(at / 8) * 8;
		return offsets;
	}
	const OPTIONS = layout([['size', 'size_t'], ['rates', 'int'], ['source_rate', 'double'], ['target_rate', 'double'],
		['shift', 'int'], ['shift_ms', 'int64'], ['map', 'int'], ['map_old1_ms', 'int64'], ['map_new1_ms', 'int64'],
		['map_old2_ms', 'int64'], ['map_new2_ms', 'int64'], ['segmented', 'int'], ['slope_p', 'int64'],
		['slope_q', 'int64'], ['segments', 'pointer'], ['segment_count', 'size_t'], ['read_cues', 'int'],
		['format', 'int'], ['line_ends', 'int'], ['classic', 'int'], ['device', 'int']]);
	const FINDINGS = layout([['size', 'size_t'], ['format', 'int'], ['encoding', 'int'], ['line_ends_seen', 'int'],
		['ended', 'int'], ['failed', 'int'], ['first_unchanged_reason', 'int'], ['timing_lines', 'int64'], ['left_unchanged', 'int64'],
		['first_unchanged_line', 'int64'], ['first_before', 'text'], ['first_after', 'text'], ['last_before', 'text'],
		['last_after', 'text'], ['last_ratio', 'text'], ['last_offset', 'text'], ['slope_source', 'text'],
		['slope_target', 'text'], ['slope_is_offset', 'int']]);
	// srtretime_input and srtretime_output: {pointer, size, position}.
	const BUFFER_BYTES = 12;
	const FINE = 0;
	const FORMAT_NAMES = ['', 'SubRip', 'WebVTT', 'SBV', 'ASS', 'SSA'];

	// The page's folder in the browser's private storage, where each result
	// is written in place as a file: two to four times faster than building
	// Blobs, and the result is kept on disk, not in memory. Null where the
	// browser has no such storage (a page opened from disk has none);
	// results then go into Blobs. Holds `folder`, its `name`, and `folders`,
	// where every open page has its own.
	let storage = null;

	let api = null; // the module's exports
	let job = null; // the file under conversion and where its output stands
	let queue = Promise.resolve(); // conversions run one after another
	let listCues = null; // a file's cues for a sync (cue_list.js), once the module is loaded
	let view = null;

	// The module's memory as bytes, and as a DataView; new views only if the
	// memory grew.
	let data = null;
	function memory() {
		const buffer = api.memory.buffer;
		if (view === null || view.buffer !== buffer) {
			view = new Uint8Array(buffer);
			data = new DataView(buffer);
		}
		return view;
	}

	function readInt(pointer) {
		memory();
		return data.getInt32(pointer, true);
	}

	function writeInt(pointer, value) {
		memory();
		data.setInt32(pointer, value, true);
	}

	function readDouble(pointer) {
		memory();
		return data.getFloat64(pointer, true);
	}

	function readInt64(pointer) {
		memory();
		return Number(data.getBigInt64(pointer, true));
	}

	function setBuffer(pointer, bytes, size) {
		memory();
		data.setUint32(pointer, bytes, true);
		data.setUint32(pointer + 4, size, true);
		data.setUint32(pointer + 8, 0, true);
	}

	// The NUL-terminated text at `pointer`.
	function textAt(pointer) {
		const bytes = memory();
		let end = pointer;
		while (bytes[end] !== 0)
			end++;
		return new TextDecoder().decode(bytes.subarray(pointer, end));
	}

	// Memory taken from the module, all of it given back by release().
	function allocator() {
		const taken = [];
		return {
			take(size) {
				const pointer = api.malloc(size);
				if (pointer === 0)
					throw new Error('the converter has no memory left');
				taken.push(pointer);
				return pointer;
			},
			// A text as UTF-8 and a NUL, whatever its length.
			text(value) {
				const encoded = new TextEncoder().encode(value);
				const pointer = this.take(encoded.length + 1);
				memory().set(encoded, pointer);
				memory()[pointer + encoded.length] = 0;
				return pointer;
			},
			release() {
				for (const pointer of taken)
					api.free(pointer);
			},
		};
	}

	// The job's options, read by the API's own readers. Returns null, or
	// which choice was refused and the reader's value.
	function readOptions(choice, memoryOf, options) {
		const read = (which, problem) => (problem === FINE ? null : {which, problem});
		let refused = null;
		if (choice.kind === 'shift') {
			writeInt(options + OPTIONS.shift, 1);
			refused = read('shift', api.srtretime_read_duration(memoryOf.text(choice.shift), 1, options + OPTIONS.shift_ms));
		} else if (choice.kind === 'map') {
			writeInt(options + OPTIONS.map, 1);
			refused = read('map', api.srtretime_read_map(memoryOf.text(choice.old1 + '=' + choice.new1),
				options + OPTIONS.map_old1_ms, options + OPTIONS.map_new1_ms)) ||
				read('map', api.srtretime_read_map(memoryOf.text(choice.old2 + '=' + choice.new2),
					options + OPTIONS.map_old2_ms, options + OPTIONS.map_new2_ms));
		} else {
			writeInt(options + OPTIONS.rates, 1);
			refused = read('source', api.srtretime_read_rate(memoryOf.text(choice.source), options + OPTIONS.source_rate)) ||
				read('target', api.srtretime_read_rate(memoryOf.text(choice.target), options + OPTIONS.target_rate));
		}
		refused = refused ||
			read('format', api.srtretime_read_format(memoryOf.text(choice.format), options + OPTIONS.format)) ||
			read('line-ends', api.srtretime_read_line_ends(memoryOf.text(choice.lineEnds), options + OPTIONS.line_ends));
		return refused || read(choice.kind, api.srtretime_check_options(options));
	}

	function reportProgress() {
		if (job.offset - job.reported >= STAGING_BYTES * 8 || job.offset === job.file.size) {
			job.reported = job.offset;
			scope.postMessage({kind: 'progress', id: job.id, done: job.offset, total: job.file.size});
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

	// Takes `size` bytes of output from the module; false once the storage
	// refused some.
	function takeOutput(pointer, size) {
		const bytes = memory().subarray(pointer, pointer + size);
		let done = 0;
		while (done < size) {
			const count = Math.min(size - done, job.staging.length - job.staged);
			job.staging.set(bytes.subarray(done, done + count), job.staged);
			job.staged += count;
			done += count;
			if (job.staged === job.staging.length && !flushStaging()) {
				job.failed = 'write';
				return false;
			}
		}
		return true;
	}

	// Pushes the `count` bytes at the input buffer (the text's end when
	// `last`), taking output until the session has none left to write.
	// False once the output could not be kept.
	function push(count, last) {
		setBuffer(job.input, job.inBytes, count);
		for (;;) {
			setBuffer(job.output, job.outBytes, OUT_BYTES);
			const left = api.srtretime_push(job.session, job.output, job.input, last ? 1 : 0);
			if (left < 0)
				throw new Error('the converter refused the text (' + -left + ')');
			if (!takeOutput(job.outBytes, readInt(job.output + 8)))
				return false;
			if (left === 0)
				return true;
		}
	}

	// Reads the file chunk by chunk, as its stream gives them, and pushes
	// each. A read that fails ends the text there: the file changed or went
	// away after it was chosen.
	async function pushFile() {
		const reader = job.file.stream().getReader();
		for (;;) {
			let chunk;
			try {
				chunk = await reader.read();
			} catch (error) {
				job.failed = 'read';
				return;
			}
			if (chunk.done) {
				push(0, true);
				return;
			}
			const bytes = chunk.value;
			for (let at = 0; at < bytes.length; at += IN_BYTES) {
				const part = bytes.subarray(at, Math.min(at + IN_BYTES, bytes.length));
				memory().set(part, job.inBytes);
				if (!push(part.length, false))
					return;
			}
			job.offset += bytes.length;
			reportProgress();
		}
	}

	// Why the first line left unchanged was, by the library's value
	// (srtretime_unchanged), in the tool's words.
	function unchangedReason(reason, format) {
		if (reason === 2)
			return 'its stamps have more than 9 hour digits, or end past column 64';
		if (reason === 3) {
			return format === 'ASS' || format === 'SSA' ? 'an event whose Start or End is not a stamp'
				: 'not a ' + format + ' timing line, though it looks like one';
		}
		if (reason === 4)
			return 'an event came before its section\'s Format line';
		return 'a new time would be below zero or need more than 9 hour digits';
	}

	// What a session found, in the words of the page's report; the last
	// stamp's ratio only `withRatio` (a shift alone says nothing by it).
	function findings(session, memoryOf, withRatio) {
		const pointer = memoryOf.take(FINDINGS.sizeof);
		memory().fill(0, pointer, pointer + FINDINGS.sizeof);
		writeInt(pointer + FINDINGS.size, FINDINGS.sizeof);
		api.srtretime_report(session, pointer);
		const text = (name) => textAt(pointer + FINDINGS[name]);
		const format = FORMAT_NAMES[readInt(pointer + FINDINGS.format)] || 'SubRip';
		const ratio = text('last_ratio');
		const offset = text('last_offset');
		return {
			format,
			encoding: readInt(pointer + FINDINGS.encoding),
			timingLines: readInt64(pointer + FINDINGS.timing_lines),
			leftUnchanged: readInt64(pointer + FINDINGS.left_unchanged),
			firstUnchangedLine: readInt64(pointer + FINDINGS.first_unchanged_line),
			unchangedReason: unchangedReason(readInt(pointer + FINDINGS.first_unchanged_reason), format),
			firstBefore: text('first_before'),
			firstAfter: text('first_after'),
			lastBefore: text('last_before'),
			lastAfter: text('last_after'),
			lastChange: offset === '' ? '' : (ratio === '' || !withRatio ? '' : 'x' + ratio + ', ') + offset,
			slope: readInt(pointer + FINDINGS.slope_is_offset) ? 'an offset, not a frame-rate change'
				: text('slope_source') === '' ? '' : 'about ' + text('slope_source') + ' -> ' + text('slope_target'),
		};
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

	// Converts one file. A conversion that throws (a fault of the page's,
	// not of the file) reports its file as failed and removes its stored
	// output, and the next file converts as usual.
	async function convert(message) {
		const memoryOf = allocator();
		try {
			const options = memoryOf.take(OPTIONS.sizeof);
			api.srtretime_options_init(options);
			const refused = readOptions(message.choice, memoryOf, options);
			if (refused !== null) {
				scope.postMessage({kind: 'done', id: message.id, status: 255, refused});
				return;
			}
			job = {
				id: message.id,
				file: message.file,
				offset: 0,
				reported: 0,
				stored: await openStoredOutput(message.id),
				staging: new Uint8Array(STAGING_BYTES),
				staged: 0,
				written: 0,
				parts: [],
				failed: null, // 'read' or 'write' when one failed
				session: api.srtretime_session_new(options),
				input: memoryOf.take(BUFFER_BYTES),
				output: memoryOf.take(BUFFER_BYTES),
				inBytes: memoryOf.take(IN_BYTES),
				outBytes: memoryOf.take(OUT_BYTES),
			};
			if (job.session === 0)
				throw new Error('the converter has no memory left');
			await pushFile();
			const found = findings(job.session, memoryOf, message.choice.kind !== 'shift');
			// The target rate as the library read it, for the result's name.
			found.targetRate = message.choice.kind === 'rates' ? readDouble(options + OPTIONS.target_rate) : 0;
			let status = job.failed === null ? 0 : 252;
			const output = await finishOutput(status === 0, TYPES[found.format]);
			if (status === 0 && output === null) {
				status = 252; // the last bytes would not go into the storage
				job.failed = 'write';
			}
			scope.postMessage(Object.assign({kind: 'done', id: job.id, status, failed: job.failed, output}, found));
		} catch (error) {
			if (job !== null && job.stored)
				await finishOutput(false, TYPES.SubRip).catch(() => {});
			scope.postMessage({kind: 'done', id: message.id, status: -5, failed: 'error', error: String(error)});
		} finally {
			if (job !== null && job.session)
				api.srtretime_session_free(job.session);
			memoryOf.release();
			job = null;
		}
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

	scope.onmessage = async (event) => {
		const message = event.data;
		if (message.kind === 'load') {
			const result = await WebAssembly.instantiate(message.wasm, {});
			api = result.instance.exports;
			api._initialize(); // the C++ runtime's start-up
			listCues = srtretimeCueList({api, memory, readInt, writeInt, readInt64, setBuffer, allocator, findings,
				OPTIONS, BUFFER_BYTES});
			storage = await openStorage();
			if (storage !== null)
				await removeLeftovers(); // the results of pages closed since
			scope.postMessage({kind: 'ready'});
		} else if (message.kind === 'convert') {
			queue = queue.then(() => convert(message));
		} else if (message.kind === 'list') {
			scope.postMessage(Object.assign({kind: 'cues', id: message.id}, await listCues(message)));
		} else if (message.kind === 'clear') {
			queue = queue.then(clearStored);
		}
	};
}
