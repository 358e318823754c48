// The cue list a sync picks its two cues from: the library reads a file's cue times (its cue-reading mode), and this shows each with its words.
//
// The worker's source holds this function; the worker calls it with its
// view of the module (`module`) and gets back listCues(message).
function srtretimeCueList(module) {
	'use strict';
	// How much of a file the list is read from, and the input pushed and
	// the records taken at once.
	const LIST_BYTES = 8 << 20;
	const IN_BYTES = 1 << 20;
	// srtretime_cue as wasm32 lays it out: three int64, four int32.
	const CUE_BYTES = 40;
	const OUT_BYTES = 4096 * CUE_BYTES;
	const SHOWN_TEXT = 60;

	// Reads every cue record of `bytes` through a session in the
	// cue-reading mode, in `format` ('auto', 'srt' and so on). Returns the
	// records ({startMs, line, digits, textColumn}) and what the session
	// found (its format's and encoding's values).
	function readCues(bytes, format, memoryOf) {
		const options = memoryOf.take(module.OPTIONS.sizeof);
		module.api.srtretime_options_init(options);
		module.writeInt(options + module.OPTIONS.read_cues, 1);
		module.api.srtretime_read_format(memoryOf.text(format), options + module.OPTIONS.format);
		const session = module.api.srtretime_session_new(options);
		if (session === 0)
			throw new Error('the converter has no memory left');
		const records = [];
		try {
			const input = memoryOf.take(module.BUFFER_BYTES);
			const output = memoryOf.take(module.BUFFER_BYTES);
			const inBytes = memoryOf.take(IN_BYTES);
			const outBytes = memoryOf.take(OUT_BYTES);
			for (let at = 0; at < bytes.length || at === 0; at += IN_BYTES) {
				const part = bytes.subarray(at, Math.min(at + IN_BYTES, bytes.length));
				const last = at + IN_BYTES >= bytes.length;
				module.memory().set(part, inBytes);
				module.setBuffer(input, inBytes, part.length);
				for (;;) {
					module.setBuffer(output, outBytes, OUT_BYTES);
					const left = module.api.srtretime_push(session, output, input, last ? 1 : 0);
					if (left < 0)
						throw new Error('the converter refused the text (' + -left + ')');
					const written = module.readInt(output + 8);
					for (let r = outBytes; r < outBytes + written; r += CUE_BYTES) {
						records.push({startMs: module.readInt64(r), line: module.readInt64(r + 16),
							digits: module.readInt(r + 24), textColumn: module.readInt(r + 36)});
					}
					if (left === 0)
						break;
				}
			}
			return {records, found: module.findings(session, memoryOf)};
		} finally {
			module.api.srtretime_session_free(session);
		}
	}

	// The text's code units after its mark, by the encoding the session
	// found (srtretime_encoding): bytes, or UTF-16 or UTF-32 units.
	function unitsOf(bytes, encoding) {
		if (encoding <= 1)
			return bytes.subarray(encoding === 1 ? 3 : 0);
		const width = encoding <= 3 ? 2 : 4;
		const little = encoding === 2 || encoding === 4;
		const view = new DataView(bytes.buffer, bytes.byteOffset + width, bytes.length - width);
		const units = width === 2 ? new Uint16Array(view.byteLength >> 1) : new Uint32Array(view.byteLength >> 2);
		for (let k = 0; k < units.length; k++)
			units[k] = width === 2 ? view.getUint16(2 * k, little) : view.getUint32(4 * k, little);
		return units;
	}

	// Where each line begins among the units, numbered from 1 as the
	// library numbers them: CR LF, LF and a lone CR each end one.
	function lineStarts(units) {
		const starts = [0, 0];
		for (let k = 0; k < units.length; k++) {
			const unit = units[k];
			if (unit === 10 || (unit === 13 && units[k + 1] !== 10))
				starts.push(k + 1);
		}
		starts.push(units.length + 1); // past the last line
		return starts;
	}

	// Line `n` from column `from`, as text (bytes read as UTF-8), without
	// its line end: at most SHOWN_UNITS units of it, which hold a timing
	// line's stamps and the words shown.
	const SHOWN_UNITS = 2048;
	function lineText(units, starts, n, from) {
		if (n + 1 >= starts.length)
			return '';
		let end = starts[n + 1] - 1;
		if (end > starts[n] && units[end - 1] === 13 && units[end] === 10)
			end--;
		const begin = Math.min(starts[n] + from, end);
		const slice = units.subarray(begin, Math.min(end, begin + SHOWN_UNITS));
		if (slice instanceof Uint8Array)
			return new TextDecoder('utf-8').decode(slice);
		const points = Array.from(slice, (unit) => (unit > 0x10FFFF || (slice.BYTES_PER_ELEMENT === 4 &&
			unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit));
		return slice.BYTES_PER_ELEMENT === 2 ? String.fromCharCode(...points) : String.fromCodePoint(...points);
	}

	// A time in ms as a stamp: H:MM:SS and `digits` decimals.
	function formatTime(ms, digits) {
		const pad = (value, width) => String(value).padStart(width, '0');
		const seconds = Math.floor(ms / 1000);
		return Math.floor(seconds / 3600) + ':' + pad(Math.floor(seconds / 60) % 60, 2) + ':' +
			pad(seconds % 60, 2) + '.' + pad(ms % 1000, 3).slice(0, digits);
	}

	// The cue's first stamp as its line writes it: the first stamp-shaped
	// text there that reads as its time (else the time written out).
	function stampOf(line, record) {
		for (const found of line.matchAll(/\d+(?::\d+){1,2}[.,](\d{1,3})(?!\d)/g)) {
			const fields = found[0].split(/[:.,]/).map(Number);
			const fraction = fields.pop() * [0, 100, 10, 1][found[1].length];
			const ms = fields.reduce((sum, value) => sum * 60 + value, 0) * 1000 + fraction;
			if (ms === record.startMs && found[1].length === record.digits)
				return found[0];
		}
		return formatTime(record.startMs, record.digits);
	}

	// Each cue's first stamp and the start of its words (the line after its
	// timing line; an ASS event's Text, without override blocks), in the
	// format the page chose or the library finds, from the file's first
	// 8 MiB. The format's name comes back for the page to show.
	return async function listCues(message) {
		const memoryOf = module.allocator();
		try {
			const bytes = new Uint8Array(await message.file.slice(0, LIST_BYTES).arrayBuffer());
			const {records, found} = readCues(bytes, message.format, memoryOf);
			const units = unitsOf(bytes, found.encoding);
			const starts = lineStarts(units);
			const ass = found.format === 'ASS' || found.format === 'SSA';
			const cues = records.map((record) => {
				const line = lineText(units, starts, record.line, 0);
				const words = ass ? (record.textColumn === 0 ? ''
					: lineText(units, starts, record.line, record.textColumn).replace(/\{[^}]*\}/g, ''))
					: lineText(units, starts, record.line + 1, 0);
				return {stamp: stampOf(line, record), text: words.slice(0, SHOWN_TEXT)};
			});
			return {format: found.format, cues};
		} catch (error) {
			return {format: '', cues: []}; // unreadable: nothing to pick from
		} finally {
			memoryOf.release();
		}
	};
}
